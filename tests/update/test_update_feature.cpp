// The window's part of the update: the question after the check, the development-run
// notice, the failure boxes, and a prepared update that starts the real script.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QWidget>
#include <algorithm>
#include <optional>

#include "app/dialogs.h"
#include "app/features/update/update_feature_p.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/program_folder.h"
#include "tests/update/update_fixture.h"
#include "update/update_p.h"

namespace u = update;
using testsupport::UpdateSimTest;

namespace {

// Runs the window-side update functions with nobody at the screen. The fixture installs fake_ as
// the program's dialogs, so a question takes its answer from yes_no_answers, and the boxes are
// recorded in shown, in the order they came up. A test puts the files of a program and of an
// update in place with write(), calls the feature's function directly, and then reads both the
// recorded boxes and the files left on disk. The check, the download and the replacement script
// finish later than the call that starts them, so tests wait for a visible result before they
// compare anything.
class UpdateWindow : public UpdateSimTest {
protected:
    void SetUp() override {
        UpdateSimTest::SetUp();
        app::install_dialogs(&fake_);
    }
    void TearDown() override {
        // The fake is taken out before the base class tears down and before fake_ itself is
        // destroyed, so the program never holds a pointer to a dead object.
        app::install_dialogs(nullptr);
        UpdateSimTest::TearDown();
    }
    u::UpdatePaths paths() const { return u::update_paths(path("nurigom-auction")); }
    // Parent folders are made first, so names such as "_internal/lib/libQt6Core.so.6" work on an
    // empty folder. An existing file is overwritten from its start, not appended to.
    void write(const char* name, const QByteArray& bytes, bool executable = false) const {
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        // The owner's execute bit is added to the permissions the file already has. Without it the
        // small shell programs of these tests could not be started.
        if (executable) f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }

    testsupport::FakeDialogs fake_;
    QWidget root_;
};

}  // namespace

TEST_F(UpdateWindow, NewerVersionAsksAndADevelopmentRunCannotUpdate) {
    fake_.yes_no_answers = {true};
    // Stands for the end of the program: the callback would set it if the update went on to close
    // the window.
    bool ended = false;
    app::_check_for_update(&root_, [&] { ended = true; });
    // Both boxes must exist before shown[0] and shown[1] are read; the assertion ends the test if
    // they do not come within 15 seconds.
    ASSERT_TRUE(testsupport::wait_until([&] { return fake_.shown.size() >= 2; }, 15000));
    EXPECT_EQ(fake_.shown[0].kind, "question");
    EXPECT_EQ(fake_.shown[0].title, "업데이트 안내");
    EXPECT_EQ(
        fake_.shown[0].text.toStdString(),
        "새 버전(1.8.0)이 있습니다. (현재 버전: 1.7.3)\n\n[바뀐 내용]\n• v1.8.0: 시뮬레이터의 새 "
        "버전\n\n지금 자동으로 업데이트하시겠습니까?\n(검색조건 등 기존에 등록해두신 설정은 "
        "그대로 유지됩니다)");
    // The test program runs from the build folder: a development run.
    EXPECT_EQ(fake_.shown[1].kind, "info");
    EXPECT_EQ(fake_.shown[1].title, "안내");
    EXPECT_EQ(fake_.shown[1].text.toStdString(),
              "개발 버전(소스 실행)에서는 자동 업데이트를 지원하지 않습니다.\n소스 파일을 직접 "
              "갱신해주세요.");
    // Even after a yes, a development run stops at the notice and does not ask the program to end.
    EXPECT_FALSE(ended);
}

TEST_F(UpdateWindow, NothingShownForAnUnusableManifest) {
    set_scenario({{"update_wrong_signature", true}});
    app::_check_for_update(&root_, {});
    // The check's request reaches the server; no box follows it.
    ASSERT_TRUE(testsupport::wait_until(
        [&] {
            for (const auto& r : sim_->requests())
                if (r["path"] == "/versions.json") return true;
            return false;
        },
        15000));
    // The condition never holds, so this is a plain wait of one second in which a late box could
    // still appear. Its false result is expected and therefore not tested.
    testsupport::wait_until([] { return false; }, 1000);
    EXPECT_TRUE(fake_.shown.empty());
}

