// The window role: first removes the temporary files of atomic writes a killed process
// left beside their targets; refuses to start without the options file, otherwise
// removes what killed windows and workers left in the temporary folder, applies the theme to the
// application, builds the window App and runs the event loop.
#pragma once

#include <QString>
#include <QStringList>

namespace app {

int run_window_role();

// Removes the job folders ("nurigom-job-XXXXXX", jobs/worker_job.cpp) and browser
// profiles ("nurigom-chrome-XXXXXX", platform/browser/chrome_process.cpp) in temp_dir
// that no running process uses (see platform::remove_unused_folders). Returns the
// paths removed.
QStringList remove_left_behind_folders(const QString& temp_dir);

// Removes the temporaries of atomic writes that never finished
// (platform::remove_unfinished_writes, older than a minute) in the program folder, the
// shared settings folder and the per-user data folder. Returns the paths removed.
QStringList remove_unfinished_writes_at_start();

}  // namespace app
