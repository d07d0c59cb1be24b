// 자동업데이트: the program asks the maker's update server after each login whether a
// newer version exists, and replaces its executable and support folder `_internal`
// with a downloaded, checked package.
//
// Trust: nothing is installed unless
//   - the manifest came over HTTPS from the update_server setting of 서비스_주소.json
//     (an http:// address is refused), the certificate verified (plus ca_bundle); the
//     manifest, the package and the manual follow redirects only on that server (same
//     scheme, host and port), never to another host nor down to plain http;
//   - its "auction" map carries a valid Ed25519 signature by the maker's key (the
//     setting update_public_key, with the built-in MAKER_PUBLIC_KEY as default; the
//     canonical form is described in update_p.h);
//   - its version is newer than APP_VERSION (a replayed old manifest is no downgrade);
//   - the package has exactly the size and SHA-256 the signed map names;
//   - the archive holds only regular files and folders inside `_update_extracted`
//     (no "..", no absolute paths, no links) within MAX_UNPACKED_BYTES inflated.
// An unusable manifest is ignored silently; a package that fails its check ends in
// the "업데이트 실패" box and leaves no work file behind.
//
// Threads: check_for_update and do_download block (HTTP) and belong on a background
// thread; the rest are quick file operations for the window thread.
#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "update/app_version.h"  // APP_VERSION, from project(VERSION)

namespace update {

// Paths on the update server (service key "update_server").
inline constexpr const char* VERSION_CHECK_PATH = "/versions.json";
inline constexpr const char* UPDATE_ZIP_PATH = "/downloads/누리곰경매프로그램.zip";
inline constexpr const char* UPDATE_MANUAL_PATH = "/downloads/사용설명서.pdf";
inline constexpr const char* MANUAL_FILE = "사용설명서.pdf";

// Sizes: the smallest real package, the write piece, the manual's floor and the
// largest unpacked package we accept.
inline constexpr std::uint64_t MIN_PACKAGE_BYTES = 31457280;
inline constexpr std::size_t DOWNLOAD_PIECE_BYTES = 262144;
inline constexpr std::uint64_t MIN_MANUAL_BYTES = 10240;
inline constexpr std::uint64_t MAX_UNPACKED_BYTES = std::uint64_t{2} * 1024 * 1024 * 1024;

// The support folder and its two marker files, which mark a complete build: the
// program's main runtime library (Qt Core) and the base archive of the support files
// (the data files as shipped), both written by scripts/package.
inline constexpr const char* SUPPORT_FOLDER = "_internal";
inline constexpr const char* WINDOWS_RUNTIME_MARKER = "Qt6Core.dll";
inline constexpr const char* POSIX_RUNTIME_MARKER = "lib/libQt6Core.so.6";
#ifdef Q_OS_WIN
inline constexpr const char* RUNTIME_MARKER = WINDOWS_RUNTIME_MARKER;
#else
inline constexpr const char* RUNTIME_MARKER = POSIX_RUNTIME_MARKER;
#endif
inline constexpr const char* BASE_ARCHIVE_MARKER = "base_support.zip";

// The packaged form is an executable whose folder holds `_internal` with both marker
// files; anything else (the build folder) is a development run, which cannot update
// itself.
bool is_packaged_run(const QString& app_dir);

// A folder installed by the system's package manager (the .deb) holds the marker
// _internal/system_package: the package manager brings its new versions, so the check
// only tells the user about them (system_package_text) and downloads nothing.
inline constexpr const char* SYSTEM_PACKAGE_MARKER = "system_package";
bool is_system_package(const QString& app_dir);
QString system_package_text(const QString& latest, const QString& current,
                            const QString& change_text);

// The work files of one update, all in the program folder.
struct UpdatePaths {
    QString exe_path;       // the running executable, absolute
    QString app_dir;        // its folder, the program folder
    QString exe_name;       // its file name
    QString zip_path;       // _update_new.zip
    QString extracted_dir;  // _update_extracted
    QString script_path;    // _update_apply.bat (Windows) or _update_apply.sh
    QString manual_path;    // 사용설명서.pdf
    QString old_internal;   // _internal
    QString new_exe;        // _update_extracted/<exe_name>
    QString new_internal;   // _update_extracted/_internal
};
UpdatePaths update_paths(const QString& exe_path);

// A newer version that the signed manifest offers.
struct Offer {
    QString version;
    QString change_text;  // _change_lines of the manifest's map
    std::uint64_t package_size = 0;
    std::string package_sha256;  // lower-case hex
};

// The update server's base address, "" when the setting is not an https:// address.
QString update_server_base();
// The maker's public key (raw 32 bytes as base64): the setting or the built-in default.
std::string maker_public_key();
extern const char* const MAKER_PUBLIC_KEY;

// Fetches the manifest (5 s) and returns the offer when it is signed, well formed and
// newer than `current`; nullopt for every failure, which the caller ignores silently.
std::optional<Offer> check_for_update(const QString& current = QString::fromUtf8(APP_VERSION));

// The question "업데이트 안내" shows.
QString question_text(const QString& latest, const QString& current, const QString& change_text);

// Outcome of the download; `error` is the text shown in the failure box.
struct DownloadOutcome {
    bool ok = false;
    QString error;
};
// The whole download's deadline, from the signed size: a base for connecting and
// unpacking plus the time the package takes at the slowest line we still serve, so a
// server that trickles a few bytes now and then cannot keep the progress window open
// for ever (30 MiB: 10 minutes).
inline constexpr int DOWNLOAD_DEADLINE_BASE_S = 120;
inline constexpr std::uint64_t DOWNLOAD_FLOOR_BYTES_PER_S = 65536;
std::chrono::milliseconds download_deadline(std::uint64_t signed_size);

// Streams the package to _update_new.zip (60 s connect and read time-out, the whole
// transfer within `deadline`, by default download_deadline of the signed size), checks
// its count against Content-Length, the floor, the signed size and SHA-256, unpacks it
// into a fresh _update_extracted and deletes the zip. On failure no work file is left.
DownloadOutcome do_download(const UpdatePaths& paths, const Offer& offer,
                            std::uint64_t max_unpacked = MAX_UNPACKED_BYTES,
                            std::chrono::milliseconds deadline = std::chrono::milliseconds(0));
// How far the download has come, on the downloading thread after each piece: the
// package's bytes received so far and their total, the length the server announced or,
// when it announced none (or an encoded body), the signed size; 0 when neither is known.
using DownloadProgress = std::function<void(std::uint64_t received, std::uint64_t total)>;
// The same download, reporting its progress.
DownloadOutcome do_download(const UpdatePaths& paths, const Offer& offer,
                            const DownloadProgress& progress);

// The unpacked package holds the executable under the running one's name and
// `_internal` with both marker files.
bool package_complete(const UpdatePaths& paths);

// Removes _update_new.zip and _update_extracted.
void cleanup_download_artifacts(const UpdatePaths& paths);

// Refreshes the manual (30 s); every failure, an error status or a body of 10240
// bytes or less keeps the old file.
void update_manual_quietly(const QString& manual_path);

// Writes the replacement script (ASCII; CR LF on Windows) and starts it detached in
// the program folder with the five paths as arguments. False when either fails.
bool write_replacement_script(const UpdatePaths& paths);
bool start_replacement_script(const UpdatePaths& paths);

}  // namespace update
