// A throw-away program folder: a temporary directory holding the real executable
// (hard-linked, or copied where a link is impossible) and, unless asked otherwise,
// the data files, so that a test can run the program with files of its own beside it.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <vector>

#include "platform/json_file.h"

namespace testsupport {

QString bin_dir();  // the build's program folder
// A program's file name as built here: `name`, with ".exe" on Windows.
QString executable_name(const QString& name);
// A built program by its name without the system's suffix.
QString built_executable(const QString& name = QStringLiteral("nurigom-auction"));

// Only its owner may read or write the file or folder: on POSIX no permission bit of the
// group or of others; on Windows a protected access list (nothing inherited) whose every
// entry is for the owner (OWNER RIGHTS), as the program writes its private files there.
bool owner_only(const QString& path);

class ProgramFolder {
public:
    explicit ProgramFolder(bool with_data_files = true);
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const;
    QString executable() const;
    // Adds another built program (e.g. the simulator) to the folder, named as built
    // (with ".exe" on Windows); returns its path.
    QString add_program(const QString& name);
    void write_json(const QString& name, const platform::Json& value) const;
    void write_text(const QString& name, const QByteArray& bytes) const;
    QByteArray read_text(const QString& name) const;
    // An environment in which LOCALAPPDATA points inside this folder's sandbox.
    QProcessEnvironment environment() const;
    QString local_app_data() const;

private:
    QTemporaryDir dir_;
};

struct RunResult {
    int exit_code = -1;
    bool crashed = false;
    bool timed_out = false;
    QByteArray out;
    QByteArray err;
};

RunResult run_program(const QString& program, const QStringList& args,
                      const QProcessEnvironment& env, const QString& work_dir, int timeout_ms);

// Live (non-zombie) processes whose command line contains needle; empty where the
// process table cannot be read (platform::process_table).
std::vector<qint64> live_processes_with(const QString& needle);

// Pumps the Qt event loop until pred() holds or the time runs out; returns pred().
bool wait_until(const std::function<bool()>& pred, int timeout_ms);

}  // namespace testsupport
