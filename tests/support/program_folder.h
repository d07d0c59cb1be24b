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
QString built_executable(const QString& name = QStringLiteral("nurigom-auction"));

class ProgramFolder {
public:
    explicit ProgramFolder(bool with_data_files = true);
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const;
    QString executable() const;
    // Adds another built program (e.g. the simulator) to the folder.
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
