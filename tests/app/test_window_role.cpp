#include <gtest/gtest.h>

#include "app/dialogs.h"
#include "app/window_role.h"
#include "platform/paths.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/program_folder.h"

using testsupport::ProgramFolder;

TEST(WindowRole, MissingOptionsFileShowsSetupErrorAndEnds) {
    ProgramFolder folder(/*with_data_files=*/false);
    platform::override_program_dir(folder.path());
    testsupport::FakeDialogs fake;
    app::install_dialogs(&fake);
    const int status = app::run_window_role();
    app::install_dialogs(nullptr);
    EXPECT_NE(status, 0);
    ASSERT_EQ(fake.shown.size(), 1u);
    EXPECT_EQ(fake.shown[0].kind, "error");
    EXPECT_EQ(fake.shown[0].title, "초기 설정 필요");
    EXPECT_EQ(fake.shown[0].text, "지역_용도_목록.json 파일이 없습니다.");
}
