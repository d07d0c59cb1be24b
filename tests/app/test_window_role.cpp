#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "app/dialogs.h"
#include "app/window_role.h"
#include "platform/paths.h"
#include "tests/app/window_fixture.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/program_folder.h"

using testsupport::ProgramFolder;

TEST(WindowRole, MissingOptionsFileShowsSetupErrorAndEnds) {
    ProgramFolder folder(/*with_data_files=*/false);
    platform::override_program_dir(folder.path());
    testsupport::FakeDialogs fake;
    app::install_dialogs(&fake);
    const int status = app::run_window_role();
    app::install_dialogs(nullptr);
    EXPECT_NE(status, 0);
    ASSERT_EQ(fake.shown.size(), 1u);
    EXPECT_EQ(fake.shown[0].kind, "error");
    EXPECT_EQ(fake.shown[0].title, "초기 설정 필요");
    EXPECT_EQ(fake.shown[0].text, "지역_용도_목록.json 파일이 없습니다.");
}

// The temporaries of atomic writes that a kill at the rename left beside their targets go
// at the next start of the window (even one that then stops for a missing data file);
// a recent one (perhaps a write another process is making), a user's own file and the
// targets themselves stay.
TEST(WindowRole, TemporariesOfUnfinishedWritesAreRemovedAtStart) {
    ProgramFolder folder(/*with_data_files=*/false);
    platform::override_program_dir(folder.path());
    const QByteArray saved_local = qgetenv("LOCALAPPDATA");
    qputenv("LOCALAPPDATA", folder.local_app_data().toUtf8());
    const QString shared = platform::shared_settings_dir();
    const QString user = platform::user_data_dir();
    QDir().mkpath(user);
    const auto make = [](const QString& path, bool old) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write("{\"sido\": \"서울특별시\"}");
        ASSERT_TRUE(f.flush());  // the time set below is the last change
        if (old) {
            ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                      QFileDevice::FileModificationTime));
        }
    };
    const QDir program(folder.path());
    const struct {
        QString path;
        bool old;
        bool removed;
    } files[] = {
        {program.filePath("검색조건.json"), true, false},
        {program.filePath("검색조건.json.fHTmfB"), true, true},
        {program.filePath("신규물건_기록.json.A1b2C3"), true, true},
        {program.filePath("설정복원_이전_20250310_140509.zip.Zz9Yy8"), true, true},
        {program.filePath("사용설명서.pdf.Q1w2E3"), true, true},
        {QDir(shared).filePath("카카오_설정.json.k4K4k4"), true, true},
        {QDir(user).filePath("app_auth.dat.p0P0p0"), true, true},
        {program.filePath("관심물건.json.rEcEnT"), false, false},
        {program.filePath("메모.txt.abcdef"), true, false},
        {program.filePath("검색조건.json.short"), true, false},
    };
    for (const auto& f : files) make(f.path, f.old);
    testsupport::FakeDialogs fake;
    app::install_dialogs(&fake);
    EXPECT_NE(app::run_window_role(), 0);  // no options file: it stops after the tidy
    app::install_dialogs(nullptr);
    qputenv("LOCALAPPDATA", saved_local);
    for (const auto& f : files)
        EXPECT_EQ(QFileInfo::exists(f.path), !f.removed) << f.path.toStdString();
}

#ifdef __linux__
// Folders a killed window or worker left in the temporary folder go at the next start of
// the window; folders a running process names in its arguments stay, and so do recent
// ones and whatever is not named as ours.
TEST(WindowRole, LeftBehindJobFoldersAndProfilesNoProcessUsesAreRemoved) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QDir dir(temp.path());
    const auto make = [&](const char* name, bool with_files) {
        QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(QDir().mkpath(path)) << name;
        if (with_files) {
            QFile f(QDir(path).filePath(QStringLiteral("out.json")));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("{}");
        }
        return path;
    };
    const auto age = [](const QString& path) {
        std::filesystem::last_write_time(
            std::filesystem::path(path.toStdString()),
            std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    };
    struct Case {
        const char* name;
        bool old;
        const char* used_as;  // argument of a running process naming it, or null
        bool removed;
    };
    const Case cases[] = {
        {"nurigom-job-Ab12Cd", true, nullptr, true},     // a killed window's job
        {"nurigom-chrome-Xy34Zw", true, nullptr, true},  // an empty profile
        {"nurigom-job-Qw56Er", true, "%1/out.json", false},
        {"nurigom-chrome-Ty78Ui", true, "--user-data-dir=%1", false},
        {"nurigom-job-Op90As", false, nullptr, false},   // changed a moment ago
        {"nurigom-job-toolong7", true, nullptr, false},  // not QTemporaryDir's naming
        {"other-Ab12Cd", true, nullptr, false},
    };
    std::vector<std::unique_ptr<QProcess>> users;
    for (const Case& c : cases) {
        const QString path =
            make(c.name, std::string_view(c.name).find("job") != std::string_view::npos);
        if (c.old) age(path);
        if (c.used_as == nullptr) continue;
        auto process = std::make_unique<QProcess>();
        // The compound command keeps the shell (and so its arguments) alive.
        process->start(QStringLiteral("/bin/sh"),
                       {QStringLiteral("-c"), QStringLiteral("sleep 60; :"), QStringLiteral("sh"),
                        QString::fromLatin1(c.used_as).arg(path)});
        ASSERT_TRUE(process->waitForStarted()) << c.name;
        users.push_back(std::move(process));
    }
    // A file of the folders' naming is no folder of ours.
    {
        QFile f(dir.filePath(QStringLiteral("nurigom-job-Fi1e00")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    age(dir.filePath(QStringLiteral("nurigom-job-Fi1e00")));

    QStringList expected;
    for (const Case& c : cases)
        if (c.removed) expected << dir.filePath(QString::fromLatin1(c.name));
    QStringList removed = app::remove_left_behind_folders(temp.path());
    removed.sort();
    expected.sort();
    EXPECT_EQ(removed, expected);
    for (const Case& c : cases)
        EXPECT_EQ(QFileInfo::exists(dir.filePath(QString::fromLatin1(c.name))), !c.removed)
            << c.name;
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("nurigom-job-Fi1e00"))));

    // Once their processes have ended, the folders they used go too.
    for (auto& p : users) {
        p->kill();
        p->waitForFinished();
    }
    for (const Case& c : cases)
        if (c.used_as != nullptr) age(dir.filePath(QString::fromLatin1(c.name)));
    removed = app::remove_left_behind_folders(temp.path());
    removed.sort();
    EXPECT_EQ(removed, (QStringList{dir.filePath(QStringLiteral("nurigom-chrome-Ty78Ui")),
                                    dir.filePath(QStringLiteral("nurigom-job-Qw56Er"))}));
}
#endif

