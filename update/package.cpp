// The package: the work files, the streamed download with its checks, the guarded
// unpacking, the completeness check and the manual.
#include <openssl/evp.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>

#include "platform/debug_log.h"
#include "platform/http_client.h"
#include "platform/zip_modes.h"
#include "update/update_p.h"

namespace update {
namespace {

// QDir::filePath returns an absolute name unchanged and ignores the folder, so names taken from an
// archive have to be checked before they are joined.
QString join(const QString& dir, const QString& name) {
    return QDir(dir).filePath(name);
}

// A member's name is safe when it is relative, has no back-slash, no drive name and
// no "." or ".." component.
bool safe_member_name(const QString& name) {
    // The colon rules out drive names such as "C:x". A zero character is refused because functions
    // that take C strings would stop reading the name there.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1Char(':')) || name.contains(QChar(0)))
        return false;
    const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty()) return false;
    // Whole components are compared, so "a/../b" is refused while "a..b" is an ordinary name.
    for (const QString& p : parts)
        if (p == QLatin1String("..") || p == QLatin1String(".")) return false;
    return true;
}

// zip_discard closes the archive without writing anything back, which suits one that is only read.
struct ZipClose {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileClose {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

QString size_text(std::uint64_t n) {
    return QString::number(n);
}

}  // namespace

// Both marker files must be present in the support folder next to the program, so one of them
// alone does not count as a packaged run.
bool is_packaged_run(const QString& app_dir) {
    const QString internal = join(app_dir, QString::fromUtf8(SUPPORT_FOLDER));
    return QFileInfo(join(internal, QString::fromUtf8(RUNTIME_MARKER))).isFile() &&
           QFileInfo(join(internal, QString::fromUtf8(BASE_ARCHIVE_MARKER))).isFile();
}

bool is_system_package(const QString& app_dir) {
    return QFileInfo(join(join(app_dir, QString::fromUtf8(SUPPORT_FOLDER)),
                          QString::fromUtf8(SYSTEM_PACKAGE_MARKER)))
        .isFile();
}

// All work files lie in the program's own folder, so one set of paths serves the download, the
// unpacking and the completeness check. Nothing is created here.
UpdatePaths update_paths(const QString& exe_path) {
    UpdatePaths p;
    const QFileInfo exe(exe_path);
    p.exe_path = exe.absoluteFilePath();
    p.app_dir = exe.absolutePath();
    p.exe_name = exe.fileName();
    p.zip_path = join(p.app_dir, QStringLiteral("_update_new.zip"));
    p.extracted_dir = join(p.app_dir, QStringLiteral("_update_extracted"));
#ifdef Q_OS_WIN
    p.script_path = join(p.app_dir, QStringLiteral("_update_apply.bat"));
#else
    p.script_path = join(p.app_dir, QStringLiteral("_update_apply.sh"));
#endif
    p.manual_path = join(p.app_dir, QString::fromUtf8(MANUAL_FILE));
    p.old_internal = join(p.app_dir, QString::fromUtf8(SUPPORT_FOLDER));
    // The new program is expected under the file name of the running one, and package_complete
    // looks for exactly that name.
    p.new_exe = join(p.extracted_dir, p.exe_name);
    p.new_internal = join(p.extracted_dir, QString::fromUtf8(SUPPORT_FOLDER));
    return p;
}

// May be called at any stage, since files that do not exist are simply passed over. Every failed
// download ends here.
void cleanup_download_artifacts(const UpdatePaths& paths) {
    QFile::remove(paths.zip_path);
    if (QFileInfo::exists(paths.extracted_dir)) QDir(paths.extracted_dir).removeRecursively();
}

// Gives nothing on success and a message for the user on failure. Members are checked and written
// one by one, so a failure can leave earlier ones in the folder, and the caller has to remove it.
// The download does so through its failure path.
std::optional<QString> unpack_archive(const QString& zip_path, const QString& dest,
                                      std::uint64_t max_bytes) {
    int err = 0;
    // ZIP_CHECKCONS makes libzip run extra consistency checks on the archive while opening it.
    std::unique_ptr<zip_t, ZipClose> archive(
        zip_open(platform::zip_file_name(zip_path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err));
    if (!archive) return QStringLiteral("압축 파일을 열 수 없습니다");
    if (!QDir().mkpath(dest)) return QStringLiteral("압축을 풀 폴더를 만들 수 없습니다");
    const QString root = QDir(dest).absolutePath();
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    // Counts the bytes that really come out, summed over all members, so the limit does not depend
    // on the sizes the archive states.
    std::uint64_t inflated = 0;
    QByteArray buffer(static_cast<qsizetype>(DOWNLOAD_PIECE_BYTES), Qt::Uninitialized);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* raw_name = zip_get_name(archive.get(), index, ZIP_FL_ENC_GUESS);
        const QString name = raw_name ? QString::fromUtf8(raw_name) : QString();
        const auto refused = [&name] {
            return QStringLiteral("압축 파일에 허용되지 않는 항목이 있습니다 (%1)").arg(name);
        };
        if (!safe_member_name(name)) return refused();
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive.get(), index, 0, &opsys, &attributes) != 0)
            return refused();
        const bool is_dir = name.endsWith(QLatin1Char('/'));
        std::uint32_t mode = 0;
        // Only members made on Unix carry a file mode. For the others the mode stays 0, so they
        // are written as plain files without execute permission.
        if (opsys == ZIP_OPSYS_UNIX) {
            namespace zm = platform::zip_mode;
            // The upper 16 bits hold the Unix mode. For example, 0x81ED0000 gives 0x81ED, octal
            // 100755: a regular file that its owner may execute.
            mode = attributes >> 16;
            const std::uint32_t type = zm::type_of(attributes);
            // Only plain files and folders: links, devices and pipes are refused.
            if (type != 0 && type != zm::REGULAR && type != zm::FOLDER) return refused();
            // The code below decides by the trailing slash alone, so a member typed as a folder
            // but lacking the slash would be written out as a file.
            if (type == zm::FOLDER && !is_dir) return refused();
        }
        const QString target = QDir::cleanPath(join(root, name));
        // The slash is part of the comparison because a folder "/x/dest2" also begins with
        // "/x/dest" but does not lie inside it.
        if (!target.startsWith(root + QLatin1Char('/'))) return refused();
        if (is_dir) {
            if (!QDir().mkpath(target))
                return QStringLiteral("폴더를 만들 수 없습니다 (%1)").arg(name);
            continue;
        }
        // An archive need not list its folders as members, so the parents of each file are created
        // here.
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            return QStringLiteral("폴더를 만들 수 없습니다 (%1)").arg(name);
        // This also requires the destination to start out empty, which is why the download removes
        // an old folder first. Where the file system ignores case, two names differing only in
        // case are caught as well.
        if (QFileInfo(target).exists()) return refused();  // a member named twice
        std::unique_ptr<zip_file_t, ZipFileClose> member(zip_fopen_index(archive.get(), index, 0));
        if (!member) return QStringLiteral("압축 파일이 손상되었습니다 (%1)").arg(name);
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly))
            return QStringLiteral("파일을 쓸 수 없습니다 (%1)").arg(name);
        for (;;) {
            const zip_int64_t n =
                zip_fread(member.get(), buffer.data(), static_cast<zip_uint64_t>(buffer.size()));
            if (n < 0) return QStringLiteral("압축 파일이 손상되었습니다 (%1)").arg(name);
            if (n == 0) break;
            inflated += static_cast<std::uint64_t>(n);
            // The test comes before the write, so no more than the allowed number of bytes reaches
            // the disk.
            if (inflated > max_bytes)
                return QStringLiteral("압축을 푼 크기가 한도(%1바이트)를 넘습니다")
                    .arg(size_text(max_bytes));
            if (out.write(buffer.constData(), n) != n)
                return QStringLiteral("파일을 쓸 수 없습니다 (%1)").arg(name);
        }
        out.close();
        // The owner's execute bit decides for owner, group and others together, and the remaining
        // bits of the stored mode are not used. Programs in the package need this to start on
        // Unix.
        const bool executable = (mode & platform::zip_mode::OWNER_EXECUTE) != 0;
        out.setPermissions(
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
            QFileDevice::ReadOther |
            (executable ? QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther
                        : QFileDevice::Permissions()));
    }
    return std::nullopt;
}