TEST_F(UpdateWindow, FailureBoxesRemoveTheWorkFiles) {
    // No file here matches this size or hash. The two failures below come from the ok flag passed
    // in and from what lies in the unpacked folder.
    const u::Offer offer{QStringLiteral("1.8.0"), {}, 1, std::string(64, 'a')};
    write("_update_new.zip", "partial");
    write("_update_extracted/nurigom-auction", "exe", true);
    // With ok false the reason is put in brackets inside the box's text, and both the partial zip
    // and the unpacked folder are removed.
    app::_on_download_done(&root_, paths(), offer, false,
                           QStringLiteral("다운로드가 중간에 끊겼습니다 (10/20바이트)"), {});
    ASSERT_EQ(fake_.shown.size(), 1u);
    EXPECT_EQ(fake_.shown[0].kind, "error");
    EXPECT_EQ(fake_.shown[0].title, "업데이트 실패");
    EXPECT_EQ(fake_.shown[0].text.toStdString(),
              "새 버전을 내려받지 못했습니다.\n(다운로드가 중간에 끊겼습니다 "
              "(10/20바이트))\n\n홈페이지에서 "
              "직접 다운로드해주세요.");
    EXPECT_FALSE(QFileInfo::exists(path("_update_new.zip")));
    EXPECT_FALSE(QFileInfo::exists(path("_update_extracted")));

    // Unpacked, but the executable has another name: incomplete.
    write("_update_extracted/other-name", "exe", true);
    write("_update_extracted/_internal/lib/libQt6Core.so.6", "core");
    write("_update_extracted/_internal/base_support.zip", "base");
    // Here the download counts as successful, so the failure comes from the completeness check
    // that follows it. It must stop before a replacement script is left behind, as the last
    // expectation shows.
    app::_on_download_done(&root_, paths(), offer, true, {}, {});
    ASSERT_EQ(fake_.shown.size(), 2u);
    EXPECT_EQ(fake_.shown[1].text.toStdString(),
              "받은 파일이 불완전해 업데이트를 진행할 수 없습니다(내려받기가 중간에 끊겼을 수 "
              "있습니다).\n잠시 후 다시 시도하거나, 홈페이지에서 직접 다운로드해주세요.");
    EXPECT_FALSE(QFileInfo::exists(path("_update_extracted")));
    EXPECT_FALSE(QFileInfo::exists(path("_update_apply.sh")));
}

