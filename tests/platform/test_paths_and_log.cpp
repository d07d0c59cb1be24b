/*
 * Checks where the program keeps its per-user data, what it copies and cleans up at the start, how
 * its debug log stands up to several writers, and how a settings file overrides service addresses.
 * A shared fixture points the program folder at a temporary directory and restores LOCALAPPDATA
 * afterwards. The folder tests first set or unset that variable and lay out files, then call
 * prepare_user_data, and only then look at the resulting paths and files. The order matters, since
 * that call acts on what it finds at that moment.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "platform/debug_log.h"
#include "platform/json_file.h"
#include "platform/paths.h"
#include "platform/service_addresses.h"
#include "tests/support/program_folder.h"

namespace {

// Googletest builds a new fixture object for each test, so both temporary folders start empty and
// no file carries over from one test to the next.
class ProgramDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::override_program_dir(program_.path());
        saved_local_ = qgetenv("LOCALAPPDATA");
        // qgetenv gives an empty array for an unset variable as well as for an empty one. This
        // flag keeps the two apart, so TearDown can unset the variable again and not leave it set
        // to nothing.
        had_local_ = qEnvironmentVariableIsSet("LOCALAPPDATA");
    }
    // The environment is shared by the whole test process, so a changed LOCALAPPDATA would
    // otherwise reach later tests and point at a deleted folder.
    void TearDown() override {
        if (had_local_)
            qputenv("LOCALAPPDATA", saved_local_);
        else
            qunsetenv("LOCALAPPDATA");
    }
    QTemporaryDir program_;
    // SetUp does not put this folder into LOCALAPPDATA; a test that wants it there has to do so
    // itself.
    QTemporaryDir local_;
    QByteArray saved_local_;
    bool had_local_ = false;
};

}  // namespace

TEST_F(ProgramDirTest, UserFolderUnderLocalAppDataAndLegacyCopyKeepsTimes) {
    qputenv("LOCALAPPDATA", local_.path().toUtf8());
    const QString legacy = QDir(program_.path()).filePath("app_auth.dat");
    {
        // The inner scope closes the file before its time is set below. A write flushed later
        // would move the modification time back to now.
        QFile f(legacy);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("0123456789abcdef0123456789abcdef:" + QByteArray(64, 'a'));
    }
    // Forty days back, far enough that the time of a fresh copy cannot be mistaken for the
    // preserved one.
    const QDateTime old_time = QDateTime::currentDateTime().addDays(-40);
    {
        QFile f(legacy);
        // setFileTime needs an open file, and WriteOnly alone would truncate it. ReadWrite keeps
        // the content.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old_time, QFileDevice::FileModificationTime));
    }

    platform::prepare_user_data();
    const QString expected_dir = QDir(local_.path()).filePath("누리곰랩/경매");
    EXPECT_EQ(platform::user_data_dir(), expected_dir);
    // The shared settings sit one level above the user folder, so this is the parent of the path
    // checked before.
    EXPECT_EQ(platform::shared_settings_dir(), QDir(local_.path()).filePath("누리곰랩"));
    EXPECT_EQ(platform::auth_path(), QDir(expected_dir).filePath("app_auth.dat"));
    QFile copy(platform::auth_path());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_TRUE(copy.readAll().startsWith("0123456789abcdef"));
    // Compared in whole seconds, because file systems differ in how finely they store times.
    EXPECT_EQ(QFileInfo(platform::auth_path()).lastModified().toSecsSinceEpoch(),
              old_time.toSecsSinceEpoch());
    EXPECT_TRUE(QFile::exists(legacy)) << "the legacy copy stays";
#ifndef _WIN32
    // The legacy file was written with the system's default mode; the copy is the owner's.
    EXPECT_EQ(QFileInfo(platform::auth_path()).permissions() &
                  (QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup |
                   QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
              QFileDevice::ReadUser | QFileDevice::WriteUser);
    EXPECT_TRUE(QFileInfo(legacy).permissions() & QFileDevice::ReadOther)
        << "the legacy file itself is left as it is";
#endif

    // A per-user file that exists already is never overwritten by the legacy one.
    {
        QFile f(platform::auth_path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("newer:content");
    }
    // Stands for the next program start. The legacy file still exists, so keeping the newer
    // content is a decision of the call and not the lack of a source.
    platform::prepare_user_data();
    QFile again(platform::auth_path());
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray("newer:content"));
}

TEST_F(ProgramDirTest, TemporariesOfAnUnfinishedPasswordWriteAreRemovedAtTheStart) {
    qputenv("LOCALAPPDATA", local_.path().toUtf8());
    const QDir folder(QDir(local_.path()).filePath("누리곰랩/경매"));
    // The folder has to exist beforehand, so that the leftovers are already in place when
    // prepare_user_data runs.
    ASSERT_TRUE(QDir().mkpath(folder.path()));
    struct Case {
        const char* name;
        bool removed;
    };
    // A name is removed if it is the password file's name, a dot and exactly six letters or
    // digits. "bak" is too short, "A-3xQ9" has six characters but one is a dash, ".old" adds a
    // further part, and "other.dat" is another file.
    const Case cases[] = {
        {"app_auth.dat", false},        // the password file itself
        {"app_auth.dat.Ab3xQ9", true},  // QSaveFile's temporary name
        {"app_auth.dat.000000", true},
        {"app_auth.dat.bak", false},  // not its naming
        {"app_auth.dat.Ab3xQ9.old", false},
        {"app_auth.dat.A-3xQ9", false},
        {"other.dat.Ab3xQ9", false},
    };
    for (const Case& c : cases) {
        QFile f(folder.filePath(QString::fromLatin1(c.name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << c.name;
        f.write("salt:hash");
    }
    // Beside the program folder's legacy file nothing is touched: that is not the folder
    // of the password file in this run.
    const QString program_temporary = QDir(program_.path()).filePath("app_auth.dat.Zz9Zz9");
    {
        QFile f(program_temporary);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    platform::prepare_user_data();
    // Checked in a second loop because one call has to sort out all the names while they lie side
    // by side.
    for (const Case& c : cases)
        EXPECT_EQ(!QFile::exists(folder.filePath(QString::fromLatin1(c.name))), c.removed)
            << c.name;
    EXPECT_TRUE(QFile::exists(program_temporary));
}

TEST_F(ProgramDirTest, WithoutLocalAppDataTheProgramFolderHoldsTheUserFolder) {
    qunsetenv("LOCALAPPDATA");
    platform::prepare_user_data();
    // The same two folder levels are used as under LOCALAPPDATA; only the root changes.
    EXPECT_EQ(platform::user_data_dir(), QDir(program_.path()).filePath("누리곰랩/경매"));
    EXPECT_TRUE(QFileInfo(platform::user_data_dir()).isDir());
    EXPECT_EQ(platform::shared_settings_dir(), QDir(program_.path()).filePath("누리곰랩"));
}

TEST_F(ProgramDirTest, FolderThatCannotBeMadeFallsBackToTheProgramFolder) {
    // LOCALAPPDATA names a file, so the folder beneath it cannot be created.
    const QString blocker = QDir(local_.path()).filePath("file");
    // Opening for writing creates the file. A path beneath a plain file cannot be made even by
    // root, so this failure does not depend on permissions.
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    qputenv("LOCALAPPDATA", blocker.toUtf8());
    platform::prepare_user_data();
    // Here the file lies directly in the program folder, without the subfolders used when
    // LOCALAPPDATA is merely unset.
    EXPECT_EQ(platform::auth_path(), QDir(program_.path()).filePath("app_auth.dat"));
}

TEST_F(ProgramDirTest, DebugLogLinesFromSeveralProcessesNeverTear) {
    // Written before any child starts, so it must still be the first line when the log is read at
    // the end.
    platform::append_debug_log("gui", "첫 줄 first");
    // Several writers at once: child processes appending through the program's own log
    // writer, plus this process.
    QList<QProcess*> writers;
    const QString log = platform::debug_log_path();
    for (int w = 0; w < 4; ++w) {
        auto* p = new QProcess;
        // The program folder set by the fixture holds for this process only, so it is passed to
        // the child as an argument, followed by the tag, the number of lines and the text.
        p->start(testsupport::built_executable("nurigom_log_writer"),
                 {program_.path(), QString("w%1").arg(w), "200", QString(300, 'x')});
        writers << p;
    }
    // Runs while the children are writing, so this process competes with them for the same file.
    // Waiting for them first would take that overlap away.
    for (int i = 0; i < 200; ++i)
        platform::append_debug_log(platform::pid_tag("core"), QString(300, 'y'));
    for (auto* p : writers) {
        EXPECT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
        delete p;
    }
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    // One first line, 4 * 200 from the children and 200 from this process make 1001. A lost line,
    // or two run together, changes the count.
    ASSERT_EQ(lines.size(), 1 + 4 * 200 + 200);
    // The repeat counts are exact and the pattern is anchored at both ends, so a line with 299
    // characters, or one with a piece of another line inside it, does not match.
    const QRegularExpression shape(
        R"(^\[\d\d:\d\d:\d\d\]\[(gui|w\d|core pid=\d+)\] (첫 줄 first|x{300}|y{300})$)");
    for (const QString& line : lines)
        ASSERT_TRUE(shape.match(line).hasMatch()) << line.toStdString();
    EXPECT_TRUE(lines.first().contains("[gui] 첫 줄 first"));
}

TEST_F(ProgramDirTest, ServiceAddressesDefaultToRealServicesAndFollowTheFile) {
    // The defaults are asked for before the file exists. The calls after the write must see its
    // values, so an answer cached from here would fail the test.
    EXPECT_EQ(platform::service_base("court_auction"), "https://www.courtauction.go.kr");
    EXPECT_EQ(platform::service_host("court_auction"), "www.courtauction.go.kr");
    EXPECT_EQ(platform::chrome_path_setting(), "");
    platform::write_json_file(
        QDir(program_.path()).filePath("서비스_주소.json"),
        platform::Json{{"court_auction", "http://127.0.0.1:18080/"}, {"chrome", "/opt/x/chrome"}},
        platform::JsonStyle::Settings);
    // The slash at the end of the configured address is dropped. The path added below brings its
    // own, and the joined address has just one.
    EXPECT_EQ(platform::service_base("court_auction"), "http://127.0.0.1:18080");
    // The host keeps the port when the address names one.
    EXPECT_EQ(platform::service_host("court_auction"), "127.0.0.1:18080");
    EXPECT_EQ(platform::service_url("court_auction", "/pgj/index.on"),
              "http://127.0.0.1:18080/pgj/index.on");
    EXPECT_EQ(platform::service_base("land_use"), "https://www.eum.go.kr")
        << "missing keys keep the default";
    EXPECT_EQ(platform::chrome_path_setting(), "/opt/x/chrome");
}
