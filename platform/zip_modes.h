#pragma once
// The zip archives' conventions every module that reads or writes one shares.
//
// The Unix file types a zip member made on Unix carries in the high 16 bits of its external
// attributes. They are the zip format's values, the same on every system: the Windows
// build reads and writes them too, where <sys/stat.h> has no symbolic links.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>

namespace platform::zip_mode {

inline constexpr std::uint32_t TYPE_MASK = 0170000;
inline constexpr std::uint32_t REGULAR = 0100000;
inline constexpr std::uint32_t FOLDER = 0040000;
inline constexpr std::uint32_t LINK = 0120000;
inline constexpr std::uint32_t CHARACTER_DEVICE = 0020000;
// The owner's execute permission among the low bits.
inline constexpr std::uint32_t OWNER_EXECUTE = 0100;

// The file type of a member from its external attributes (0 when none is recorded).
inline constexpr std::uint32_t type_of(std::uint32_t external_attributes) {
    return (external_attributes >> 16) & TYPE_MASK;
}

}  // namespace platform::zip_mode

namespace platform {

// The name of an archive file as libzip's zip_open takes it: UTF-8 on Windows, where
// libzip opens the file through the wide API (the system's code page would lose Hangul
// folder and file names), the file system's bytes elsewhere.
inline QByteArray zip_file_name(const QString& path) {
#ifdef _WIN32
    return path.toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

}  // namespace platform
