// 설정백업 on real files and real zip archives: the backup of all six files and of some,
// the restore round trip, the members that are ignored, the staged restore that leaves
// every file as it was when a member is damaged or too large, the pre-restore archive,
// the roll-back of a failed write, the tip's flag.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <map>
#include <string>
#include <vector>

#include "kakao/kakao_settings_p.h"
#include "platform/paths.h"
#include "platform/zip_modes.h"
#include "realprice/molit.h"
#include "tests/support/program_folder.h"
#include "upkeep/settings_backup.h"
#include "upkeep/settings_backup_p.h"

namespace {

using namespace upkeep;

struct Member {
    std::string name;
    QByteArray bytes;
    bool symlink = false;
};

// Writes an archive member by member, as a hand-made or hostile backup would be.
void write_zip(const QString& path, const std::vector<Member>& members) {
    int code = 0;
    zip_t* z =
        zip_open(platform::zip_file_name(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(z, nullptr) << code;
    for (const Member& m : members) {
        zip_source_t* src =
            zip_source_buffer(z, m.bytes.constData(), static_cast<zip_uint64_t>(m.bytes.size()), 0);
        ASSERT_NE(src, nullptr);
        const zip_int64_t i = zip_file_add(z, m.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(i, 0) << m.name << ": " << zip_strerror(z);
        if (m.symlink)
            zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX,
                                             (platform::zip_mode::LINK | 0777U) << 16);
    }
    ASSERT_EQ(zip_close(z), 0);
}

// The members of an archive: name → bytes, and the names in order.
struct ZipContent {
    std::vector<std::string> names;
    std::map<std::string, QByteArray> bytes;
    int compression_other_than_deflate = 0;
};
ZipContent read_zip(const QString& path) {
    ZipContent out;
    int code = 0;
    zip_t* z = zip_open(platform::zip_file_name(path).constData(), ZIP_RDONLY, &code);
    EXPECT_NE(z, nullptr) << path.toStdString();
    if (!z) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
        out.names.emplace_back(st.name);
        if (st.size > 0 && st.comp_method != ZIP_CM_DEFLATE) ++out.compression_other_than_deflate;
        QByteArray data(static_cast<qsizetype>(st.size), '\0');
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        if (st.size > 0) zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        out.bytes[st.name] = data;
    }
    zip_discard(z);
    return out;
}

class SettingsBackup : public ::testing::Test {
protected:
    void SetUp() override {
        had_local_ = qEnvironmentVariableIsSet("LOCALAPPDATA");
        saved_local_ = qgetenv("LOCALAPPDATA");
        qputenv("LOCALAPPDATA", folder_.local_app_data().toUtf8());
        previous_dir_ = platform::program_dir();
        platform::override_program_dir(folder_.path());
        ASSERT_TRUE(out_.isValid());
    }
    void TearDown() override {
        platform::override_program_dir(previous_dir_);
        if (had_local_)
            qputenv("LOCALAPPDATA", saved_local_);
        else
            qunsetenv("LOCALAPPDATA");
    }

    QString shared_kakao() const {
        return QDir(folder_.local_app_data()).filePath(QStringLiteral("누리곰랩/카카오_설정.json"));
    }
    // Where a backed-up file lives, worked out by hand from the layout.
    QString location(const char* name) const {
        if (std::string(name) == "카카오_설정.json") return shared_kakao();
        return folder_.file(QString::fromUtf8(name));
    }
    static void write(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        f.write(bytes);
    }
    static QByteArray read(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return "<absent>";
        return f.readAll();
    }
    QString zip_path(const char* name = "backup.zip") const {
        return QDir(out_.path()).filePath(QString::fromUtf8(name));
    }
    // The pre-restore archives in the program folder.
    QStringList pre_restore_archives() const {
        return QDir(folder_.path())
            .entryList({QStringLiteral("설정복원_이전_*.zip")}, QDir::Files, QDir::Name);
    }
    void write_all_six() const {
        write(location("검색조건.json"), R"({"sido": "서울특별시"})");
        write(location("감시설정.json"), R"([{"시설": "주차장"}])");
        write(location("신규물건_기록.json"), R"(["a", "b"])");
        write(location("카카오_설정.json"), R"({"rest_api_key": "k1"})");
        write(location("관심물건.json"), R"([{"사건번호": "2024타경1"}])");
        write(location("국토부_설정.json"), R"({"service_key": "s1"})");
    }

    testsupport::ProgramFolder folder_{false};
    QTemporaryDir out_;
    const QDateTime when_{QDate(2025, 3, 10), QTime(14, 5, 9)};

private:
    bool had_local_ = false;
    QByteArray saved_local_;
    QString previous_dir_;
};

TEST_F(SettingsBackup, NamesAndLocations) {
    EXPECT_EQ(default_backup_name(QDate(2025, 3, 10)),
              QStringLiteral("물건봄_설정백업_20250310.zip"));
    EXPECT_EQ(pre_restore_archive_name(when_), QStringLiteral("설정복원_이전_20250310_140509.zip"));
    EXPECT_EQ(_backup_source_path(QStringLiteral("카카오_설정.json")), shared_kakao());
    EXPECT_EQ(_backup_source_path(QStringLiteral("검색조건.json")),
              folder_.file(QStringLiteral("검색조건.json")));
}

// The default name is Hangul, and so are many users' folders: the archive is opened by
// its full name on every system (on Windows libzip takes it as UTF-8).
TEST_F(SettingsBackup, AnArchiveWithAHangulNameInAHangulFolderReadsBack) {
    write_all_six();
    const QString dir = QDir(out_.path()).filePath(QStringLiteral("내 문서"));
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString path = QDir(dir).filePath(default_backup_name(QDate(2025, 3, 10)));
    write_backup(path, {QStringLiteral("관심물건.json")});
    EXPECT_EQ(recognised_members(path), QStringList{"관심물건.json"});
    write(location("관심물건.json"), "[]");
    restore_members(path, {QStringLiteral("관심물건.json")}, when_);
    EXPECT_EQ(read(location("관심물건.json")), QByteArray(R"([{"사건번호": "2024타경1"}])"));
}

TEST_F(SettingsBackup, BackupOfAllSixFilesRestoresOnAnotherComputer) {
    write_all_six();
    const QStringList names = existing_backup_files();
    EXPECT_EQ(names, (QStringList{"검색조건.json", "감시설정.json", "신규물건_기록.json",
                                  "카카오_설정.json", "관심물건.json", "국토부_설정.json"}));
    write_backup(zip_path(), names);

    const ZipContent z = read_zip(zip_path());
    EXPECT_EQ(z.names,
              (std::vector<std::string>{"검색조건.json", "감시설정.json", "신규물건_기록.json",
                                        "카카오_설정.json", "관심물건.json", "국토부_설정.json"}));
    EXPECT_EQ(z.compression_other_than_deflate, 0);
    EXPECT_EQ(z.bytes.at("카카오_설정.json"), QByteArray(R"({"rest_api_key": "k1"})"));
    EXPECT_EQ(z.bytes.at("관심물건.json"), QByteArray(R"([{"사건번호": "2024타경1"}])"));

    // Another computer: a fresh program folder without the shared settings folder.
    testsupport::ProgramFolder other(false);
    qputenv("LOCALAPPDATA", other.local_app_data().toUtf8());
    platform::override_program_dir(other.path());
    const QString other_kakao =
        QDir(other.local_app_data()).filePath(QStringLiteral("누리곰랩/카카오_설정.json"));
    ASSERT_FALSE(QFileInfo::exists(QFileInfo(other_kakao).absolutePath()));

    EXPECT_EQ(recognised_members(zip_path()), names);
    const RestoreOutcome r = restore_members(zip_path(), names, when_);
    EXPECT_EQ(r.restored, names);
    EXPECT_TRUE(r.previous_archive.isEmpty());  // nothing was there to keep
    EXPECT_EQ(read(other_kakao), QByteArray(R"({"rest_api_key": "k1"})"));
    EXPECT_FALSE(QFileInfo::exists(other.file(QStringLiteral("카카오_설정.json"))));
    EXPECT_EQ(read(other.file(QStringLiteral("검색조건.json"))),
              QByteArray(R"({"sido": "서울특별시"})"));
    EXPECT_EQ(read(other.file(QStringLiteral("국토부_설정.json"))),
              QByteArray(R"({"service_key": "s1"})"));
    EXPECT_TRUE(QDir(other.path()).entryList({QStringLiteral("설정복원_이전_*")}).isEmpty());
}

TEST_F(SettingsBackup, OnlyExistingFilesAndNeverTheLegacyKakaoCopy) {
    write(location("관심물건.json"), "[]");
    write(location("검색조건.json"), "{}");
    write(folder_.file(QStringLiteral("카카오_설정.json")), R"({"rest_api_key": "legacy"})");
    EXPECT_EQ(existing_backup_files(), (QStringList{"검색조건.json", "관심물건.json"}));
    write_backup(zip_path(), existing_backup_files());
    EXPECT_EQ(read_zip(zip_path()).names,
              (std::vector<std::string>{"검색조건.json", "관심물건.json"}));
}

TEST_F(SettingsBackup, NothingToBackUp) {
    EXPECT_TRUE(existing_backup_files().isEmpty());
}

TEST_F(SettingsBackup, RestoreKeepsTheCurrentFilesInThePreRestoreArchive) {
    write(location("검색조건.json"), R"({"sido": "부산광역시"})");
    write(location("관심물건.json"), "[]");
    write_zip(zip_path(), {{"관심물건.json", R"([{"사건번호": "2024타경7"}])"},
                           {"검색조건.json", R"({"sido": "서울특별시"})"},
                           {"감시설정.json", "[]"}});

    const QStringList names = recognised_members(zip_path());
    EXPECT_EQ(names, (QStringList{"관심물건.json", "검색조건.json", "감시설정.json"}));
    const RestoreOutcome r = restore_members(zip_path(), names, when_);
    EXPECT_EQ(r.previous_archive,
              folder_.file(QStringLiteral("설정복원_이전_20250310_140509.zip")));
    EXPECT_EQ(read(location("검색조건.json")), QByteArray(R"({"sido": "서울특별시"})"));
    EXPECT_EQ(read(location("감시설정.json")), QByteArray("[]"));

    // The archive holds the files as they were (감시설정.json did not exist) and restores them.
    const ZipContent before = read_zip(r.previous_archive);
    EXPECT_EQ(before.names, (std::vector<std::string>{"관심물건.json", "검색조건.json"}));
    EXPECT_EQ(before.bytes.at("검색조건.json"), QByteArray(R"({"sido": "부산광역시"})"));
    restore_members(r.previous_archive, recognised_members(r.previous_archive), when_.addSecs(60));
    EXPECT_EQ(read(location("검색조건.json")), QByteArray(R"({"sido": "부산광역시"})"));
    EXPECT_EQ(read(location("관심물건.json")), QByteArray("[]"));
}

TEST_F(SettingsBackup, MembersWithFolderPartsLinksOrOtherNamesAreIgnored) {
    write(location("검색조건.json"), R"({"sido": "대구광역시"})");
    write_zip(zip_path(), {
                              {"../검색조건.json", R"({"sido": "x"})"},
                              {"/검색조건.json", R"({"sido": "x"})"},
                              {"설정/카카오_설정.json", R"({"rest_api_key": "x"})"},
                              {"..\\관심물건.json", "[]"},
                              {"C:\\국토부_설정.json", "{}"},
                              {"검색조건.json", "/etc/passwd", true},
                              {"app_auth.dat", "pbkdf2"},
                              {"검색조건.JSON", "{}"},
                          });
    EXPECT_TRUE(recognised_members(zip_path()).isEmpty());

    // With one ordinary member beside them, only that one is taken.
    write_zip(zip_path("mixed.zip"), {{"../검색조건.json", R"({"sido": "x"})"},
                                      {"검색조건.json", "/etc/passwd", true},
                                      {"관심물건.json", "[]"}});
    EXPECT_EQ(recognised_members(zip_path("mixed.zip")), QStringList{"관심물건.json"});
    restore_members(zip_path("mixed.zip"), {"관심물건.json"}, when_);
    EXPECT_EQ(read(location("검색조건.json")), QByteArray(R"({"sido": "대구광역시"})"));
    EXPECT_EQ(read(location("관심물건.json")), QByteArray("[]"));
    EXPECT_FALSE(
        QFileInfo::exists(QDir(folder_.path()).filePath(QStringLiteral("../검색조건.json"))));
}

TEST_F(SettingsBackup, ADamagedMemberLeavesEveryFileAsItWas) {
    write_all_six();
    std::map<std::string, QByteArray> before;
    for (const char* f : BACKUP_FILES) before[f] = read(location(f));

    struct Case {
        const char* what;
        QByteArray third;
        const char* message_part;
    };
    const Case cases[] = {
        {"not JSON", "{\"broken", "신규물건_기록.json 항목이 올바른 설정 파일(JSON)이 아닙니다"},
        {"empty", "", "신규물건_기록.json 항목이 올바른 설정 파일(JSON)이 아닙니다"},
        {"above 10 MiB", QByteArray(10 * 1024 * 1024 + 1, ' '),
         "신규물건_기록.json 항목이 너무 큽니다"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_zip(zip_path(), {{"검색조건.json", R"({"sido": "new"})"},
                               {"감시설정.json", "[1]"},
                               {"신규물건_기록.json", c.third},
                               {"관심물건.json", "[2]"}});
        const QStringList names = recognised_members(zip_path());
        ASSERT_EQ(names.size(), 4);
        try {
            restore_members(zip_path(), names, when_);
            ADD_FAILURE() << "the restore went through";
        } catch (const BackupError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message_part)))
                << e.message().toStdString();
        }
        for (const char* f : BACKUP_FILES) EXPECT_EQ(read(location(f)), before[f]) << f;
        EXPECT_TRUE(pre_restore_archives().isEmpty());
    }
}

