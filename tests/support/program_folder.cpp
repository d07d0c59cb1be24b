/*
 * Gives tests a scratch program folder and the means to run programs in it. The constructor fills
 * a temporary directory from bin_dir(), and the read and write helpers resolve their names through
 * file(), so they work beside the executable. environment() and executable() supply what
 * run_program() needs to start the program and collect its exit state and output. The remaining
 * helpers check access rights, look for live processes and wait for a condition while Qt events
 * keep running.
 */
#include "tests/support/program_folder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QThread>

#include <filesystem>

#ifdef _WIN32
#include <windows.h>
// after windows.h, which they need
#include <aclapi.h>
#include <sddl.h>
#include <QRegularExpression>
#endif

#include "platform/process_tree.h"

namespace testsupport {

QString bin_dir() {
    return QString::fromUtf8(NURIGOM_BIN_DIR);
}

QString executable_name(const QString& name) {
#ifdef _WIN32
    return name.endsWith(QStringLiteral(".exe")) ? name : name + QStringLiteral(".exe");
#else
    return name;
#endif
}

bool owner_only(const QString& path) {
#ifdef _WIN32
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    PSECURITY_DESCRIPTOR sd = nullptr;
    // Windows allocates the descriptor here, and LocalFree must release it once it has been turned
    // into text.
    if (GetNamedSecurityInfoW(native.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, nullptr, nullptr, &sd) != ERROR_SUCCESS)
        return false;
    LPWSTR text = nullptr;
    const bool converted = ConvertSecurityDescriptorToStringSecurityDescriptorW(
        sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr);
    LocalFree(sd);
    if (!converted) return false;
    const QString dacl = QString::fromWCharArray(text);
    LocalFree(text);
    // "D:P" and one or more entries "(A;flags;rights;;;OW)".
    static const QRegularExpression owners(QStringLiteral("^D:P(\\(A;[A-Z]*;[A-Z0-9]+;;;OW\\))+$"));
    // The anchors make one foreign entry fail the whole list: "D:P(A;;FA;;;OW)" matches, while
    // "D:P(A;;FA;;;OW)(A;;FA;;;SY)" does not, nor does "D:AI(A;;FA;;;OW)", which is not protected.
    return owners.match(dacl).hasMatch();
#else
    // Mode 0600 passes and 0640 fails on its group bit; without the owner's read bit the answer is
    // false as well.
    const QFileDevice::Permissions p = QFile::permissions(path);
    return (p & QFileDevice::ReadOwner) &&
           (p & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                 QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther)) ==
               QFileDevice::Permissions();
#endif
}

QString built_executable(const QString& name) {
    return QDir(bin_dir()).filePath(executable_name(name));
}

ProgramFolder::ProgramFolder(bool with_data_files) {
    add_program(QStringLiteral("nurigom-auction"));
    if (with_data_files) {
        for (const char* name : {"지역_용도_목록.json", "법원_목록.json", "소액임차인_기준.json"}) {
            const QString n = QString::fromUtf8(name);
            QFile::copy(QDir(bin_dir()).filePath(n), file(n));
        }
    }
    // Made up front because environment() points LOCALAPPDATA at this folder.
    QDir(dir_.path()).mkpath(QStringLiteral("localappdata"));
}

QString ProgramFolder::file(const QString& name) const {
    return QDir(dir_.path()).filePath(name);
}

QString ProgramFolder::executable() const {
    return file(executable_name(QStringLiteral("nurigom-auction")));
}

QString ProgramFolder::add_program(const QString& name) {
    namespace fs = std::filesystem;
    // toStdString() yields UTF-8, which u8path expects, so folder names outside ASCII survive on
    // Windows.
    const fs::path from = fs::u8path(built_executable(name).toStdString());
    QString target = file(executable_name(name));
    const fs::path to = fs::u8path(target.toStdString());
    std::error_code ec;
    fs::create_hard_link(from, to, ec);
    // A hard link cannot cross file systems, hence the copy; called without an error code, it
    // throws if it fails too.
    if (ec) fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    return target;
}

void ProgramFolder::write_json(const QString& name, const platform::Json& value) const {
    platform::write_json_file(file(name), value, platform::JsonStyle::Settings);
}

void ProgramFolder::write_text(const QString& name, const QByteArray& bytes) const {
    QFile f(file(name));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

QByteArray ProgramFolder::read_text(const QString& name) const {
    QFile f(file(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

QString ProgramFolder::local_app_data() const {
    return file(QStringLiteral("localappdata"));
}

QProcessEnvironment ProgramFolder::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // insert() replaces an inherited value, so the child never sees the user's real LOCALAPPDATA.
    env.insert(QStringLiteral("LOCALAPPDATA"), local_app_data());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

RunResult run_program(const QString& program, const QStringList& args,
                      const QProcessEnvironment& env, const QString& work_dir, int timeout_ms) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(work_dir);
    p.start(program, args);
    RunResult r;
    // A program that did not start returns the defaults: exit_code -1 with timed_out and crashed
    // both false.
    if (!p.waitForStarted(10000)) return r;
    if (!p.waitForFinished(timeout_ms)) {
        r.timed_out = true;
        p.kill();
        // Waiting again after the kill lets the process end before its exit state and remaining
        // output are read below.
        p.waitForFinished(5000);
    }
    r.exit_code = p.exitCode();
    r.crashed = p.exitStatus() == QProcess::CrashExit;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

std::vector<qint64> live_processes_with(const QString& needle) {
    return platform::live_processes_with(needle.toUtf8());
}

bool wait_until(const std::function<bool()>& pred, int timeout_ms) {
    QDeadlineTimer deadline(timeout_ms);
    while (!pred()) {
        // One last check catches a condition that came true just after the previous one; with a
        // timeout of 0, pred() still runs.
        if (deadline.hasExpired()) return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents() returns at once when nothing is pending, so this pause keeps the loop
        // from spinning.
        QThread::msleep(5);
    }
    return true;
}

}  // namespace testsupport
