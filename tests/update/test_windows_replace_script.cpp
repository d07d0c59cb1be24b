// The Windows replacement script (_update_apply.bat), run for real by cmd on a small
// program folder, started as the program starts it: one swap that succeeds and one whose
// new support folder lacks its runtime library, which must leave the old version in place
// and running. The program versions are copies of the test worker named nurigom-auction.exe,
// which record "<version> <pid>" in started.txt beside themselves. The folder's name has a
// space and Hangul in it, as a user's folder may.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include "platform/process_tree.h"
#include "tests/support/program_folder.h"
#include "update/update_p.h"

namespace u = update;

namespace {

const QByteArray NEW_TAIL = "\nnurigom test: the newer build\n";

QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool write(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode = {}) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | mode)) return false;
    return f.write(bytes) == bytes.size();
}

class WindowsReplaceScript : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(work_.isValid());
        app_ = QDir(work_.path()).filePath(QStringLiteral("누리곰 경매"));
        paths_ = u::update_paths(QDir(app_).filePath("nurigom-auction.exe"));
        const QString worker = testsupport::built_executable("nurigom_test_worker");
        ASSERT_TRUE(QDir().mkpath(app_));
        ASSERT_TRUE(QFile::copy(worker, paths_.exe_path));
        old_exe_bytes_ = read(paths_.exe_path);
        ASSERT_TRUE(write(QDir(paths_.old_internal).filePath(u::WINDOWS_RUNTIME_MARKER), "old"));
        ASSERT_TRUE(write(QDir(paths_.old_internal).filePath("version.txt"), "old"));
        ASSERT_TRUE(write(QDir(paths_.old_internal).filePath("old_only.txt"), "old"));
        // The newer build: the same program with bytes of its own after it, and a
        // support folder that names it.
        ASSERT_TRUE(QDir().mkpath(paths_.extracted_dir));
        ASSERT_TRUE(QFile::copy(worker, paths_.new_exe));
        ASSERT_TRUE(write(paths_.new_exe, NEW_TAIL, QIODevice::Append));
        ASSERT_TRUE(write(QDir(paths_.new_internal).filePath(u::WINDOWS_RUNTIME_MARKER), "new"));
        ASSERT_TRUE(write(QDir(paths_.new_internal).filePath("version.txt"), "new"));
    }
    void TearDown() override {
        for (const QByteArray& line : read(started()).split('\n')) {
            const QList<QByteArray> parts = line.trimmed().split(' ');
            if (parts.size() == 2 && parts[1].toLongLong() > 0)
                platform::kill_process_tree(parts[1].toLongLong());
        }
    }

    QString started() const { return QDir(app_).filePath("started.txt"); }
    // The flag files of the script's start check left in the program folder.
    QStringList flags_left() const {
        return QDir(app_).entryList({QStringLiteral("_update_running_*")}, QDir::Files);
    }

    // Writes and starts the script as the program does; true once it has removed itself
    // and a version has recorded its start.
    bool run_script() const {
        if (!u::write_replacement_script(paths_)) return false;
        if (!QFileInfo::exists(paths_.script_path)) return false;
        if (!u::start_replacement_script(paths_)) return false;
        return testsupport::wait_until(
            [&] { return !QFileInfo::exists(paths_.script_path) && QFileInfo::exists(started()); },
            240000);
    }

    QTemporaryDir work_;
    QString app_;
    u::UpdatePaths paths_;
    QByteArray old_exe_bytes_;
};

}  // namespace

TEST_F(WindowsReplaceScript, TheScriptIsTheBatchFileBesideTheProgram) {
    EXPECT_EQ(QFileInfo(paths_.script_path).fileName(), QStringLiteral("_update_apply.bat"));
    EXPECT_EQ(QFileInfo(paths_.script_path).absolutePath(), QFileInfo(app_).absoluteFilePath());
}