TEST_F(SettingsBackup, ADamagedArchiveBodyLeavesEveryFileAsItWas) {
    write_all_six();
    const QByteArray before = read(location("관심물건.json"));
    // A member whose stored bytes were changed after it was written: the checksum fails.
    const QByteArray marker = "UNIQUEMARKER-UNIQUEMARKER";
    write_zip(zip_path(), {{"검색조건.json", "{}"}, {"관심물건.json", "[\"" + marker + "\"]"}});
    QFile f(zip_path());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray all = f.readAll();
    // Stored uncompressed? Then the text is there; otherwise flip a byte near the end of
    // the second member's data, just before the central directory.
    const qsizetype at = all.indexOf(marker);
    const qsizetype central = all.lastIndexOf(QByteArray("PK\x01\x02", 4));
    const qsizetype flip = at >= 0 ? at + 3 : central - 3;
    ASSERT_GT(flip, 0);
    all[flip] = static_cast<char>(all[flip] ^ 0x20);
    f.seek(0);
    f.write(all);
    f.close();
    try {
        restore_members(zip_path(), recognised_members(zip_path()), when_);
        ADD_FAILURE() << "the restore went through";
    } catch (const BackupError& e) {
        // Either the reader or the archive's own consistency check sees the damage.
        EXPECT_TRUE(e.message().contains(QStringLiteral("손상"))) << e.message().toStdString();
    }
    EXPECT_EQ(read(location("관심물건.json")), before);
    EXPECT_EQ(read(location("검색조건.json")), QByteArray(R"({"sido": "서울특별시"})"));
}

