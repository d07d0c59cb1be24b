#include "platform/debug_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTime>

#include "platform/paths.h"

#ifdef _WIN32
#include <windows.h>

#include <string>
#endif

namespace platform {
namespace {

// Appends the bytes at the end of the file as one write, whichever processes write at once.
void append_whole(const QString& path, const QByteArray& bytes) {
#ifdef _WIN32
    // A handle with append access and no write access: the system puts every write at the
    // end of the file. Write access with a seek to the end (what an append-mode QFile does
    // here) lets another process's line land on the same place and overwrite it. The
    // writers also take turns through a lock on one byte far past any log's end (which no
    // write touches), so that a line goes whole to the end even where the file system
    // finds the end and writes as two steps.
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    HANDLE file = CreateFileW(native.c_str(), FILE_APPEND_DATA | GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    OVERLAPPED turn{};
    turn.OffsetHigh = 0x7FFFFFFF;
    const bool locked = LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &turn) != FALSE;
    DWORD written = 0;
    WriteFile(file, bytes.constData(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    if (locked) UnlockFileEx(file, 0, 1, 0, &turn);
    CloseHandle(file);
#else
    QFile file(path);
    // Unbuffered append: one write() of the whole line on an O_APPEND descriptor.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) return;
    file.write(bytes);
    file.close();
#endif
}

}  // namespace

QString debug_log_path() {
    return program_file(QStringLiteral("_debug.log"));
}

void append_debug_log(const QString& tag, const QString& message) {
    const QString line =
        QStringLiteral("[%1][%2] %3\n")
            .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), tag, message);
    append_whole(debug_log_path(), line.toUtf8());
}

QString pid_tag(const char* writer) {
    return QStringLiteral("%1 pid=%2")
        .arg(QString::fromUtf8(writer))
        .arg(QCoreApplication::applicationPid());
}

void append_process_log(const char* writer, const QString& message) {
    append_debug_log(pid_tag(writer), message);
}

}  // namespace platform
