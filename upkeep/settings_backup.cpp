/*
 * Packs the user's settings files into a zip archive and puts them back from one. Both the backup
 * and the copy made before a restore are built in memory and then written to disk in one atomic
 * step. A restore runs in a fixed order: the chosen members are read and checked in memory, the
 * current files are archived, and only then are the files replaced one by one, with a list of
 * finished replacements kept for undoing them. Failures along the way are turned into BackupError,
 * and the libzip handles are held by owners that release them when one is thrown.
 */
#include "upkeep/settings_backup.h"

#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "kakao/kakao_settings.h"
#include "platform/json_file.h"
#include "platform/paths.h"
#include "platform/zip_modes.h"
#include "upkeep/settings_backup_p.h"

namespace upkeep {
namespace {

constexpr zip_uint8_t OPSYS_UNIX = ZIP_OPSYS_UNIX;

// Discards instead of closing: zip_close would write pending changes, while an archive dropped on
// an error path must leave nothing behind. An archive opened for reading has no changes, so
// discarding suits it too.
struct ZipCloser {
    void operator()(zip_t* z) const {
        if (z) zip_discard(z);
    }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
    void operator()(zip_file_t* f) const {
        if (f) zip_fclose(f);
    }
};

// The text is copied into a QString before zip_error_fini, which may free the string libzip
// returned.
QString zip_error_text(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

QString archive_error(zip_t* z) {
    return QString::fromUtf8(zip_strerror(z));
}

ZipHandle open_for_reading(const QString& zip_path) {
    int code = 0;
    zip_t* z =
        zip_open(platform::zip_file_name(zip_path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!z) {
        // These two codes mean the file was opened but its content is no consistent zip, so the
        // user is told to pick another file. Other codes, such as a missing file or no permission,
        // get the message with the path.
        if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS)
            throw BackupError(QStringLiteral("zip 파일이 아니거나 손상된 파일입니다. 설정 "
                                             "백업(내보내기)으로 만든 zip 파일을 골라주세요."),
                              zip_error_text(code));
        throw BackupError(QStringLiteral("파일을 열 수 없습니다: %1").arg(zip_path),
                          zip_error_text(code));
    }
    return ZipHandle(z);
}

// A member written as a symbolic link, or a folder entry.
bool is_link_or_folder(zip_t* z, zip_uint64_t index, const QString& name) {
    if (name.endsWith(QLatin1Char('/'))) return true;
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    // Attributes that cannot be read count as a link, so the member is left out.
    if (zip_file_get_external_attributes(z, index, 0, &opsys, &attributes) != 0) return true;
    // Only entries made on Unix carry a file type in these attributes; for other systems the bits
    // mean something else, and the member is taken as a plain file.
    if (opsys != OPSYS_UNIX) return false;
    const std::uint32_t type = platform::zip_mode::type_of(attributes);
    return type == platform::zip_mode::LINK || type == platform::zip_mode::FOLDER;
}

QByteArray read_whole_file(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw BackupError(
            QStringLiteral("%1 파일을 읽을 수 없습니다: %2").arg(path, f.errorString()));
    return f.readAll();
}

struct SourceFree {
    void operator()(zip_source_t* s) const { zip_source_free(s); }
};

// The archive of the members, built in memory.
QByteArray archive_bytes(const std::vector<std::pair<QString, QByteArray>>& members) {
    zip_error_t error;
    zip_error_init(&error);
    // A growable memory buffer that libzip writes the archive into, in place of a file on disk.
    std::unique_ptr<zip_source_t, SourceFree> buffer(
        zip_source_buffer_create(nullptr, 0, 0, &error));
    zip_error_fini(&error);
    if (!buffer) throw BackupError(QStringLiteral("메모리가 부족합니다"));
    // There are two references from here on: the unique_ptr's and the one the archive takes over
    // when it opens. Without the extra one, zip_close would free the buffer before its bytes are
    // read below.
    zip_source_keep(buffer.get());  // outlives the archive, which releases its own reference
    zip_error_init(&error);
    zip_t* raw = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error);
    const QString open_error = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    if (!raw) {
        zip_source_free(buffer.get());  // the reference the archive did not take
        throw BackupError(QStringLiteral("백업 파일을 만들 수 없습니다 (%1)").arg(open_error));
    }
    ZipHandle z(raw);
    for (const auto& [name, bytes] : members) {
        // The source owns a copy of the bytes and frees it with the archive.
        zip_source_t* src = nullptr;
        // Handled apart because malloc(0) may return null, which would be mistaken for running out
        // of memory.
        if (bytes.isEmpty()) {
            src = zip_source_buffer(z.get(), nullptr, 0, 0);
        } else {
            void* copy = malloc(static_cast<size_t>(bytes.size()));
            if (!copy) throw BackupError(QStringLiteral("메모리가 부족합니다"));
            memcpy(copy, bytes.constData(), static_cast<size_t>(bytes.size()));
            // The last argument hands the copy to libzip, which releases it with free(), hence
            // malloc above. If the call fails, the copy is still ours to free.
            src = zip_source_buffer(z.get(), copy, static_cast<zip_uint64_t>(bytes.size()), 1);
            if (!src) free(copy);
        }
        if (!src) throw BackupError(archive_error(z.get()));
        const QByteArray utf8 = name.toUtf8();
        const zip_int64_t index =
            zip_file_add(z.get(), utf8.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        // zip_file_add takes over the source only when it succeeds, so a failure has to free it
        // here.
        if (index < 0) {
            zip_source_free(src);
            throw BackupError(archive_error(z.get()));
        }
        if (zip_set_file_compression(z.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                     0) != 0)
            throw BackupError(archive_error(z.get()));
    }
    // The members are compressed and written into the buffer only now. If this fails, the handle
    // still owns the archive and discards it; after success it must be released, or the archive
    // would be freed twice.
    if (zip_close(z.get()) != 0) throw BackupError(archive_error(z.get()));
    (void)z.release();  // closed, and freed by zip_close
    zip_stat_t st;
    zip_stat_init(&st);
    // The finished size comes from the buffer itself, which then has to be opened before it can be
    // read.
    if (zip_source_stat(buffer.get(), &st) != 0 || zip_source_open(buffer.get()) != 0)
        throw BackupError(QStringLiteral("백업 파일을 만들 수 없습니다"));
    QByteArray out(static_cast<qsizetype>(st.size), Qt::Uninitialized);
    const zip_int64_t n = zip_source_read(buffer.get(), out.data(), st.size);
    zip_source_close(buffer.get());
    // A short read would give a truncated archive, so anything but the full size is an error.
    if (n < 0 || static_cast<zip_uint64_t>(n) != st.size)
        throw BackupError(QStringLiteral("백업 파일을 만들 수 없습니다"));
    return out;
}

// Writes the members into a new archive at zip_path, whole and atomically, readable by
// its owner only: a backup holds the Kakao tokens and the service key.
void write_archive(const QString& zip_path,
                   const std::vector<std::pair<QString, QByteArray>>& members) {
    // The archive is complete in memory before zip_path is touched, so a failure while building it
    // leaves an existing file of that name as it was.
    const QByteArray bytes = archive_bytes(members);
    try {
        platform::write_file_atomic(zip_path, bytes, platform::FileAccess::OwnerOnly);
    } catch (const std::exception& e) {
        throw BackupError(QStringLiteral("%1 파일을 만들 수 없습니다 (%2)")
                              .arg(zip_path, QString::fromUtf8(e.what())));
    }
}

// The files of the list that hold a key or a token.
platform::FileAccess access_of(const QString& name) {
    return name == QString::fromUtf8(kakao::CONFIG_FILE_NAME) ||
                   name == QStringLiteral("국토부_설정.json")
               ? platform::FileAccess::OwnerOnly
               : platform::FileAccess::Default;
}

struct Staged {
    QString name;
    QByteArray bytes;
};

// Reads one member fully, counting what is really inflated.
QByteArray inflate_member(zip_t* z, zip_uint64_t index, const QString& name, qint64 total_so_far) {
    // total_so_far is the size of the members already read, so the limit on the sum is checked
    // while this one is still being inflated.
    std::unique_ptr<zip_file_t, ZipFileCloser> f(zip_fopen_index(z, index, 0));
    if (!f)
        throw BackupError(
            QStringLiteral("%1 항목을 읽을 수 없습니다 (%2)").arg(name, archive_error(z)));
    QByteArray out;
    char buffer[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(f.get(), buffer, sizeof buffer);
        // A wrong checksum shows up here as well: libzip compares it when the member's end is
        // reached, which is why the loop must run until a read returns 0.
        if (n < 0)
            throw BackupError(QStringLiteral("%1 항목이 손상되었습니다 (%2)")
                                  .arg(name, QString::fromUtf8(zip_file_strerror(f.get()))));
        if (n == 0) break;
        out.append(buffer, static_cast<qsizetype>(n));
        // Checked after each block, so memory use passes the limit by at most one buffer of 64 KB.
        // Exactly 10 MB is still accepted.
        if (out.size() > MAX_MEMBER_BYTES)
            throw BackupError(QStringLiteral("%1 항목이 너무 큽니다 (한 항목은 %2MB까지)")
                                  .arg(name)
                                  .arg(MAX_MEMBER_BYTES / (qint64{1024} * 1024)));
        // Five members of 10 MB reach 50 MB exactly and pass; one more byte in a sixth refuses the
        // restore, although that member alone is far below its own limit.
        if (total_so_far + out.size() > MAX_ARCHIVE_BYTES)
            throw BackupError(QStringLiteral("백업 파일의 내용이 너무 큽니다 (모두 합쳐 %1MB까지)")
                                  .arg(MAX_ARCHIVE_BYTES / (qint64{1024} * 1024)));
    }
    return out;
}

// A file's state before the restore. An empty byte array and no value differ: the first puts back
// an empty file, the second removes the file the restore created.
struct Previous {
    QString name;
    QString path;
    std::optional<QByteArray> bytes;  // none: the file did not exist
};

// Puts the replaced files back; true when every one of them is as it was.
bool put_back(const std::vector<Previous>& replaced) {
    // One failure does not stop the loop, so as many files as possible get their old content back.
    bool all = true;
    for (const Previous& p : replaced) {
        try {
            if (p.bytes)
                platform::write_file_atomic(p.path, *p.bytes, access_of(p.name));
            else if (QFileInfo::exists(p.path) && !QFile::remove(p.path))
                all = false;
        } catch (const std::exception&) {
            all = false;  // the pre-restore archive still has it
        }
    }
    return all;
}

}  // namespace

QString _backup_source_path(const QString& fname) {
    if (fname == QString::fromUtf8(kakao::CONFIG_FILE_NAME)) return kakao::shared_config_path();
    return platform::program_file(fname);
}

QString _recognised_name(const QString& member_name) {
    // The whole name must be equal, including letter case, so a name with a folder part matches
    // nothing and no path from an archive ever decides where a file is written.
    for (const char* f : BACKUP_FILES) {
        if (member_name == QString::fromUtf8(f)) return member_name;
    }
    return {};
}

QString default_backup_name(const QDate& today) {
    return QStringLiteral("물건봄_설정백업_%1.zip").arg(today.toString(QStringLiteral("yyyyMMdd")));
}

QString pre_restore_archive_name(const QDateTime& now) {
    // In Qt's patterns MM is the month and mm the minutes, so 5 March 2024, 09:07:02 gives
    // 20240305_090702.
    return QStringLiteral("설정복원_이전_%1.zip")
        .arg(now.toString(QStringLiteral("yyyyMMdd_HHmmss")));
}

QStringList existing_backup_files() {
    QStringList out;
    for (const char* f : BACKUP_FILES) {
        const QString name = QString::fromUtf8(f);
        // A folder that happens to have one of these names is not listed.
        if (QFileInfo(_backup_source_path(name)).isFile()) out << name;
    }
    return out;
}

void write_backup(const QString& zip_path, const QStringList& names) {
    std::vector<std::pair<QString, QByteArray>> members;
    // All files are read before anything is written: a name whose file is gone throws here, and an
    // earlier backup at zip_path stays as it was.
    for (const QString& name : names)
        members.emplace_back(name, read_whole_file(_backup_source_path(name)));
    write_archive(zip_path, members);
}

QStringList recognised_members(const QString& zip_path) {
    ZipHandle z = open_for_reading(zip_path);
    const zip_int64_t count = zip_get_num_entries(z.get(), 0);
    QStringList out;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* raw = zip_get_name(z.get(), index, ZIP_FL_ENC_GUESS);
        if (!raw) continue;
        const QString name = _recognised_name(QString::fromUtf8(raw));
        // Only accepted members are in the list, so a link that was skipped does not claim its
        // name, and a later plain file of the same name can still be taken. restore_members
        // applies the same tests in the same order and so picks the same members.
        if (name.isEmpty() || out.contains(name)) continue;
        if (is_link_or_folder(z.get(), index, QString::fromUtf8(raw))) continue;
        out << name;
    }
    return out;
}

RestoreOutcome restore_members(const QString& zip_path, const QStringList& names,
                               const QDateTime& now) {
    // 1. Every chosen member into memory, checked.
    std::vector<Staged> staged;
    {
        // The block ends the archive's use before any file is written.
        ZipHandle z = open_for_reading(zip_path);
        const zip_int64_t count = zip_get_num_entries(z.get(), 0);
        qint64 total = 0;
        QStringList taken;
        for (zip_int64_t i = 0; i < count; ++i) {
            const auto index = static_cast<zip_uint64_t>(i);
            const char* raw = zip_get_name(z.get(), index, ZIP_FL_ENC_GUESS);
            if (!raw) continue;
            const QString name = _recognised_name(QString::fromUtf8(raw));
            if (name.isEmpty() || !names.contains(name) || taken.contains(name)) continue;
            if (is_link_or_folder(z.get(), index, QString::fromUtf8(raw))) continue;
            QByteArray bytes = inflate_member(z.get(), index, name, total);
            total += bytes.size();
            // A null result refuses the whole restore, not just this member; nothing on disk has
            // changed yet.
            if (platform::parse_json(
                    std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())))
                    .is_null())
                throw BackupError(
                    QStringLiteral("%1 항목이 올바른 설정 파일(JSON)이 아닙니다").arg(name));
            taken << name;
            staged.push_back({name, std::move(bytes)});
        }
        // A name asked for but not found also refuses the restore, for instance when the archive
        // was replaced after the user chose from it.
        for (const QString& name : names) {
            if (!taken.contains(name))
                throw BackupError(QStringLiteral("%1 항목을 찾을 수 없습니다").arg(name));
        }
    }

    // 2. The current files into the pre-restore archive.
    RestoreOutcome outcome;
    // Filled in the order of staged, one entry for each, because step 3 pairs the two by index.
    std::vector<Previous> previous;
    std::vector<std::pair<QString, QByteArray>> current;
    for (const Staged& s : staged) {
        const QString path = _backup_source_path(s.name);
        Previous p{s.name, path, std::nullopt};
        if (QFileInfo(path).isFile()) {
            p.bytes = read_whole_file(path);
            current.emplace_back(s.name, *p.bytes);
        }
        previous.push_back(std::move(p));
    }
    // With no current file there is nothing to save, and previous_archive stays empty, which undo
    // checks before removing it.
    if (!current.empty()) {
        outcome.previous_archive = platform::program_file(pre_restore_archive_name(now));
        write_archive(outcome.previous_archive, current);
    }

    // 3. Each file replaced; a failure puts back what was replaced before it (the failed
    // write itself, being atomic, left its file as it was). The pre-restore archive, which
    // holds the previous tokens, then goes too, unless a file could not be put back: it is
    // that file's only copy, and the message names it.
    std::vector<Previous> replaced;
    // Returns the error instead of throwing it, so the caller's throw stays visible where the loop
    // ends. It works on replaced as it stands at the moment of the failure.
    const auto undo = [&](const QString& message) {
        if (put_back(replaced)) {
            if (!outcome.previous_archive.isEmpty()) QFile::remove(outcome.previous_archive);
            return BackupError(message);
        }
        return BackupError(QStringLiteral("%1 (복원 전 설정은 %2에 있습니다)")
                               .arg(message, outcome.previous_archive));
    };
    for (size_t i = 0; i < staged.size(); ++i) {
        const Staged& s = staged[i];
        const QString path = previous[i].path;
        const QString folder = QFileInfo(path).absolutePath();
        // Done before the write, since the target folder may not exist yet on a new computer.
        if (!platform::make_private_folder(folder))
            throw undo(QStringLiteral("%1 폴더를 만들 수 없습니다").arg(folder));
        try {
            platform::write_file_atomic(path, s.bytes, access_of(s.name));
        } catch (const std::exception& e) {
            throw undo(QStringLiteral("%1 파일을 쓸 수 없습니다: %2")
                           .arg(s.name, QString::fromUtf8(e.what())));
        }
        // Added only after the write succeeded: a file whose write failed must not be put back or
        // removed by undo.
        replaced.push_back(previous[i]);
        outcome.restored << s.name;
    }
    return outcome;
}

bool backup_tip_shown() {
    return QFileInfo::exists(platform::program_file(QString::fromUtf8(BACKUP_TIP_SHOWN_PATH)));
}

void mark_backup_tip_shown() {
    try {
        platform::write_file_atomic(
            platform::program_file(QString::fromUtf8(BACKUP_TIP_SHOWN_PATH)),
            QByteArrayLiteral("shown"));
    } catch (const std::exception&) {
        // The tip then shows again at the next start.
    }
}

}  // namespace upkeep