TEST_F(SettingsBackup, MembersAboveFiftyMebibytesInAllAreRefused) {
    // Six members of 9 MiB each: every one below its own limit, 54 MiB together.
    std::vector<Member> members;
    members.reserve(BACKUP_FILES.size());
    const QByteArray big = "[" + QByteArray(9 * 1024 * 1024 - 2, ' ') + "]";
    for (const char* f : BACKUP_FILES) members.push_back({f, big});
    write_zip(zip_path(), members);
    try {
        restore_members(zip_path(), recognised_members(zip_path()), when_);
        ADD_FAILURE() << "the restore went through";
    } catch (const BackupError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("모두 합쳐 50MB까지")))
            << e.message().toStdString();
    }
    for (const char* f : BACKUP_FILES) EXPECT_FALSE(QFileInfo::exists(location(f))) << f;
}

TEST_F(SettingsBackup, AFailedWritePutsBackTheFilesReplacedBeforeIt) {
    write(location("검색조건.json"), R"({"sido": "old"})");
    // 관심물건.json cannot be written: a folder of that name stands in its place.
    ASSERT_TRUE(QDir().mkpath(location("관심물건.json")));
    write_zip(zip_path(), {{"검색조건.json", R"({"sido": "new"})"},
                           {"감시설정.json", "[]"},
                           {"관심물건.json", "[]"}});
    EXPECT_THROW(restore_members(zip_path(), recognised_members(zip_path()), when_), BackupError);
    EXPECT_EQ(read(location("검색조건.json")), QByteArray(R"({"sido": "old"})"));
    EXPECT_FALSE(QFileInfo::exists(location("감시설정.json")));
    // Everything is as it was: the pre-restore archive, a copy of the old files, is not
    // needed to undo anything and does not stay behind.
    EXPECT_TRUE(pre_restore_archives().isEmpty()) << pre_restore_archives().join(' ').toStdString();
}

