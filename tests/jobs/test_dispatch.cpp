#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "jobs/dispatch.h"
#include "jobs/exit_status.h"
#include "platform/debug_log.h"
#include "platform/json_file.h"
#include "platform/paths.h"
#include "tests/support/program_folder.h"

using testsupport::ProgramFolder;

TEST(Dispatch, UnknownWorkerEndsWithFailureAndNoOutput) {
    ProgramFolder folder;
    const QString out = folder.file("out.json");
    const auto r = testsupport::run_program(folder.executable(),
                                            {"--worker", "없는_워커", folder.file("in.json"), out},
                                            folder.environment(), folder.path(), 20000);
    EXPECT_FALSE(r.timed_out);
    EXPECT_NE(r.exit_code, 0);
    EXPECT_FALSE(QFile::exists(out));
    // The worker role prepares the per-user folder too.
    EXPECT_TRUE(QFileInfo(QDir(folder.local_app_data()).filePath("누리곰랩/경매")).isDir());
}

TEST(Dispatch, ArgumentsAreCutToExecutableAndJobArguments) {
    EXPECT_TRUE(jobs::is_worker_role({"/x/nurigom-auction", "--worker", "a", "b"}));
    EXPECT_FALSE(jobs::is_worker_role({"/x/nurigom-auction"}));
    EXPECT_FALSE(jobs::is_worker_role({"/x/nurigom-auction", "worker"}));
    EXPECT_EQ(jobs::run_worker_role({"/x/nurigom-auction", "--worker"}, {}),
              jobs::exit_code(jobs::ExitStatus::UnknownWorker));
}

// The end of a worker's run: its reply in out.json and the end in the debug log, or the
// status that says out.json could not be written, with why in the log.
TEST(Dispatch, AWorkersReplyIsWrittenOrItsEndSaysWhyNot) {
    ProgramFolder folder;
    // The debug log lies in the program folder: this test's own, the build's afterwards.
    struct ProgramDir {
        QString before = platform::program_dir();
        ~ProgramDir() { platform::override_program_dir(before); }
    } restore;
    platform::override_program_dir(folder.path());
    const QString out = folder.file("out.json");
    EXPECT_EQ(jobs::write_worker_reply(out, platform::Json{{"ok", true}, {"total", 3}}, "worker",
                                       QStringLiteral("test worker finished")),
              jobs::ExitStatus::Ok);
    EXPECT_EQ(folder.read_text("out.json"), "{\"ok\":true,\"total\":3}");

    const QString nowhere = folder.file("no/such/folder/out.json");
    EXPECT_EQ(jobs::write_worker_reply(nowhere, platform::Json{{"ok", true}}, "worker",
                                       QStringLiteral("test worker finished")),
              jobs::ExitStatus::OutputUnwritable);
    EXPECT_FALSE(QFile::exists(nowhere));

    QFile log(platform::debug_log_path());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.at(0).endsWith(QStringLiteral("] test worker finished, wrote ") + out))
        << lines.at(0).toStdString();
    EXPECT_TRUE(lines.at(1).contains(QStringLiteral("] cannot write ") + nowhere + ": "))
        << lines.at(1).toStdString();
}
