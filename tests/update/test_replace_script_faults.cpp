// The POSIX replacement script, run for real on a small program folder, with one step
// of the swap made to fail at a time: a `mv` on PATH that refuses to move one given
// path (as an immutable file or a file another program holds open refuses it), or a new
// version that does not start. Whatever fails, the old executable and support folder
// end up in place, no backup is left over and the old version is started.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <csignal>

#include "update/update_p.h"

namespace u = update;

namespace {

// A version of the program: records "<version> <pid>" in started.txt beside itself and
// keeps running, or, as a broken build, ends at once with status 3.
QByteArray program_text(const char* version, bool starts) {
    QByteArray text = "#!/bin/sh\necho \"";
    text += version;
    text += " $$\" >> \"$(dirname \"$0\")/started.txt\"\n";
    text += starts ? "exec sleep 60\n" : "exit 3\n";
    return text;
}

void write(const QString& path, const QByteArray& bytes, bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class ReplaceScriptFaults : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(work_.isValid());
        app_ = QDir(work_.path()).filePath("app");
        paths_ = u::update_paths(QDir(app_).filePath("nurigom-auction"));
        write(paths_.exe_path, program_text("old", true), true);
        write(QDir(paths_.old_internal).filePath(u::POSIX_RUNTIME_MARKER), "old runtime");
        write(QDir(paths_.old_internal).filePath("old_only.txt"), "old");
        write(paths_.new_exe, program_text("new", true), true);
        write(QDir(paths_.new_internal).filePath(u::POSIX_RUNTIME_MARKER), "new runtime");
        // The shim: refuses to move the path named in NURIGOM_TEST_MV_REFUSES, moves the rest.
        shims_ = QDir(work_.path()).filePath("shims");
        write(QDir(shims_).filePath("mv"),
              "#!/bin/sh\n"
              "for a in \"$@\"; do\n"
              "  if [ -n \"$NURIGOM_TEST_MV_REFUSES\" ] && [ \"$a\" = \"$NURIGOM_TEST_MV_REFUSES\" "
              "]; "
              "then\n"
              "    echo \"mv: cannot move '$a': Operation not permitted\" >&2\n"
              "    exit 1\n"
              "  fi\n"
              "done\n"
              "exec /bin/mv \"$@\"\n",
              true);
    }
    void TearDown() override {
        // Every version the script started: "<version> <pid>" lines.
        for (const QByteArray& line : read(started()).split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 2 && parts[1].toLongLong() > 1)
                ::kill(static_cast<pid_t>(parts[1].toLongLong()), SIGKILL);
        }
    }

    QString started() const { return QDir(app_).filePath("started.txt"); }

    // Writes and runs the script as the program does (sh, five arguments, in the program
    // folder), with mv refusing `refused` (none when empty); true when it ended by itself.
    bool run_script(const QString& refused) {
        if (!u::write_replacement_script(paths_)) return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", shims_ + ":" + env.value("PATH"));
        env.insert("NURIGOM_TEST_MV_REFUSES", refused);
        QProcess script;
        script.setProcessEnvironment(env);
        script.setWorkingDirectory(app_);
        script.start("/bin/sh", {paths_.script_path, paths_.exe_path, paths_.new_exe,
                                 paths_.old_internal, paths_.new_internal, paths_.extracted_dir});
        return script.waitForFinished(240000) && script.exitStatus() == QProcess::NormalExit;
    }

    // The old version back in place, whole, with no backup and no work file left.
    void expect_old_version_back(const std::string& name) const {
        EXPECT_EQ(read(paths_.exe_path), program_text("old", true)) << name;
        EXPECT_TRUE(QFileInfo(paths_.exe_path).isExecutable()) << name;
        EXPECT_EQ(read(QDir(paths_.old_internal).filePath(u::POSIX_RUNTIME_MARKER)), "old runtime")
            << name;
        EXPECT_EQ(read(QDir(paths_.old_internal).filePath("old_only.txt")), "old") << name;
        EXPECT_FALSE(QFileInfo::exists(paths_.exe_path + ".bak")) << name;
        EXPECT_FALSE(QFileInfo::exists(paths_.old_internal + "_bak")) << name;
        EXPECT_FALSE(QFileInfo::exists(paths_.extracted_dir)) << name;
        EXPECT_FALSE(QFileInfo::exists(paths_.script_path)) << name;
    }

    QTemporaryDir work_;
    QString app_, shims_;
    u::UpdatePaths paths_;
};

}  // namespace

TEST_F(ReplaceScriptFaults, WithoutAFaultTheNewVersionRunsAndTheBackupsGo) {
    ASSERT_TRUE(run_script({}));
    EXPECT_EQ(read(paths_.exe_path), program_text("new", true));
    EXPECT_EQ(read(QDir(paths_.old_internal).filePath(u::POSIX_RUNTIME_MARKER)), "new runtime");
    EXPECT_FALSE(QFileInfo::exists(paths_.exe_path + ".bak"));
    EXPECT_FALSE(QFileInfo::exists(paths_.old_internal + "_bak"));
    EXPECT_FALSE(QFileInfo::exists(paths_.extracted_dir));
    EXPECT_FALSE(QFileInfo::exists(paths_.script_path));
    EXPECT_TRUE(read(started()).startsWith("new ")) << read(started()).toStdString();
}

// The new executable cannot be moved into place (30 tries): the old one goes back.
TEST_F(ReplaceScriptFaults, ANewExecutableThatCannotBeMovedLeavesTheOldVersionRunning) {
    ASSERT_TRUE(run_script(paths_.new_exe));
    expect_old_version_back("executable");
    EXPECT_TRUE(read(started()).startsWith("old ")) << read(started()).toStdString();
    EXPECT_FALSE(read(started()).contains("new "));
}

// The new support folder cannot be moved into place (30 tries): the old executable and
// support folder go back.
TEST_F(ReplaceScriptFaults, ANewSupportFolderThatCannotBeMovedLeavesTheOldVersionRunning) {
    ASSERT_TRUE(run_script(paths_.new_internal));
    expect_old_version_back("_internal");
    EXPECT_TRUE(read(started()).startsWith("old ")) << read(started()).toStdString();
    EXPECT_FALSE(read(started()).contains("new "));
}

// The new version is in place but ends at once with an error: the old one is put back
// and started.
TEST_F(ReplaceScriptFaults, ANewVersionThatDoesNotStartIsReplacedByTheOldOne) {
    write(paths_.new_exe, program_text("new", false), true);
    ASSERT_TRUE(run_script({}));
    expect_old_version_back("start");
    const QList<QByteArray> runs = read(started()).trimmed().split('\n');
    ASSERT_EQ(runs.size(), 2) << read(started()).toStdString();
    EXPECT_TRUE(runs[0].startsWith("new "));
    EXPECT_TRUE(runs[1].startsWith("old "));
}