// The mode of every file that holds a key or a token, of the backups and of their
// folder, after a save, a backup and a restore under the common umask 022: the owner's
// alone throughout.
TEST_F(SettingsBackup, SecretsAreTheOwnersAloneAfterASaveABackupAndARestore) {
    const mode_t saved_umask = ::umask(022);
    const auto mode = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0u;
    };
    // A save: the Kakao settings (the link saves its tokens the same way) and the
    // ministry's service key.
    kakao::_save_config(platform::Json{{"rest_api_key", "k1"}, {"refresh_token", "r1"}});
    realprice::setup_service_key("service-key-1");
    write(location("검색조건.json"), R"({"sido": "서울특별시"})");
    const QString kakao_folder = QFileInfo(shared_kakao()).absolutePath();
    std::vector<std::pair<std::string, unsigned>> after_save = {
        {"카카오_설정.json", mode(shared_kakao())},
        {"국토부_설정.json", mode(location("국토부_설정.json"))},
        {"the shared Kakao folder", mode(kakao_folder)},
    };
    // A backup.
    write_backup(zip_path(), existing_backup_files());
    const unsigned backup_mode = mode(zip_path());
    // A restore onto another computer's layout (no Kakao folder yet) and onto this one.
    QDir(kakao_folder).removeRecursively();
    QFile::remove(location("국토부_설정.json"));
    restore_members(zip_path(), recognised_members(zip_path()), when_);
    const std::vector<std::pair<std::string, unsigned>> after_first_restore = {
        {"restored 카카오_설정.json", mode(shared_kakao())},
        {"restored 국토부_설정.json", mode(location("국토부_설정.json"))},
        {"the Kakao folder a restore made", mode(kakao_folder)},
    };
    const RestoreOutcome second =
        restore_members(zip_path(), recognised_members(zip_path()), when_.addSecs(60));
    ::umask(saved_umask);

    for (const auto& [what, m] : after_save)
        EXPECT_EQ(m, what == "the shared Kakao folder" ? 0700u : 0600u) << what;
    EXPECT_EQ(backup_mode, 0600u) << "the backup";
    for (const auto& [what, m] : after_first_restore)
        EXPECT_EQ(m, what == "the Kakao folder a restore made" ? 0700u : 0600u) << what;
    ASSERT_FALSE(second.previous_archive.isEmpty());
    EXPECT_EQ(mode(second.previous_archive), 0600u) << "the pre-restore archive";
    EXPECT_EQ(mode(location("검색조건.json")), 0644u) << "a file without secrets keeps the default";
}

TEST_F(SettingsBackup, AFileThatIsNoZipArchiveIsAnError) {
    write(zip_path(), "not a zip at all");
    EXPECT_THROW(recognised_members(zip_path()), BackupError);
    EXPECT_THROW(recognised_members(zip_path("missing.zip")), BackupError);
}

TEST_F(SettingsBackup, TheTipFlag) {
    EXPECT_FALSE(backup_tip_shown());
    mark_backup_tip_shown();
    EXPECT_TRUE(backup_tip_shown());
    EXPECT_EQ(read(folder_.file(QStringLiteral("_backup_tip_shown.flag"))), QByteArray("shown"));
}

}  // namespace