namespace {

class DataFileTest : public windowtest::WindowTest {};

QByteArray deep_arrays(int depth) {
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

}  // namespace

// A data file that is present but unreadable as its JSON type is named once, in an
// error box after the login; intact files give no box.
TEST_F(DataFileTest, ADamagedDataFileIsNamedOnceAfterTheLogin) {
    const QByteArray intact_options = folder_->read_text(QStringLiteral("지역_용도_목록.json"));
    const QByteArray intact_courts = folder_->read_text(QStringLiteral("법원_목록.json"));
    ASSERT_FALSE(intact_options.isEmpty());
    ASSERT_FALSE(intact_courts.isEmpty());
    const std::string box_for_options =
        "error|데이터 파일 손상|지역_용도_목록.json 파일이 손상되어 읽을 수 없습니다. "
        "프로그램을 다시 설치하면 복구됩니다.";
    const std::string box_for_courts =
        "error|데이터 파일 손상|법원_목록.json 파일이 손상되어 읽을 수 없습니다. "
        "프로그램을 다시 설치하면 복구됩니다.";
    struct Case {
        const char* what;
        QByteArray options;  // content of 지역_용도_목록.json
        QByteArray courts;   // content of 법원_목록.json, or null: no such file
        std::vector<std::string> boxes;
    };
    const Case cases[] = {
        {"both intact", intact_options, intact_courts, {}},
        {"options cut off",
         intact_options.left(intact_options.size() / 2),
         intact_courts,
         {box_for_options}},
        {"options nested 100,000 deep", deep_arrays(100000), intact_courts, {box_for_options}},
        {"options an array", "[\"서울특별시\"]", intact_courts, {box_for_options}},
        {"court list broken", intact_options, "[\"서울중앙지방법원\",", {box_for_courts}},
        {"court list an object", intact_options, "{\"courts\": []}", {box_for_courts}},
        {"court list empty", intact_options, "", {box_for_courts}},
        {"court list missing", intact_options, QByteArray(), {}},
        {"both damaged",
         "{",
         deep_arrays(100000),
         {"error|데이터 파일 손상|지역_용도_목록.json, 법원_목록.json 파일이 손상되어 읽을 수 "
          "없습니다. 프로그램을 다시 설치하면 복구됩니다."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake_.shown.clear();
        folder_->write_text(QStringLiteral("지역_용도_목록.json"), c.options);
        if (c.courts.isNull())
            QFile::remove(folder_->file(QStringLiteral("법원_목록.json")));
        else
            folder_->write_text(QStringLiteral("법원_목록.json"), c.courts);
        QFile::remove(platform::auth_path());
        app::App& w = open_window();
        EXPECT_TRUE(fake_.shown.empty()) << "nothing before the login";
        type_into(QStringLiteral("password_entry"), QStringLiteral("abcd"));
        type_into(QStringLiteral("password_confirm_entry"), QStringLiteral("abcd"));
        click(QStringLiteral("login_button"));
        ASSERT_TRUE(w.main_window_built());
        settle();
        EXPECT_EQ(boxes(), c.boxes);
        settle();
        EXPECT_EQ(boxes(), c.boxes) << "once";
    }
}

// Settings files beside the executable nested far too deep read as absent: the window
// starts, shows the login and opens with its defaults.
TEST_F(DataFileTest, DeeplyNestedSettingsFilesDoNotStopTheWindow) {
    folder_->write_text(QStringLiteral("검색조건.json"), deep_arrays(100000));
    folder_->write_text(QStringLiteral("서비스_주소.json"),
                        "{\"court_auction\": " + deep_arrays(100000) + "}");
    app::App& w = open_window();
    EXPECT_EQ(find<QLabel>(QStringLiteral("title_lbl"))->text(), "비밀번호 설정");
    EXPECT_EQ(w.windowTitle(), "누리곰 부동산경매프로그램 - 법원경매정보 조건 검색")
        << "the real court site, as without the file";
    type_into(QStringLiteral("password_entry"), QStringLiteral("abcd"));
    type_into(QStringLiteral("password_confirm_entry"), QStringLiteral("abcd"));
    click(QStringLiteral("login_button"));
    ASSERT_TRUE(w.main_window_built());
    settle();
    EXPECT_TRUE(fake_.shown.empty());
}