// The time allowed grows with the size, at the slowest speed still accepted. With a base of 60 s
// and a floor of 100 bytes per second, for instance, 1,050 bytes would get 60 + 10 = 70 s, since
// the division drops the remainder.
std::chrono::milliseconds download_deadline(std::uint64_t signed_size) {
    return std::chrono::seconds(DOWNLOAD_DEADLINE_BASE_S) +
           std::chrono::seconds(signed_size / DOWNLOAD_FLOOR_BYTES_PER_S);
}

namespace {

// Streams the package to disk while hashing it, compares size and digest with the signed offer,
// and only then unpacks it. Success leaves the unpacked folder and no archive, while failure
// removes both and gives a message.
DownloadOutcome download(const UpdatePaths& paths, const Offer& offer, std::uint64_t max_unpacked,
                         std::chrono::milliseconds deadline, const DownloadProgress& progress) {
    DownloadOutcome outcome;
    // Every failure goes through here, so the work files are removed and the reason is logged in
    // each case.
    const auto fail = [&](const QString& text) {
        cleanup_download_artifacts(paths);
        outcome.ok = false;
        outcome.error = text;
        platform::append_debug_log(QStringLiteral("update"),
                                   QStringLiteral("download failed: %1").arg(text));
        return outcome;
    };
    const QString base = update_server_base();
    if (base.isEmpty()) return fail(QStringLiteral("업데이트 서버 주소가 https 주소가 아닙니다"));
    const std::string url = (base + QString::fromUtf8(UPDATE_ZIP_PATH)).toStdString();

    QFile file(paths.zip_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(QStringLiteral("내려받을 파일(_update_new.zip)을 만들 수 없습니다"));
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> sha(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    EVP_DigestInit_ex(sha.get(), EVP_sha256(), nullptr);
    QByteArray piece;
    piece.reserve(static_cast<qsizetype>(DOWNLOAD_PIECE_BYTES));
    std::uint64_t total = 0;
    bool write_failed = false;
    bool too_large = false;
    // The hash takes in a piece only after it has been written in full, so the digest describes
    // what was handed to the file. An empty piece counts as success, which lets the last call run
    // unconditionally.
    const auto flush = [&] {
        if (piece.isEmpty()) return true;
        if (file.write(piece) != piece.size()) return false;
        EVP_DigestUpdate(sha.get(), piece.constData(), static_cast<size_t>(piece.size()));
        piece.clear();
        return true;
    };
    // Returning false stops the transfer. The two flags record why, because the response alone
    // would not tell a full disk from an oversized body.
    const platform::BodySink sink = [&](const char* data, std::size_t n) {
        total += n;
        // With a signed size of 100 and 90 bytes received, a block of 20 makes 110 and ends the
        // transfer, and nothing of that block is stored.
        if (total > offer.package_size) {  // more than the signed size: stop at once
            too_large = true;
            return false;
        }
        std::size_t at = 0;
        while (at < n) {
            // Network blocks of any length are regrouped into pieces of one fixed size. With
            // pieces of 10 bytes and 4 already held, a block of 25 is taken as 6, 10 and 9: two
            // pieces are flushed and 9 bytes wait.
            const std::size_t room = DOWNLOAD_PIECE_BYTES - static_cast<std::size_t>(piece.size());
            const std::size_t take = std::min(room, n - at);
            piece.append(data + at, static_cast<qsizetype>(take));
            at += take;
            if (static_cast<std::size_t>(piece.size()) == DOWNLOAD_PIECE_BYTES && !flush()) {
                write_failed = true;
                return false;
            }
        }
        return true;
    };
    platform::StreamOptions options;
    options.connect_timeout = std::chrono::seconds(60);
    options.stall_timeout = std::chrono::seconds(60);
    // A deadline of zero asks for the one worked out from the signed size.
    options.total_timeout = deadline.count() > 0 ? deadline : download_deadline(offer.package_size);
    options.same_origin_redirects = true;
    if (progress)
        options.progress = [&progress, &offer](std::uint64_t received, std::uint64_t expected) {
            // When no expected length is known, the signed size stands in, so the caller still has
            // a total to show.
            progress(received, expected > 0 ? expected : offer.package_size);
        };
    const auto began = std::chrono::steady_clock::now();
    const platform::HttpResponse r = platform::http_stream(url, sink, {}, options);
    // A transfer that finished is not called late, even if it took longer than the limit. Only a
    // failed one is put down to the deadline.
    const bool past_deadline =
        !r.ok && std::chrono::steady_clock::now() - began >= options.total_timeout;
    // Writes the last, partly filled piece, without which both the file and the digest would lack
    // the end. After a write error it is skipped.
    if (!write_failed && !flush()) write_failed = true;
    // The file has to be closed before the steps below, which open it as an archive or delete it.
    file.close();

    QString content_length;
    bool compressed = false;
    // Header names are case-insensitive, hence the lower case. A content encoding is noted because
    // the stated length then counts encoded bytes, which need not equal the bytes received here.
    for (const auto& [k, v] : r.headers) {
        const QString key = QString::fromStdString(k).toLower();
        if (key == QLatin1String("content-length"))
            content_length = QString::fromStdString(v).trimmed();
        if (key == QLatin1String("content-encoding")) compressed = true;
    }
    // The causes found on this side come before the response's own verdict, so the user reads the
    // specific reason instead of a general transfer error.
    if (write_failed) return fail(QStringLiteral("내려받은 파일을 저장할 수 없습니다"));
    if (too_large)
        return fail(
            QStringLiteral(
                "받은 파일이 검증을 통과하지 못했습니다 (크기가 서명된 크기 %1바이트를 넘습니다)")
                .arg(size_text(offer.package_size)));
    if (past_deadline)
        return fail(
            QStringLiteral("내려받기가 제한 시간(%1초) 안에 끝나지 않았습니다 (%2/%3바이트)")
                .arg(
                    std::chrono::duration_cast<std::chrono::seconds>(options.total_timeout).count())
                .arg(size_text(total), size_text(offer.package_size)));
    bool have_length = false;
    // A missing or non-numeric header leaves have_length false and only skips the next comparison.
    // The signed size is still checked further down.
    const qulonglong expected = content_length.toULongLong(&have_length);
    if (r.ok && r.status >= 400)
        return fail(QStringLiteral("서버가 오류로 응답했습니다 (HTTP %1)").arg(r.status));
    if (have_length && !compressed && total != expected)
        return fail(QStringLiteral("다운로드가 중간에 끊겼습니다 (%1/%2바이트)")
                        .arg(size_text(total), size_text(expected)));
    if (!r.ok)
        return fail(QStringLiteral("서버에 연결하지 못했거나 전송이 끊겼습니다: %1")
                        .arg(QString::fromStdString(r.error)));
    if (total < MIN_PACKAGE_BYTES)
        return fail(QStringLiteral("다운로드된 파일 크기가 비정상적으로 작습니다 (%1바이트)")
                        .arg(size_text(total)));
    unsigned char digest[32];
    unsigned int len = 0;
    EVP_DigestFinal_ex(sha.get(), digest, &len);
    const std::string got = QByteArray(reinterpret_cast<const char*>(digest), static_cast<int>(len))
                                .toHex()
                                .toStdString();
    // This is the check that ties the file to the signed manifest, so nothing may be unpacked
    // before it. Both digests are lower-case hex, which makes a text comparison enough.
    if (total != offer.package_size || got != offer.package_sha256)
        return fail(QStringLiteral(
            "받은 파일이 검증을 통과하지 못했습니다 (크기 또는 SHA-256이 서명된 값과 다릅니다)"));

    // Files left from an earlier attempt would mix with the new ones, and unpack_archive refuses a
    // target that already exists.
    if (QFileInfo::exists(paths.extracted_dir) && !QDir(paths.extracted_dir).removeRecursively())
        return fail(QStringLiteral("이전 업데이트 폴더(_update_extracted)를 지울 수 없습니다"));
    if (const auto error = unpack_archive(paths.zip_path, paths.extracted_dir, max_unpacked))
        return fail(*error);
    QFile::remove(paths.zip_path);
    outcome.ok = true;
    return outcome;
}

}  // namespace

// This form lets the caller set the unpacking limit and the deadline, and reports no progress.
DownloadOutcome do_download(const UpdatePaths& paths, const Offer& offer,
                            std::uint64_t max_unpacked, std::chrono::milliseconds deadline) {
    return download(paths, offer, max_unpacked, deadline, {});
}

// This form reports progress and uses the standard limit, with a zero deadline so that the time
// follows from the signed size.
DownloadOutcome do_download(const UpdatePaths& paths, const Offer& offer,
                            const DownloadProgress& progress) {
    return download(paths, offer, MAX_UNPACKED_BYTES, std::chrono::milliseconds(0), progress);
}

// Meant for after a successful download: it asks whether the unpacked folder holds the program and
// both marker files, the same markers that is_packaged_run looks for in the installed one.
bool package_complete(const UpdatePaths& paths) {
    return QFileInfo(paths.new_exe).isFile() &&
           QFileInfo(join(paths.new_internal, QString::fromUtf8(RUNTIME_MARKER))).isFile() &&
           QFileInfo(join(paths.new_internal, QString::fromUtf8(BASE_ARCHIVE_MARKER))).isFile();
}

// Nothing is reported to the caller, whatever happens. The whole body is fetched before the file
// is opened, so a failed request leaves the present manual untouched.
void update_manual_quietly(const QString& manual_path) {
    const QString base = update_server_base();
    if (base.isEmpty()) return;
    platform::HttpOptions options;
    options.timeout = std::chrono::seconds(30);
    options.max_body_bytes = std::size_t{64} * 1024 * 1024;
    options.same_origin_redirects = true;
    const platform::HttpResponse r = platform::http_get(
        (base + QString::fromUtf8(UPDATE_MANUAL_PATH)).toStdString(), {}, {}, options);
    // The body must be larger than the minimum; one of exactly that size is still refused. This
    // keeps a short reply from replacing the manual.
    if (!r.ok || r.status >= 400 || r.body.size() <= MIN_MANUAL_BYTES) return;
    QFile f(manual_path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    f.write(r.body.data(), static_cast<qint64>(r.body.size()));
}

}  // namespace update
