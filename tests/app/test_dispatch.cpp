/*
 * Exercises the program's start-up choice between the worker role and the window role. One test
 * runs the real executable as a child process, one calls the role functions directly with made-up
 * argument lists, and one runs the window role in-process with its dialogs replaced by a recording
 * fake.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "app/dialogs.h"
#include "app/dispatch.h"
#include "app/window_role.h"
#include "platform/paths.h"
#include "tests/support/fake_dialogs.h"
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
    EXPECT_TRUE(app::is_worker_role({"/x/nurigom-auction", "--worker", "a", "b"}));
    EXPECT_FALSE(app::is_worker_role({"/x/nurigom-auction"}));
    EXPECT_FALSE(app::is_worker_role({"/x/nurigom-auction", "worker"}));
    // The flag without a worker name still counts as a failed run.
    EXPECT_NE(app::run_worker_role({"/x/nurigom-auction", "--worker"}), 0);
}

TEST(WindowRole, MissingOptionsFileShowsSetupErrorAndEnds) {
    ProgramFolder folder(/*with_data_files=*/false);
    platform::override_program_dir(folder.path());
    testsupport::FakeDialogs fake;
    app::install_dialogs(&fake);
    const int status = app::run_window_role();
    // The fake is uninstalled before the checks, because a failing ASSERT returns at once and
    // would leave the pointer to this local object installed.
    app::install_dialogs(nullptr);
    EXPECT_NE(status, 0);
    ASSERT_EQ(fake.shown.size(), 1u);
    EXPECT_EQ(fake.shown[0].kind, "error");
    EXPECT_EQ(fake.shown[0].title, "초기 설정 필요");
    EXPECT_EQ(fake.shown[0].text, "지역_용도_목록.json 파일이 없습니다.");
}
