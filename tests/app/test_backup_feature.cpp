// The settings backup on the real main window: the menu entries with their dialogs and
// messages, the restore question and its answers, the completion message naming the
// pre-restore archive, the tip once per program folder; and the health check that runs
// after the login and writes its log.
#include <zip.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>

#include "platform/zip_modes.h"
#include "tests/app/window_fixture.h"

using namespace windowtest;
using testsupport::wait_until;

namespace {

// Drives backup and restore through the settings menu. A test queues its answers in the fake
// dialogs, triggers an entry and compares the recorded boxes and the files; a file dialog without
// a queued answer counts as cancelled.
class BackupFeatureTest : public WindowTest {
protected:
    // These tests start without a ministry key, so the key prompt after the login may
    // join the boxes; shown() leaves it out.
    void SetUp() override {
        WindowTest::SetUp();
        // Removed after the base SetUp has prepared the folder and before a test opens the window.
        QFile::remove(folder_->file(QStringLiteral("국토부_설정.json")));
    }
    // A box reads "kind|title|text". The key prompt is recognised by its kind and title at the
    // very start, so a box that merely mentions that title stays in.
    std::vector<std::string> shown() const {
        std::vector<std::string> out;
        for (const std::string& b : boxes())
            if (b.rfind("question|국토부 실거래가 API 키 설정|", 0) != 0) out.push_back(b);
        return out;
    }
    // Finds the entry by its exact visible text. The action runs before trigger() returns, so the
    // answers must be queued beforehand and the boxes can be read right after.
    void trigger(const char* text) {
        QMenu* menu = find<QMenu>(QStringLiteral("settings_menu"));
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions()) {
            if (a->text() == QString::fromUtf8(text)) {
                a->trigger();
                return;
            }
        }
        ADD_FAILURE() << "no menu entry " << text;
    }
    // This setting lies under the local application data, not in the program folder, so a backup
    // has to collect from both places.
    QString shared_kakao() const {
        return QDir(folder_->local_app_data())
            .filePath(QStringLiteral("누리곰랩/카카오_설정.json"));
    }
    QString out(const char* name) const {
        return QDir(out_.path()).filePath(QString::fromUtf8(name));
    }
    // A file that cannot be opened gives a marker text, so it never compares equal to an empty
    // file.
    QByteArray read(const QString& path) const {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
    }

    // Holds the archives outside the program folder and is deleted together with the fixture.
    QTemporaryDir out_;
};

TEST_F(BackupFeatureTest, NothingToBackUpOnlyWarns) {
    open_main();
    trigger("설정 백업(내보내기)");
    EXPECT_EQ(shown(),
              (std::vector<std::string>{
                  "warning|백업할 항목 없음|아직 저장된 설정이 없어 백업할 내용이 없습니다."}));
    // The check for settings comes first: the user is not asked for a file name when there is
    // nothing to save.
    EXPECT_TRUE(fake_.file_dialogs.empty());
}

TEST_F(BackupFeatureTest, AFailedBackupSaysWhy) {
    // One stored setting, even an empty object, is enough to get past the "nothing to back up"
    // warning.
    folder_->write_json(QStringLiteral("검색조건.json"), Json::object());
    open_main();
    // The folder in this path does not exist, so the archive cannot be created there.
    fake_.file_answers.push_back(out("no such folder/backup.zip"));
    trigger("설정 백업(내보내기)");
    ASSERT_EQ(fake_.shown.size(), 1U);
    EXPECT_EQ(fake_.shown[0].kind + "|" + fake_.shown[0].title, QStringLiteral("error|백업 실패"));
    // Only the beginning is compared, as the reason after it may differ between systems.
    EXPECT_TRUE(
        fake_.shown[0].text.startsWith(QStringLiteral("설정 백업 중 오류가 발생했습니다: ")))
        << fake_.shown[0].text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out("no such folder/backup.zip")));
}