TEST_F(WindowsReplaceScript, ASwapThatSucceedsStartsTheNewVersionAndRemovesTheBackups) {
    ASSERT_TRUE(run_script());
    EXPECT_EQ(read(paths_.exe_path), old_exe_bytes_ + NEW_TAIL);
    EXPECT_EQ(read(QDir(paths_.old_internal).filePath("version.txt")), "new");
    EXPECT_FALSE(QFileInfo::exists(QDir(paths_.old_internal).filePath("old_only.txt")));
    EXPECT_FALSE(QFileInfo::exists(paths_.exe_path + ".bak"));
    EXPECT_FALSE(QFileInfo::exists(paths_.old_internal + "_bak"));
    EXPECT_FALSE(QFileInfo::exists(paths_.extracted_dir));
    const QByteArray runs = read(started());
    EXPECT_TRUE(runs.startsWith("new ")) << runs.toStdString();
    EXPECT_FALSE(runs.contains("old ")) << runs.toStdString();
    EXPECT_EQ(flags_left(), QStringList());
}

// The new support folder has lost its runtime library: the swap is undone, the old
// executable and support folder are back whole and the old version runs.
TEST_F(WindowsReplaceScript, ASwapThatFailsLeavesTheOldVersionInPlaceAndRunning) {
    ASSERT_TRUE(QFile::remove(QDir(paths_.new_internal).filePath(u::WINDOWS_RUNTIME_MARKER)));
    ASSERT_TRUE(run_script());
    EXPECT_EQ(read(paths_.exe_path), old_exe_bytes_);
    EXPECT_EQ(read(QDir(paths_.old_internal).filePath("version.txt")), "old");
    EXPECT_EQ(read(QDir(paths_.old_internal).filePath("old_only.txt")), "old");
    EXPECT_EQ(read(QDir(paths_.old_internal).filePath(u::WINDOWS_RUNTIME_MARKER)), "old");
    EXPECT_FALSE(QFileInfo::exists(paths_.exe_path + ".bak"));
    EXPECT_FALSE(QFileInfo::exists(paths_.old_internal + "_bak"));
    EXPECT_FALSE(QFileInfo::exists(paths_.extracted_dir));
    const QByteArray runs = read(started());
    EXPECT_TRUE(runs.startsWith("old ")) << runs.toStdString();
    EXPECT_FALSE(runs.contains("new ")) << runs.toStdString();
    EXPECT_EQ(flags_left(), QStringList());
}

// The new version is whole but ends as soon as it starts: the start check sees it gone,
// the swap is undone and the old version runs again.
TEST_F(WindowsReplaceScript, ANewVersionThatEndsAtOnceIsReplacedByTheOldOne) {
    ASSERT_TRUE(write(QDir(paths_.new_internal).filePath("ends_at_once"), "yes"));
    ASSERT_TRUE(run_script());
    ASSERT_TRUE(testsupport::wait_until([&] { return read(started()).contains("old "); }, 240000))
        << read(started()).toStdString();
    EXPECT_EQ(read(paths_.exe_path), old_exe_bytes_);
    EXPECT_EQ(read(QDir(paths_.old_internal).filePath("version.txt")), "old");
    EXPECT_EQ(read(QDir(paths_.old_internal).filePath("old_only.txt")), "old");
    EXPECT_FALSE(QFileInfo::exists(QDir(paths_.old_internal).filePath("ends_at_once")));
    EXPECT_FALSE(QFileInfo::exists(paths_.exe_path + ".bak"));
    EXPECT_FALSE(QFileInfo::exists(paths_.old_internal + "_bak"));
    EXPECT_FALSE(QFileInfo::exists(paths_.extracted_dir));
    const QList<QByteArray> runs = read(started()).trimmed().split('\n');
    ASSERT_EQ(runs.size(), 2) << read(started()).toStdString();
    EXPECT_TRUE(runs[0].startsWith("new ")) << runs[0].toStdString();
    EXPECT_TRUE(runs[1].startsWith("old ")) << runs[1].toStdString();
    EXPECT_EQ(flags_left(), QStringList());
}
