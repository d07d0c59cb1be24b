/*
 * Settles the program folder and the password file's path, keeps both in globals and derives the
 * other folders from the first. prepare_user_data creates the private folders, copies a legacy
 * password file where needed and publishes its choice; auth_path runs it on demand while nothing
 * is published. One mutex guards both globals but is never held across the preparation, which
 * itself asks for the program folder. Setting another program folder discards the published path,
 * so the next auth_path prepares again.
 */
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <filesystem>

#ifdef _WIN32
#include <aclapi.h>
#include <sddl.h>
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace platform {
namespace {

// Not recursive: code that holds it must not call program_dir() or anything built on it, or the
// thread would wait for itself.
QMutex g_mutex;
QString g_program_dir;
QString g_auth_path;

QString executable_dir_from_os() {
#ifdef _WIN32
    wchar_t buffer[32768];
    DWORD n = GetModuleFileNameW(nullptr, buffer, 32768);
    return QFileInfo(QString::fromWCharArray(buffer, static_cast<int>(n))).absolutePath();
#else
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Without a readable /proc the working directory stands in for the executable's folder.
    if (ec) return QDir::currentPath();
    return QFileInfo(QString::fromStdString(exe.string())).absolutePath();
#endif
}

QString local_app_data() {
    return qEnvironmentVariable("LOCALAPPDATA");
}

// Temporary files of a write of the password file that never finished (the process was
// killed between QSaveFile's open and its rename): "app_auth.dat." and six characters.
void remove_unfinished_writes(const QString& folder) {
    static const QRegularExpression temporary(QStringLiteral("^app_auth\\.dat\\.[A-Za-z0-9]{6}$"));
    const QDir dir(folder);
    // The wildcard only narrows the listing; the expression decides. "app_auth.dat.bak" is listed
    // but kept, since three characters follow the dot instead of six.
    const QStringList names = dir.entryList({QStringLiteral("app_auth.dat.*")},
                                            QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (temporary.match(name).hasMatch()) QFile::remove(dir.filePath(name));
    }
}

}  // namespace

QString program_dir() {
    QMutexLocker lock(&g_mutex);
    if (g_program_dir.isEmpty()) {
        // applicationDirPath() needs an application object; a call made before one exists asks the
        // system instead, and that first answer stays cached.
        g_program_dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                     : executable_dir_from_os();
    }
    return g_program_dir;
}

void override_program_dir(const QString& dir) {
    QMutexLocker lock(&g_mutex);
    g_program_dir = QDir(dir).absolutePath();
    g_auth_path.clear();
}

QString program_file(const QString& name) {
    return QDir(program_dir()).filePath(name);
}

QString support_file(const QString& name) {
    const QString packaged = QDir(program_file(QStringLiteral("_internal"))).filePath(name);
    // When neither copy exists the result is the path in the program folder, so callers must still
    // expect a missing file.
    return QFileInfo::exists(packaged) ? packaged : program_file(name);
}

QString shared_settings_dir() {
    const QString base = local_app_data();
    return QDir(base.isEmpty() ? program_dir() : base).filePath(QStringLiteral("누리곰랩"));
}

QString user_data_dir() {
    return QDir(shared_settings_dir()).filePath(QStringLiteral("경매"));
}

bool make_private_folder(const QString& path) {
    if (!QDir().mkpath(path)) return false;
    const QString folder = QDir(path).absolutePath();
    if (folder == QDir(program_dir()).absolutePath()) return true;
#ifdef _WIN32
    PSECURITY_DESCRIPTOR sd = nullptr;
    // A protected list (nothing inherited from above): full access for the owner, passed on
    // to the files and folders inside.
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;OICI;FA;;;OW)",
                                                             SDDL_REVISION_1, &sd, nullptr)) {
        BOOL present = FALSE;
        BOOL defaulted = FALSE;
        PACL dacl = nullptr;
        GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted);
        // A named, writable string, because SetNamedSecurityInfoW takes a non-const pointer.
        std::wstring native = QDir::toNativeSeparators(folder).toStdWString();
        SetNamedSecurityInfoW(native.data(), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, dacl, nullptr);
        // dacl points into sd, so the descriptor may be freed only after the list has been
        // applied.
        LocalFree(sd);
    }
#else
    // A folder of another owner keeps its mode (chmod fails there); ours becomes 0700.
    ::chmod(QFile::encodeName(folder).constData(), S_IRWXU);
#endif
    // True says that the folder exists; the outcome of changing its rights is not reported.
    return true;
}

void prepare_user_data() {
    const QString folder = user_data_dir();
    const QString target = QDir(folder).filePath(QStringLiteral("app_auth.dat"));
    const QString legacy = program_file(QStringLiteral("app_auth.dat"));
    QString chosen = target;
    namespace fs = std::filesystem;
    try {
        // toStdString() yields UTF-8, and u8path reads it as such; a plain path constructor on
        // Windows would read the bytes in the local code page and garble the Korean folder names.
        const fs::path folder_path = fs::u8path(folder.toStdString());
        // Creates the folder by the throwing call, so that a failure reaches the catch below;
        // make_private_folder would only return false.
        fs::create_directories(folder_path);
        make_private_folder(shared_settings_dir());
        make_private_folder(folder);
        const fs::path legacy_path = fs::u8path(legacy.toStdString());
        const fs::path target_path = fs::u8path(target.toStdString());
        // An existing per-user file always wins and is never overwritten; the legacy file stays
        // where it is.
        if (fs::exists(legacy_path) && !fs::exists(target_path)) {
            fs::copy_file(legacy_path, target_path);
            // The copy is readable by its owner only, as every new password file.
            fs::permissions(target_path, fs::perms::owner_read | fs::perms::owner_write,
                            fs::perm_options::replace);
            // Keep the time stamps of the legacy file, as a copy with metadata does.
            const QFileInfo info(legacy);
            // setFileTime needs an open file, and ReadWrite opens it without truncating the fresh
            // copy.
            QFile copy(target);
            if (copy.open(QIODevice::ReadWrite)) {
                copy.setFileTime(info.lastRead(), QFileDevice::FileAccessTime);
                copy.setFileTime(info.lastModified(), QFileDevice::FileModificationTime);
            }
        }
    } catch (const fs::filesystem_error&) {
        chosen = legacy;
    }
    remove_unfinished_writes(QFileInfo(chosen).absolutePath());
    // Locked only now, because the path helpers above take the same mutex through program_dir().
    QMutexLocker lock(&g_mutex);
    g_auth_path = chosen;
}

QString auth_path() {
    {
        QMutexLocker lock(&g_mutex);
        if (!g_auth_path.isEmpty()) return g_auth_path;
    }
    prepare_user_data();
    QMutexLocker lock(&g_mutex);
    return g_auth_path;
}

}  // namespace platform
