// A whole update on Windows: the folder made by scripts/package-windows (built with this
// test program) updates itself from the simulated server over TLS to a newer package made
// from it here, through the check, the download, the unpacking and the batch script run by
// cmd, and the new nurigom-auction.exe starts; a swap whose new support folder lacks its
// runtime library leaves the old version in place and running.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h, which it needs
#include <tlhelp32.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <vector>

#include "platform/process_tree.h"
#include "tests/support/program_folder.h"
#include "tests/update/update_fixture.h"
#include "update/update_p.h"

namespace u = update;
using testsupport::UpdateSimTest;

namespace {

const QByteArray NEW_TAIL = "\nnurigom test: the newer build\n";

QByteArray read_file(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool copy_tree(const QString& from, const QString& to) {
    if (!QDir().mkpath(to)) return false;
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(path));
        if (it.fileInfo().isDir()) {
            if (!QDir().mkpath(target)) return false;
        } else if (!QFile::copy(path, target)) {
            return false;
        }
    }
    return true;
}

// The files of a program folder as package members, by their names inside it.
std::vector<testsupport::PackageFile> folder_members(const QString& folder) {
    std::vector<testsupport::PackageFile> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray bytes = read_file(path);
        files.push_back(
            {QDir(folder).relativeFilePath(path).toStdString(), bytes.toStdString(), false});
    }
    return files;
}

// Living processes whose executable is `exe`, by the system's snapshot.
std::vector<qint64> running(const QString& exe) {
    std::vector<qint64> found;
    const QString wanted = QDir::fromNativeSeparators(QFileInfo(exe).absoluteFilePath());
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return found;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (process == nullptr) continue;
        wchar_t image[MAX_PATH * 4];
        DWORD size = MAX_PATH * 4;
        DWORD code = 0;
        if (QueryFullProcessImageNameW(process, 0, image, &size) &&
            GetExitCodeProcess(process, &code) && code == STILL_ACTIVE) {
            const QString path =
                QDir::fromNativeSeparators(QString::fromWCharArray(image, static_cast<int>(size)));
            if (path.compare(wanted, Qt::CaseInsensitive) == 0)
                found.push_back(static_cast<qint64>(entry.th32ProcessID));
        }
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return found;
}

class WindowsUpdateEndToEnd : public UpdateSimTest {
protected:
    void SetUp() override {
        UpdateSimTest::SetUp();
        packaged_ = QDir(testsupport::bin_dir())
                        .absoluteFilePath(QStringLiteral("../package/누리곰경매프로그램"));
        ASSERT_TRUE(u::is_packaged_run(packaged_)) << packaged_.toStdString();
        ASSERT_TRUE(QFileInfo(QDir(packaged_).filePath("_internal/Qt6Core.dll")).isFile());
        // The installed old version.
        old_ = work_.filePath(QStringLiteral("설치된 프로그램"));
        ASSERT_TRUE(copy_tree(packaged_, old_));
        old_exe_ = QDir(old_).filePath("nurigom-auction.exe");
        old_exe_bytes_ = read_file(old_exe_);
        ASSERT_FALSE(old_exe_bytes_.isEmpty());
        // The newer build: the executable with bytes of its own after it (Windows loads
        // it all the same) and a support folder with a file of its own.
        const QString newer = work_.filePath("newer");
        ASSERT_TRUE(copy_tree(packaged_, newer));
        {
            QFile exe(QDir(newer).filePath("nurigom-auction.exe"));
            ASSERT_TRUE(exe.open(QIODevice::Append));
            exe.write(NEW_TAIL);
        }
        {
            QFile f(QDir(newer).filePath("_internal/new_version.txt"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("1.8.0");
        }
        // The Windows package is smaller than the download's floor: a stored member of
        // random bytes brings it over.
        QFile::remove(package_path());
        testsupport::make_package(package_path(), folder_members(newer), 31 * 1024 * 1024);
        point_update_server(old_);
        platform::override_program_dir(old_);
        // The started program's own folders go to a throw-away LOCALAPPDATA.
        ASSERT_TRUE(local_app_data_.isValid());
        previous_local_app_data_ = qgetenv("LOCALAPPDATA");
        qputenv("LOCALAPPDATA", QDir::toNativeSeparators(local_app_data_.path()).toUtf8());
        QFile settings(QDir(old_).filePath(QStringLiteral("검색조건.json")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("{\"sido\": \"서울특별시\"}");
    }
    void TearDown() override {
        for (const qint64 pid : running(old_exe_)) platform::kill_process_tree(pid);
        qputenv("LOCALAPPDATA", previous_local_app_data_);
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
        EXPECT_EQ(QDir(old_).entryList({QStringLiteral("_update_running_*")}, QDir::Files),
                  QStringList());
        EXPECT_EQ(read_file(QDir(old_).filePath(QStringLiteral("검색조건.json"))),
                  "{\"sido\": \"서울특별시\"}");
    }

    QTemporaryDir work_, local_app_data_;
    QString packaged_, old_, old_exe_;
    QByteArray old_exe_bytes_, previous_local_app_data_;
};

}  // namespace

TEST_F(WindowsUpdateEndToEnd, PackagedFolderUpdatesItselfAndStartsTheNewVersion) {
    const u::UpdatePaths paths = prepare();
    ASSERT_FALSE(paths.exe_path.isEmpty());
    EXPECT_EQ(QFileInfo(paths.manual_path).size(), 20000);
    ASSERT_TRUE(u::start_replacement_script(paths));
    ASSERT_TRUE(testsupport::wait_until(
        [&] { return !QFileInfo::exists(paths.script_path) && !running(old_exe_).empty(); },
        240000));
    EXPECT_EQ(read_file(old_exe_), old_exe_bytes_ + NEW_TAIL);
    EXPECT_EQ(read_file(QDir(old_).filePath("_internal/new_version.txt")), "1.8.0");
    EXPECT_TRUE(u::is_packaged_run(old_));
    expect_swap_files_gone(paths);
}

TEST_F(WindowsUpdateEndToEnd, SwapThatFailsLeavesTheOldVersionInPlaceAndRunning) {
    const u::UpdatePaths paths = prepare();
    ASSERT_FALSE(paths.exe_path.isEmpty());
    // The new support folder loses its runtime library after the check.
    ASSERT_TRUE(QFile::remove(QDir(paths.new_internal).filePath(u::WINDOWS_RUNTIME_MARKER)));
    ASSERT_TRUE(u::start_replacement_script(paths));
    ASSERT_TRUE(testsupport::wait_until(
        [&] { return !QFileInfo::exists(paths.script_path) && !running(old_exe_).empty(); },
        240000));
    EXPECT_EQ(read_file(old_exe_), old_exe_bytes_);
    EXPECT_FALSE(QFileInfo::exists(QDir(old_).filePath("_internal/new_version.txt")));
    EXPECT_TRUE(QFileInfo(QDir(old_).filePath("_internal/Qt6Core.dll")).isFile());
    EXPECT_TRUE(u::is_packaged_run(old_));
    expect_swap_files_gone(paths);
}
