// Where the program looks and writes on Windows: Chrome where its installer puts it (for
// the user under LOCALAPPDATA, for the machine under Program Files or Program Files
// (x86)), the per-user folders under the system's LOCALAPPDATA, and the access list that
// makes a private folder its owner's alone.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/browser/browser.h"
#include "platform/paths.h"
#include "tests/support/wine.h"

#include <windows.h>
// after windows.h, which they need
#include <aclapi.h>
#include <sddl.h>

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const QString& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name, value.toUtf8());
    }
    ~ScopedVariable() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

TEST(WindowsChrome, FoundWhereItsInstallerPutsIt) {
    struct Case {
        const char* installed_in;  // the variable whose folder holds chrome.exe
        int tried;                 // places looked at up to it
    };
    for (const Case& c :
         {Case{"LOCALAPPDATA", 1}, Case{"PROGRAMFILES", 2}, Case{"PROGRAMFILES(X86)", 3}}) {
        QTemporaryDir program_folder, local, program_files, program_files_x86;
        platform::override_program_dir(program_folder.path());
        const ScopedVariable a("LOCALAPPDATA", local.path());
        const ScopedVariable b("PROGRAMFILES", program_files.path());
        const ScopedVariable d("PROGRAMFILES(X86)", program_files_x86.path());
        const QString base = qEnvironmentVariable(c.installed_in);
        const QString chrome = QDir(base).filePath("Google/Chrome/Application/chrome.exe");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(chrome).absolutePath()));
        {
            QFile f(chrome);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("MZ");
        }
        const browser::ChromeSearch found = browser::find_chrome();
        EXPECT_EQ(found.path, chrome) << c.installed_in;
        ASSERT_EQ(found.tried.size(), c.tried) << c.installed_in;
        EXPECT_EQ(found.tried.last(), QDir::toNativeSeparators(chrome)) << c.installed_in;
    }
}

TEST(WindowsChrome, NoneInstalledNamesEveryPlaceLookedAt) {
    QTemporaryDir program_folder, local, program_files, program_files_x86;
    platform::override_program_dir(program_folder.path());
    const ScopedVariable a("LOCALAPPDATA", local.path());
    const ScopedVariable b("PROGRAMFILES", program_files.path());
    const ScopedVariable d("PROGRAMFILES(X86)", program_files_x86.path());
    const browser::ChromeSearch found = browser::find_chrome();
    EXPECT_TRUE(found.path.isEmpty());
    const QString tail = QStringLiteral("\\Google\\Chrome\\Application\\chrome.exe");
    EXPECT_EQ(found.tried,
              (QStringList{QDir::toNativeSeparators(local.path()) + tail,
                           QDir::toNativeSeparators(program_files.path()) + tail,
                           QDir::toNativeSeparators(program_files_x86.path()) + tail}));
}

// The system's own LOCALAPPDATA (the user's AppData\Local) holds both folders.
TEST(WindowsFolders, ThePerUserFoldersLieUnderTheUsersLocalAppData) {
    ASSERT_FALSE(qEnvironmentVariable("LOCALAPPDATA").isEmpty());
    const QString shared = QDir::fromNativeSeparators(platform::shared_settings_dir());
    const QString user = QDir::fromNativeSeparators(platform::user_data_dir());
    EXPECT_TRUE(shared.endsWith(QStringLiteral("/AppData/Local/누리곰랩"))) << shared.toStdString();
    EXPECT_TRUE(user.endsWith(QStringLiteral("/AppData/Local/누리곰랩/경매")))
        << user.toStdString();
}

// A private folder carries a protected access list of one entry: full access for its
// owner, inherited by what is made inside.
TEST(WindowsFolders, APrivateFolderIsItsOwnersAlone) {
    NURIGOM_SKIP_UNDER_WINE(testsupport::WINE_KEEPS_NO_ACCESS_LIST);
    QTemporaryDir program_folder, local;
    platform::override_program_dir(program_folder.path());
    const QString folder = QDir(local.path()).filePath(QStringLiteral("누리곰랩/경매"));
    ASSERT_TRUE(platform::make_private_folder(folder));
    const std::wstring native = QDir::toNativeSeparators(folder).toStdWString();
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoW(native.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, nullptr, nullptr, &sd),
              static_cast<DWORD>(ERROR_SUCCESS));
    LPWSTR text = nullptr;
    ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(
        sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr));
    const QString dacl = QString::fromWCharArray(text);
    LocalFree(text);
    LocalFree(sd);
    EXPECT_EQ(dacl, QStringLiteral("D:P(A;OICI;FA;;;OW)"));
}

}  // namespace
