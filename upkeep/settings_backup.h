// 설정백업: the settings backup (one zip file with the user's settings files) and its
// restore, on this or another computer, plus the flag of the one-time tip.
//
// Backed-up files, BACKUP_FILES, in this order; each lies in the program folder except
// 카카오_설정.json, which is the shared Kakao settings file (kakao/kakao_settings.h), never
// the legacy copy in the program folder. The password file, the data files of the court
// search and the logs are not backed up.
//
// Backup file: a zip archive, deflate, one member per existing file named by its bare
// file name and holding the file's bytes unchanged, in the order of BACKUP_FILES.
//
// Restore, in two steps so that the window can ask between them:
//   1. recognised_members: the members whose name equals one of BACKUP_FILES exactly, in
//      archive order (the first of two members of one name). A member is ignored when its
//      name has a folder part ("a/검색조건.json", "../검색조건.json", "/검색조건.json",
//      "C:\검색조건.json"), when it is a symbolic link or a folder, and when its name is
//      not in the list.
//   2. restore_members: nothing on disk changes until every chosen member has been read
//      into memory (counting the bytes really inflated, whatever the archive claims: a
//      member above MAX_MEMBER_BYTES or members above MAX_ARCHIVE_BYTES in total refuse
//      the whole restore), has passed the archive's checksum and parses as JSON
//      (platform::parse_json). Then the current files of the chosen names that exist are
//      saved into 설정복원_이전_{YYYYMMDD_HHMMSS}.zip in the program folder (a backup file
//      like any other, so it can be restored the same way), and only then is each file
//      replaced atomically (platform::write_file_atomic). When one of those writes fails,
//      the files already replaced get their previous bytes back (or are removed when they
//      did not exist), so a restore either happens whole or leaves every file as it was;
//      the pre-restore archive is then removed, as it is not needed to undo anything,
//      unless a file could not be put back (the message then names the archive).
// Secrets: a backup and a pre-restore archive hold the Kakao tokens and the service key,
// so both are written whole and atomically, readable by their owner only (0600), as are
// 카카오_설정.json and 국토부_설정.json when a restore writes them; the shared Kakao folder
// is made its owner's alone (platform::make_private_folder).
// Every failure reaches the caller as BackupError with a Korean description for the
// message box ("{e}" of "설정 복원 중 오류가 발생했습니다: {e}").
//
// Everything runs on the window thread; the files are read and written at each call.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <stdexcept>
#include <utility>

namespace upkeep {

inline constexpr std::array<const char*, 6> BACKUP_FILES = {
    "검색조건.json",    "감시설정.json", "신규물건_기록.json",
    "카카오_설정.json", "관심물건.json", "국토부_설정.json",
};
// The flag of the one-time tip, in the program folder; only its existence matters.
inline constexpr const char* BACKUP_TIP_SHOWN_PATH = "_backup_tip_shown.flag";

// Limits of a restore: bytes inflated per member and in all.
inline constexpr qint64 MAX_MEMBER_BYTES = qint64{10} * 1024 * 1024;
inline constexpr qint64 MAX_ARCHIVE_BYTES = qint64{50} * 1024 * 1024;

// A failure of the backup or the restore with a Korean description.
class BackupError : public std::runtime_error {
public:
    explicit BackupError(const QString& message, QString details = QString())
        : std::runtime_error(message.toStdString()), details_(std::move(details)) {}
    // The Korean message for the user.
    QString message() const { return QString::fromUtf8(what()); }
    // The archive library's own reason, for the debug log and the box's "자세히".
    const QString& details() const { return details_; }

private:
    QString details_;
};

// "물건봄_설정백업_{YYYYMMDD}.zip".
QString default_backup_name(const QDate& today);
// "설정복원_이전_{YYYYMMDD_HHMMSS}.zip".
QString pre_restore_archive_name(const QDateTime& now);

// The names of BACKUP_FILES whose file exists at its location, in list order.
QStringList existing_backup_files();
// Writes the backup of the named files to zip_path, replacing a file of that name.
// Throws BackupError.
void write_backup(const QString& zip_path, const QStringList& names);

// The recognised members of the archive, in archive order (step 1 above). Throws
// BackupError when the file is not a readable zip archive.
QStringList recognised_members(const QString& zip_path);

struct RestoreOutcome {
    QStringList restored;      // the names written, in archive order
    QString previous_archive;  // the full path of the pre-restore archive; empty when none of
                               // the files existed before the restore
};
// Step 2 above for the given names (as recognised_members returned them), `now` naming
// the pre-restore archive. Throws BackupError.
RestoreOutcome restore_members(const QString& zip_path, const QStringList& names,
                               const QDateTime& now);

// The tip's flag: whether it exists; writing it (a failure is ignored).
bool backup_tip_shown();
void mark_backup_tip_shown();

}  // namespace upkeep
