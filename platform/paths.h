// Where the program's files lie.
//
// Program folder: the folder of the executable; every data file named without a
// folder lies there, and workers run with it as their working directory.
// Per-user data folder: 누리곰랩/경매 under LOCALAPPDATA (password file).
// Shared settings folder: 누리곰랩 under LOCALAPPDATA (Kakao settings, shared with
// other programs). Without LOCALAPPDATA both sit inside the program folder.
#pragma once

#include <QString>

namespace platform {

QString program_dir();
// Replaces the program folder for this process (in-process tests and tools only).
void override_program_dir(const QString& dir);
// program_dir() joined with a file name.
QString program_file(const QString& name);
// A data file shipped with the program (never written by it): in the packaged form it
// lies in the support folder _internal beside the executable, which an update replaces
// whole; in a development run beside the executable. The _internal copy wins when both exist.
QString support_file(const QString& name);

QString user_data_dir();
QString shared_settings_dir();

// Creates the folder (with its parents) and makes it its owner's alone: 0700 on POSIX,
// on Windows an access list of the owner alone that its files inherit. For the folders
// of our own that hold keys and tokens (the shared settings folder, the per-user data
// folder); never applied to the program folder, which may be shared or the system's.
// False when the folder cannot be made.
bool make_private_folder(const QString& path);

// Start-up preparation, once per process before the role is dispatched: creates the
// per-user data folder (make_private_folder, unless it is the program folder), copies a legacy
// app_auth.dat from the program folder (keeping its time stamps; the copy readable by its owner
// only) when the per-user folder has none, and fixes the password file's path. On an
// operating-system failure the program folder is used for the whole run. Temporary copies beside
// the password file left by a write that never finished (app_auth.dat.XXXXXX) are removed.
void prepare_user_data();
// Path of app_auth.dat as fixed by prepare_user_data (prepares on first use).
QString auth_path();

}  // namespace platform
