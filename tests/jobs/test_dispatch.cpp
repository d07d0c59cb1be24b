#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "jobs/dispatch.h"
#include "jobs/exit_status.h"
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