TEST(UpdateProgressText, MegabytesWithOneDecimal) {
    // One MB is 1048576 bytes here: 1572864 bytes give 1.5 and 33554432 give 32.0. A total of 0
    // means the size is not known, and then the part after the slash is left out.
    const struct {
        std::uint64_t received, total;
        const char* text;
    } cases[] = {
        {0, 0, "0.0 MB"},
        {1572864, 0, "1.5 MB"},
        {1048576, 33554432, "1.0 / 32.0 MB"},
        {33554432, 33554432, "32.0 / 32.0 MB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::download_progress_text(c.received, c.total), QString::fromUtf8(c.text))
            << c.received << " " << c.total;
}

// The progress window's bar follows the real download from the simulated update server
// and stands at its maximum once the whole package has arrived.
TEST_F(UpdateWindow, TheProgressBarReachesItsEndOnACompleteDownload) {
    const std::optional<u::Offer> offer = u::check_for_update(QStringLiteral("1.7.3"));
    ASSERT_TRUE(offer.has_value());
    // QPointer turns null by itself if the window is deleted.
    QPointer<QDialog> window = app::open_update_progress_window(&root_, offer->version);
    ASSERT_FALSE(window.isNull());
    // The bar and the label are found by object name, so renaming either one in the window breaks
    // this test.
    auto* bar = window->findChild<QProgressBar*>(QStringLiteral("update_progress_bar"));
    auto* counts = window->findChild<QLabel*>(QStringLiteral("update_progress_counts"));
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(counts, nullptr);
    EXPECT_EQ(bar->maximum(), 0);  // running without end until the first bytes arrive

    // Empty until the download reports its end, so it serves both as the result and as the sign to
    // stop waiting.
    std::optional<u::DownloadOutcome> outcome;
    app::_download_in_background(window, paths(), *offer,
                                 [&](const u::DownloadOutcome& o) { outcome = o; });
    std::vector<int> values;
    ASSERT_TRUE(testsupport::wait_until(
        [&] {
            // Each change the polling sees is noted. Steps between two polls may be missed, which
            // does no harm to the order check below.
            if (values.empty() || values.back() != bar->value()) values.push_back(bar->value());
            return outcome.has_value();
        },
        120000));
    ASSERT_TRUE(outcome->ok) << outcome->error.toStdString();
    // The bar counts to 1000, not to the number of bytes; a package of a little over 31 MB also
    // ends at 1000.
    EXPECT_EQ(bar->maximum(), 1000);
    EXPECT_EQ(bar->value(), 1000);
    EXPECT_EQ(counts->text(), QStringLiteral("31.0 / 31.0 MB"));
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    // A successful download keeps its unpacked folder for the script. No script runs here, so the
    // test clears it away.
    u::cleanup_download_artifacts(paths());
    window->close();
}

TEST_F(UpdateWindow, CompleteDownloadRefreshesTheManualAndHandsOverToTheScript) {
    // An installed program whose executable is a small shell program that notes its start.
    write("nurigom-auction", "#!/bin/sh\necho old > started.txt\n", true);
    // Old and new files differ in content, so reading them back shows which version is in place.
    write("_internal/lib/libQt6Core.so.6", "old core");
    write("_internal/base_support.zip", "old base");
    write("사용설명서.pdf", "old");
    write("_update_extracted/nurigom-auction", "#!/bin/sh\necho new > started.txt\n", true);
    write("_update_extracted/_internal/lib/libQt6Core.so.6", "new core");
    write("_update_extracted/_internal/base_support.zip", "new base");
    bool ended = false;
    app::_on_download_done(&root_, paths(), u::Offer{QStringLiteral("1.8.0"), {}, 1, {}}, true, {},
                           [&] { ended = true; });
    ASSERT_EQ(fake_.shown.size(), 1u);
    EXPECT_EQ(fake_.shown[0].title, "업데이트 준비 완료");
    EXPECT_EQ(
        fake_.shown[0].text.toStdString(),
        "새 버전(1.8.0) 다운로드를 완료했습니다.\n확인을 누르면 프로그램이 종료되고, 잠시 후 새 "
        "버전이 자동으로 다시 실행됩니다.");
    // Read without waiting: the server's 20000 bytes have replaced the 3 bytes of "old" by the
    // time _on_download_done returns.
    EXPECT_EQ(QFileInfo(path("사용설명서.pdf")).size(), 20000);
    ASSERT_TRUE(testsupport::wait_until([&] { return ended; }, 5000));
    // The script works on after the callback. Waiting for both the start note and the script's own
    // removal makes sure that the swap and its clean-up are over before the files are checked.
    ASSERT_TRUE(testsupport::wait_until(
        [&] {
            return QFileInfo(path("started.txt")).size() > 0 &&
                   !QFileInfo::exists(path("_update_apply.sh"));
        },
        30000));
    QFile started(path("started.txt"));
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    // Each start overwrites started.txt, so its content names the version that was started last.
    EXPECT_EQ(started.readAll(), "new\n");
    QFile core(path("_internal/lib/libQt6Core.so.6"));
    ASSERT_TRUE(core.open(QIODevice::ReadOnly));
    EXPECT_EQ(core.readAll(), "new core");
    EXPECT_FALSE(QFileInfo::exists(path("_internal_bak")));
    EXPECT_FALSE(QFileInfo::exists(path("nurigom-auction.bak")));
    EXPECT_FALSE(QFileInfo::exists(path("_update_extracted")));
}