TEST_F(BackupFeatureTest, BackUpChangeRestoreAndFindTheOldSettingBack) {
    folder_->write_json(QStringLiteral("관심물건.json"),
                        Json::array({Json{{"사건번호", "2024타경1"}}}));
    QDir().mkpath(QFileInfo(shared_kakao()).absolutePath());
    platform::write_json_file(shared_kakao(), Json{{"rest_api_key", "k"}},
                              platform::JsonStyle::Settings);
    open_main();
    // Taken after the window has opened, so it holds the bytes that the backup will find.
    const QByteArray watch_before = read(folder_->file(QStringLiteral("관심물건.json")));

    // The backup, to a name the user typed without its extension.
    fake_.file_answers.push_back(out("mine"));
    trigger("설정 백업(내보내기)");
    ASSERT_EQ(fake_.file_dialogs.size(), 1U);
    EXPECT_EQ(fake_.file_dialogs[0].kind, QStringLiteral("save"));
    EXPECT_EQ(fake_.file_dialogs[0].title, QStringLiteral("설정 백업 파일 저장"));
    // The date in the name is that of the fixed test day, 2025-03-10.
    EXPECT_EQ(fake_.file_dialogs[0].suggested_name, QStringLiteral("물건봄_설정백업_20250310.zip"));
    EXPECT_EQ(fake_.file_dialogs[0].filter, QStringLiteral("ZIP 파일 (*.zip)"));
    const QString zip = out("mine.zip");
    EXPECT_EQ(shown(),
              (std::vector<std::string>{
                  "info|백업 완료|다음 설정을 백업했습니다:\n\n카카오_설정.json\n관심물건.json\n\n"
                  "저장 위치:\n" +
                  zip.toStdString() +
                  "\n\n이 zip 파일을 새 PC로 옮긴 뒤 [설정 > 설정 복원(가져오기)]로 불러오면 "
                  "됩니다."}));
    ASSERT_TRUE(QFileInfo::exists(zip));

    // A changed setting, then the restore: No first, which changes nothing.
    folder_->write_json(QStringLiteral("관심물건.json"), Json::array());
    // The file now holds an empty list, which differs from watch_before; the later comparisons can
    // therefore tell the two states apart.
    const QByteArray changed = read(folder_->file(QStringLiteral("관심물건.json")));
    fake_.shown.clear();
    // The file dialog comes before the question, and each takes its answer from its own queue.
    fake_.file_answers.push_back(zip);
    fake_.yes_no_answers.push_back(false);
    trigger("설정 복원(가져오기)");
    const std::string question =
        "question|설정 복원|다음 설정을 현재 설정에 "
        "덮어씁니다:\n\n카카오_설정.json\n관심물건.json\n\n"
        "계속하시겠습니까? (덮어쓰기 전의 현재 설정은 프로그램 폴더에 "
        "설정복원_이전_(날짜_시각).zip "
        "파일로 보관되며, 같은 방법으로 다시 복원할 수 있습니다)";
    EXPECT_EQ(shown(), (std::vector<std::string>{question}));
    EXPECT_EQ(fake_.file_dialogs.back().kind, QStringLiteral("open"));
    EXPECT_EQ(fake_.file_dialogs.back().title, QStringLiteral("설정 백업 파일 선택"));
    EXPECT_EQ(read(folder_->file(QStringLiteral("관심물건.json"))), changed);
    // After No there must be no pre-restore archive either: it is made only once the user has
    // agreed.
    EXPECT_TRUE(QDir(folder_->path()).entryList({QStringLiteral("설정복원_이전_*")}).isEmpty());

    // Yes: the old setting is back and the pre-restore archive lies beside it.
    fake_.shown.clear();
    fake_.file_answers.push_back(zip);
    fake_.yes_no_answers.push_back(true);
    trigger("설정 복원(가져오기)");
    EXPECT_EQ(read(folder_->file(QStringLiteral("관심물건.json"))), watch_before);
    // The name carries the date and time of the restore, so it is searched by pattern.
    const QStringList kept =
        QDir(folder_->path()).entryList({QStringLiteral("설정복원_이전_*.zip")});
    ASSERT_EQ(kept.size(), 1);
    // The question is box 0 and the completion message box 1.
    ASSERT_EQ(fake_.shown.size(), 2U);
    EXPECT_EQ(fake_.shown[1].kind + "|" + fake_.shown[1].title, QStringLiteral("info|복원 완료"));
    EXPECT_EQ(
        fake_.shown[1].text,
        QStringLiteral("설정을 복원했습니다.\n일부 설정은 프로그램을 재시작해야 반영되니, 지금 "
                       "프로그램을 종료하고 다시 실행해주세요.\n\n복원 전의 설정은 다음 파일에 "
                       "보관했습니다:\n") +
            folder_->file(kept[0]));

    // The kept archive restores the changed setting again.
    fake_.shown.clear();
    // The kept archive must hold the settings from before the overwrite. If it were taken too
    // late, this restore would bring back watch_before instead of the empty list.
    fake_.file_answers.push_back(folder_->file(kept[0]));
    fake_.yes_no_answers.push_back(true);
    trigger("설정 복원(가져오기)");
    EXPECT_EQ(read(folder_->file(QStringLiteral("관심물건.json"))), changed);
}

