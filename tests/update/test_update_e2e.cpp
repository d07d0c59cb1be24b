// A whole update on Linux: a folder made by scripts/package updates itself from the
// simulated server to a newer package built here, through the real replacement script,
// and the new version starts; a swap that fails part-way rolls back to the old version,
// which starts again.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "platform/process_tree.h"
#include "tests/support/program_folder.h"
#include "tests/update/update_fixture.h"
#include "update/update_p.h"

namespace u = update;
using testsupport::UpdateSimTest;

namespace {

const QByteArray NEW_TAIL = "\nnurigom test: the newer build\n";

bool run(const QString& program, const QStringList& args, const QString& dir = {}) {
    QProcess p;
    if (!dir.isEmpty()) p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(program, args);
    return p.waitForFinished(180000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QByteArray read_file(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Processes whose executable is `exe` (the program the script started).
std::vector<qint64> running(const QString& exe) {
    std::vector<qint64> found;
    for (const qint64 pid : testsupport::live_processes_with(exe)) {
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == exe)
            found.push_back(pid);
    }
    return found;
}

class UpdateEndToEnd : public UpdateSimTest {
protected:
    void SetUp() override {
        UpdateSimTest::SetUp();
        const QString build = QDir(testsupport::bin_dir()).absoluteFilePath("..");
        ASSERT_TRUE(run("bash", {QStringLiteral(NURIGOM_SOURCE_DIR "/scripts/package"), build,
                                 work_.filePath("package")}));
        packaged_ = work_.filePath(QStringLiteral("package/누리곰경매프로그램"));
        ASSERT_TRUE(u::is_packaged_run(packaged_));
        // Qt's Korean texts ride in _internal (so updates carry them), found through qt.conf.
        EXPECT_TRUE(
            QFileInfo(QDir(packaged_).filePath("_internal/translations/qtbase_ko.qm")).isFile());
        EXPECT_EQ(read_file(QDir(packaged_).filePath("qt.conf")),
                  QByteArray("[Paths]\nPrefix = _internal\nPlugins = plugins\n"
                             "Translations = translations\n"));
        // The installed old version.
        old_ = work_.filePath("installed");
        ASSERT_TRUE(run("cp", {"-a", packaged_, old_}));
        old_exe_ = QDir(old_).filePath("nurigom-auction");
        old_exe_bytes_ = read_file(old_exe_);
        // The newer build: another executable and a support folder with a file of its own.
        const QString newer = work_.filePath("newer");
        ASSERT_TRUE(run("cp", {"-a", packaged_, newer}));
        {
            QFile exe(QDir(newer).filePath("nurigom-auction"));
            ASSERT_TRUE(exe.open(QIODevice::Append));
            exe.write(NEW_TAIL);
        }
        {
            QFile f(QDir(newer).filePath("_internal/new_version.txt"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("1.8.0");
        }
        QFile::remove(package_path());
        ASSERT_TRUE(
            run("zip", {"-q", "-r", "-X", package_path(), "nurigom-auction", "_internal"}, newer));
        point_update_server(old_);
        platform::override_program_dir(old_);
        // Settings of the user beside the program stay as they are.
        QFile settings(QDir(old_).filePath(QStringLiteral("검색조건.json")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("{\"sido\": \"서울특별시\"}");
    }
    void TearDown() override {
        for (const qint64 pid : running(old_exe_)) platform::kill_process_tree(pid);
        UpdateSimTest::TearDown();
    }

    // The check, the download and the script, as the window runs them.
    u::UpdatePaths prepare() {
        const auto offer = u::check_for_update(QStringLiteral("1.7.3"));
        EXPECT_TRUE(offer.has_value());
        if (!offer) return {};
        EXPECT_EQ(offer->version, QStringLiteral("1.8.0"));
        u::UpdatePaths paths = u::update_paths(old_exe_);
        const u::DownloadOutcome outcome = u::do_download(paths, *offer);
        EXPECT_TRUE(outcome.ok) << outcome.error.toStdString();
        EXPECT_TRUE(u::package_complete(paths));
        u::update_manual_quietly(paths.manual_path);
        EXPECT_TRUE(u::write_replacement_script(paths));
        return paths;
    }

    void expect_swap_files_gone(const u::UpdatePaths& paths) const {
        EXPECT_FALSE(QFileInfo::exists(paths.script_path));
        EXPECT_FALSE(QFileInfo::exists(paths.extracted_dir));
        EXPECT_FALSE(QFileInfo::exists(paths.zip_path));
        EXPECT_FALSE(QFileInfo::exists(old_exe_ + ".bak"));
        EXPECT_FALSE(QFileInfo::exists(paths.old_internal + "_bak"));
        EXPECT_EQ(read_file(QDir(old_).filePath(QStringLiteral("검색조건.json"))),
                  "{\"sido\": \"서울특별시\"}");
    }

    QTemporaryDir work_;
    QString packaged_, old_, old_exe_;
    QByteArray old_exe_bytes_;
};

}  // namespace

TEST_F(UpdateEndToEnd, PackagedFolderUpdatesItselfAndStartsTheNewVersion) {
    const u::UpdatePaths paths = prepare();
    ASSERT_FALSE(paths.exe_path.isEmpty());
    EXPECT_EQ(QFileInfo(paths.manual_path).size(), 20000);
    ASSERT_TRUE(u::start_replacement_script(paths));
    ASSERT_TRUE(testsupport::wait_until(
        [&] { return !QFileInfo::exists(paths.script_path) && !running(old_exe_).empty(); },
        60000));
    EXPECT_EQ(read_file(old_exe_), old_exe_bytes_ + NEW_TAIL);
    EXPECT_EQ(read_file(QDir(old_).filePath("_internal/new_version.txt")), "1.8.0");
    EXPECT_TRUE(u::is_packaged_run(old_));
    expect_swap_files_gone(paths);
}

TEST_F(UpdateEndToEnd, SwapThatFailsPartWayRollsBackAndStartsTheOldVersion) {
    const u::UpdatePaths paths = prepare();
    ASSERT_FALSE(paths.exe_path.isEmpty());
    // The new support folder loses its runtime library after the check: every swap of
    // _internal fails, 30 tries a second apart, then the rollback.
    ASSERT_TRUE(QFile::remove(QDir(paths.new_internal).filePath(u::RUNTIME_MARKER)));
    ASSERT_TRUE(u::start_replacement_script(paths));
    ASSERT_TRUE(testsupport::wait_until(
        [&] { return !QFileInfo::exists(paths.script_path) && !running(old_exe_).empty(); },
        120000));
    EXPECT_EQ(read_file(old_exe_), old_exe_bytes_);
    EXPECT_FALSE(QFileInfo::exists(QDir(old_).filePath("_internal/new_version.txt")));
    EXPECT_TRUE(u::is_packaged_run(old_));
    expect_swap_files_gone(paths);
}