TEST_F(BackupFeatureTest, RestoreRefusalsAndFailures) {
    open_main();
    // Cancelled: nothing at all.
    trigger("설정 복원(가져오기)");
    EXPECT_TRUE(shown().empty());

    // The only member lies inside a folder: nothing to restore.
    const QString foldered = out("foldered.zip");
    int code = 0;
    zip_t* z =
        zip_open(platform::zip_file_name(foldered).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(z, nullptr);
    // zip_source_buffer does not copy the bytes and the archive reads them in zip_close, so they
    // must live until then; the size leaves out the terminating zero.
    static const char body[] = R"({"rest_api_key": "x"})";
    zip_file_add(z, "설정/카카오_설정.json", zip_source_buffer(z, body, sizeof body - 1, 0),
                 ZIP_FL_ENC_UTF_8);
    ASSERT_EQ(zip_close(z), 0);
    fake_.file_answers.push_back(foldered);
    trigger("설정 복원(가져오기)");
    EXPECT_EQ(shown(), (std::vector<std::string>{
                           "warning|복원할 항목 없음|선택한 파일에서 인식 가능한 설정 항목을 찾지 "
                           "못했습니다."}));
    // The member has a known file name, but inside a folder. It must be neither offered nor
    // written, so no question appears and the shared file stays absent.
    EXPECT_FALSE(QFileInfo::exists(shared_kakao()));

    // Not a zip archive.
    fake_.shown.clear();
    // The text begins with "PK" like a real archive, so neither the extension nor the first two
    // bytes are enough to accept it.
    folder_->write_text(QStringLiteral("junk.zip"), "PK but not really");
    fake_.file_answers.push_back(folder_->file(QStringLiteral("junk.zip")));
    trigger("설정 복원(가져오기)");
    ASSERT_EQ(fake_.shown.size(), 1U);
    EXPECT_EQ(fake_.shown[0].kind + "|" + fake_.shown[0].title, QStringLiteral("error|복원 실패"));
    EXPECT_EQ(fake_.shown[0].text,
              "설정 복원 중 오류가 발생했습니다: zip 파일이 아니거나 손상된 파일입니다. 설정 "
              "백업(내보내기)으로 만든 zip 파일을 골라주세요.");
    // The archive library's English reason only behind "자세히".
    EXPECT_EQ(fake_.shown[0].details, "Not a zip archive");
}

TEST_F(BackupFeatureTest, TheTipShowsOncePerProgramFolder) {
    // Removing the flag makes the folder look as if the tip had never been shown.
    QFile::remove(folder_->file(QStringLiteral("_backup_tip_shown.flag")));
    open_main();
    // The tip comes some time after the login, so the test waits for it.
    ASSERT_TRUE(wait_until([&] { return !shown().empty(); }, 10000));
    EXPECT_EQ(
        shown(),
        (std::vector<std::string>{
            "info|알아두시면 좋은 기능|관심물건·검색조건·감시(매일 아침 자동알림) 설정은 이 "
            "컴퓨터에만 저장됩니다.\n\n나중에 PC를 바꾸시더라도, 상단 메뉴 [설정 → 설정 "
            "백업(내보내기)]로 zip 파일 하나에 저장해뒀다가, 새 PC에서 [설정 → 설정 "
            "복원(가져오기)]로 불러오면 지금 등록해두신 내용이 그대로 이어집니다.\n\n이 안내는 "
            "이번 한 번만 뜹니다."}));
    EXPECT_EQ(folder_->read_text(QStringLiteral("_backup_tip_shown.flag")), QByteArray("shown"));

    // The next start: the login, the hooks' time, and no tip.
    fake_.shown.clear();
    // The first window must be gone before the next one opens on the same folder. The password
    // already exists now, so one entry is enough to log in.
    app_.reset();
    open_window();
    type_into(QStringLiteral("password_entry"), QStringLiteral("abcd"));
    click(QStringLiteral("login_button"));
    ASSERT_TRUE(app_->main_window_built());
    // That no tip appears can only be seen by letting time pass; qWait keeps the event loop
    // running, so a late tip would be caught.
    QTest::qWait(1500);
    EXPECT_TRUE(shown().empty());
}

TEST_F(BackupFeatureTest, TheHealthCheckRunsAfterTheLoginAndWritesItsLog) {
    const QString log = folder_->file(QStringLiteral("데이터상태점검_로그.json"));
    open_window();
    EXPECT_FALSE(QFileInfo::exists(log)) << "nothing before the login";
    // The first start in this folder: the password is chosen here and has to be typed twice.
    type_into(QStringLiteral("password_entry"), QStringLiteral("abcd"));
    type_into(QStringLiteral("password_confirm_entry"), QStringLiteral("abcd"));
    click(QStringLiteral("login_button"));
    ASSERT_TRUE(wait_until([&] { return QFileInfo::exists(log); }, 20000));
    const Json written = platform::read_json_file(log);
    // No service key is stored; the program folder carries the real data files.
    EXPECT_EQ(written["results"], Json::parse(R"json([{"name": "국토부 실거래가 API", "ok": null,
                                "detail": "서비스키 미등록 — 점검 생략(오류 아님)"},
                               {"name": "지역/법원 목록 캐시 파일", "ok": true,
                                "detail": "지역 16개, 법원 60개"}])json"));
    // The outcome goes to the log alone; even the skipped check must not raise a box.
    EXPECT_TRUE(shown().empty());
}

}  // namespace
