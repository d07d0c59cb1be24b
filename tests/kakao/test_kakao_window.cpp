// The Kakao link from the main window: the menu entry, the real link worker (the
// executable in its worker role), the simulated Kakao over real HTTP, and a real HTTP
// client playing the browser that the window opens through the Dialogs seam.
#include <QAction>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>

#include "app/busy_indicator.h"
#include "app/features/kakao/kakao_feature.h"
#include "app/features/kakao/kakao_feature_p.h"
#include "platform/process_tree.h"
#include "tests/app/sim_window_fixture.h"
#include "tests/kakao/kakao_link_fixture.h"
#include "tests/support/wine.h"

namespace {

using namespace windowtest;
using testsupport::wait_until;

constexpr int LINK_WAIT_MS = 60000;

class KakaoWindow : public SimWindowTest {
protected:
    void SetUp() override {
        SimWindowTest::SetUp();
        port_ = kakaotest::free_port();
        ASSERT_GT(port_, 0);
        qputenv(kakao::CALLBACK_PORT_ENV, QByteArray::number(port_));
    }
    void TearDown() override {
        SimWindowTest::TearDown();
        qunsetenv(kakao::CALLBACK_PORT_ENV);
    }

    QString settings_file() const {
        return QDir(folder_->local_app_data())
            .filePath(QStringLiteral("누리곰랩/카카오_설정.json"));
    }
    void write_settings(const Json& cfg) const {
        QDir().mkpath(QFileInfo(settings_file()).absolutePath());
        platform::write_json_file(settings_file(), cfg, platform::JsonStyle::Settings);
    }
    Json settings() const { return platform::read_json_object(settings_file()); }

    app::KakaoSetup* setup() const { return app_->findChild<app::KakaoSetup*>(); }
    // Chooses "설정" → "카카오톡 알림 연동".
    void choose_menu_entry() {
        QAction* entry = nullptr;
        for (QAction* a : app_->findChildren<QAction*>())
            if (a->text() == QStringLiteral("카카오톡 알림 연동")) entry = a;
        ASSERT_NE(entry, nullptr);
        entry->trigger();
        if (setup() && setup()->job()) note_process(setup()->job()->pid());
    }
    // Waits until the window opened an address, and plays the browser on it.
    kakaotest::BrowserVisit play_browser() {
        EXPECT_TRUE(wait_until([&] { return !fake_.opened_urls.empty(); }, LINK_WAIT_MS));
        if (fake_.opened_urls.empty()) return {};
        return kakaotest::browse(fake_.opened_urls.front().toStdString());
    }
    bool wait_for_end(app::KakaoSetup* s) {
        return wait_until([&] { return s->job() == nullptr; }, LINK_WAIT_MS);
    }

    int port_ = 0;
};

const std::string ANNOUNCE =
    "info|카카오 로그인|잠시 후 브라우저 창이 열립니다.\n카카오 계정으로 로그인하고 '동의하기'를 "
    "눌러주세요.";

TEST_F(KakaoWindow, TheMenuEntryLinksTheAccountThroughTheWorker) {
    write_settings(Json{{"rest_api_key", kakaotest::REST_KEY}});
    open_main();
    choose_menu_entry();
    ASSERT_NE(setup()->job(), nullptr);
    const kakaotest::BrowserVisit visit = play_browser();
    EXPECT_EQ(visit.callback_status, 200);
    ASSERT_TRUE(wait_for_end(setup()));
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           ANNOUNCE, "info|완료|카카오톡 알림 연동이 완료되었습니다."}));
    EXPECT_EQ(fake_.opened_urls.size(), 1u);
    EXPECT_TRUE(fake_.opened_urls.front().startsWith(sim_->base_url() +
                                                     QStringLiteral("/oauth/authorize?")));
    EXPECT_FALSE(settings().value("refresh_token", "").empty());
    EXPECT_FALSE(settings().value("access_token", "").empty());
}

TEST(KakaoWaitText, MinutesAndTwoDigitSeconds) {
    const std::vector<std::pair<int, const char*>> cases = {
        {185, "카카오 로그인을 기다리는 중... 남은 시간 3:05"},
        {170, "카카오 로그인을 기다리는 중... 남은 시간 2:50"},
        {60, "카카오 로그인을 기다리는 중... 남은 시간 1:00"},
        {59, "카카오 로그인을 기다리는 중... 남은 시간 0:59"},
        {0, "카카오 로그인을 기다리는 중... 남은 시간 0:00"},
        {-4, "카카오 로그인을 기다리는 중... 남은 시간 0:00"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(app::kakao_wait_text(seconds), QString::fromUtf8(text)) << seconds;
}

// While the worker waits for the login a window shows the time left of its wait; "취소"
// there ends the worker and every process under it, says so, and leaves the settings
// file byte for byte as it was.
TEST_F(KakaoWindow, TheWaitShowsTheTimeLeftAndCancelEndsTheWorker) {
    write_settings(Json{{"rest_api_key", kakaotest::REST_KEY}, {"refresh_token", "old"}});
    const auto raw_settings = [&] {
        QFile f(settings_file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    const QByteArray before = raw_settings();
    open_main();
    fake_.yes_no_answers = {true};
    choose_menu_entry();
    ASSERT_NE(setup()->job(), nullptr);
    app::BusyWindow* wait = setup()->wait_window();
    ASSERT_NE(wait, nullptr);
    EXPECT_TRUE(wait->isVisible());
    EXPECT_EQ(wait->windowTitle(), QStringLiteral("카카오톡 알림 연동"));
    // The worker's own wait, 170 s, at the start.
    EXPECT_EQ(wait->indicator()->step(),
              QStringLiteral("카카오 로그인을 기다리는 중... 남은 시간 2:50"));
    // The worker is waiting: it has left the authorize address, which the window opened.
    ASSERT_TRUE(wait_until([&] { return !fake_.opened_urls.empty(); }, LINK_WAIT_MS));
    const qint64 pid = setup()->job()->pid();
    std::vector<qint64> tree{pid};
    for (qint64 child : platform::descendant_pids(pid)) tree.push_back(child);
    // The countdown goes on while it waits.
    ASSERT_TRUE(wait_until(
        [&] {
            return wait->indicator()->step() !=
                   QStringLiteral("카카오 로그인을 기다리는 중... 남은 시간 2:50");
        },
        LINK_WAIT_MS));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^카카오 로그인을 기다리는 중\\.\\.\\. 남은 "
                                                  "시간 2:[0-4][0-9]$"))
                    .match(wait->indicator()->step())
                    .hasMatch())
        << wait->indicator()->step().toStdString();

    QTest::mouseClick(wait->indicator()->cancel_button(), Qt::LeftButton);
    EXPECT_EQ(setup()->job(), nullptr);
    EXPECT_EQ(setup()->wait_window(), nullptr);
    for (qint64 p : tree)
        EXPECT_TRUE(wait_until([&] { return !platform::process_alive(p); }, 10000)) << p;
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           "question|확인|이미 카카오톡 알림이 연동되어 있습니다. 다시 연동할까요?",
                           ANNOUNCE,
                           "info|취소|카카오톡 알림 연동을 취소했습니다.\n저장된 연동 정보는 "
                           "바뀌지 않았습니다."}));
    EXPECT_EQ(raw_settings(), before);
    EXPECT_TRUE(wait_until([&] { return app_->findChild<app::BusyWindow*>() == nullptr; }, 10000));
}

TEST_F(KakaoWindow, ARefusedConsentShowsTheWorkersMessage) {
    write_settings(Json{{"rest_api_key", kakaotest::REST_KEY}});
    sim_->set_scenario({{"kakao_consent", "deny"}});
    open_main();
    choose_menu_entry();
    play_browser();
    ASSERT_TRUE(wait_for_end(setup()));
    EXPECT_EQ(boxes(),
              (std::vector<std::string>{
                  ANNOUNCE,
                  "error|실패|카카오 로그인에서 연동이 승인되지 않았습니다. 다시 연동하려면 "
                  "카카오 로그인 화면에서 동의해주세요."}));
    // Kakao's own answer only behind "자세히".
    EXPECT_EQ(fake_.shown.back().details, "카카오 인증 실패: access_denied");
    EXPECT_FALSE(settings().contains("refresh_token"));
}

// A callback port another program holds ends the worker's link at once with its message,
// which the window shows (the worker used to end without output: the general failure).
TEST_F(KakaoWindow, ATakenCallbackPortShowsItsMessage) {
    write_settings(Json{{"rest_api_key", kakaotest::REST_KEY}});
    QTcpServer taken;  // the callback port is taken by another program
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, static_cast<quint16>(port_)));
    open_main();
    choose_menu_entry();
    ASSERT_TRUE(wait_for_end(setup()));
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           ANNOUNCE, QStringLiteral("error|실패|다른 프로그램이 연동 포트(%1)를 "
                                                    "쓰고 있습니다")
                                         .arg(port_)
                                         .toStdString()}));
    EXPECT_TRUE(fake_.opened_urls.empty());
}

// A worker that ends without writing its output (here a program that only exits 0)
// gets the general failure; the window waits for the job's end, not for a time.
TEST_F(KakaoWindow, AWorkerWithoutOutputShowsTheGeneralFailure) {
    write_settings(Json{{"rest_api_key", kakaotest::REST_KEY}});
    folder_->write_text(QStringLiteral("exits-quietly"), "#!/bin/sh\nexit 0\n");
    const QString quiet = folder_->file(QStringLiteral("exits-quietly"));
    QFile::setPermissions(quiet,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    jobs::set_worker_executable(quiet);
    open_main();
    choose_menu_entry();
    ASSERT_TRUE(wait_for_end(setup()));
    EXPECT_EQ(boxes(),
              (std::vector<std::string>{ANNOUNCE, "error|실패|연동 중 오류가 발생했습니다."}));
    EXPECT_TRUE(fake_.opened_urls.empty());
}

TEST_F(KakaoWindow, WithoutAKeyTheWindowSaysWhoToAsk) {
    open_main();
    choose_menu_entry();
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           "error|설정 필요|카카오_설정.json에 REST API 키가 없습니다.\n"
                           "프로그램을 보내준 사람에게 문의해주세요."}));
    EXPECT_EQ(setup()->job(), nullptr);
}

TEST_F(KakaoWindow, WhenLinkedItAsksFirstAndNoChangesNothing) {
    const Json linked{{"rest_api_key", kakaotest::REST_KEY}, {"refresh_token", "old"}};
    write_settings(linked);
    open_main();
    fake_.yes_no_answers = {false};
    choose_menu_entry();
    EXPECT_EQ(boxes(),
              (std::vector<std::string>{
                  "question|확인|이미 카카오톡 알림이 연동되어 있습니다. 다시 연동할까요?"}));
    EXPECT_EQ(setup()->job(), nullptr);
    EXPECT_EQ(settings(), linked);

    fake_.shown.clear();
    fake_.yes_no_answers = {true};
    choose_menu_entry();
    play_browser();
    ASSERT_TRUE(wait_for_end(setup()));
    ASSERT_EQ(boxes().size(), 3u);
    EXPECT_EQ(boxes()[2], "info|완료|카카오톡 알림 연동이 완료되었습니다.");
    EXPECT_NE(settings().value("refresh_token", ""), "old");
}

TEST_F(KakaoWindow, AWorkerStillWaitingAtTheLimitIsKilled) {
    write_settings(Json{{"rest_api_key", kakaotest::REST_KEY}});
    QWidget window;
    app::KakaoSetup setup_(&window, app::KakaoSetupTiming{100, 100, 2.0});
    setup_.run_kakao_setup();
    ASSERT_NE(setup_.job(), nullptr);
    const qint64 pid = setup_.job()->pid();
    note_process(pid);
    ASSERT_TRUE(wait_for_end(&setup_));
    EXPECT_EQ(boxes(), (std::vector<std::string>{ANNOUNCE,
                                                 "error|실패|로그인 대기 시간이 초과되었습니다."}));
    EXPECT_TRUE(wait_until([&] { return !platform::process_alive(pid); }, 10000));
    // The browser was opened, and nobody answered it.
    EXPECT_EQ(fake_.opened_urls.size(), 1u);
}

}  // namespace

namespace {

// The worker's own ends, without the window: no argument, and the link's messages in
// out.json when it runs alone with a browser played from its authorize-address file.
TEST(KakaoLinkWorker, WithoutItsOutputPathTheWorkerEndsWithMissingArguments) {
    testsupport::ProgramFolder folder;
    const auto r = testsupport::run_program(
        folder.executable(), {QStringLiteral("--worker"), QStringLiteral("카카오_연동_워커")},
        folder.environment(), folder.path(), 20000);
    EXPECT_EQ(r.exit_code, 5);
}

TEST(KakaoLinkWorker, AWorkerRunAloneWritesTheLinksOutcome) {
    testsupport::ProgramFolder folder;
    testsupport::SimProcess sim;
    sim.point(folder);
    const QString settings =
        QDir(folder.local_app_data()).filePath(QStringLiteral("누리곰랩/카카오_설정.json"));
    QDir().mkpath(QFileInfo(settings).absolutePath());
    platform::write_json_file(settings, Json{{"rest_api_key", kakaotest::REST_KEY}},
                              platform::JsonStyle::Settings);
    QProcessEnvironment env = folder.environment();
    env.insert(QString::fromUtf8(kakao::CALLBACK_PORT_ENV),
               QString::number(kakaotest::free_port()));
    const QString out = folder.file(QStringLiteral("out.json"));
    QProcess worker;
    worker.setProcessEnvironment(env);
    worker.setWorkingDirectory(folder.path());
    worker.start(folder.executable(),
                 {QStringLiteral("--worker"), QStringLiteral("카카오_연동_워커"), out});
    ASSERT_TRUE(worker.waitForStarted());
    const QString url_file = folder.file(QStringLiteral("authorize_url.txt"));
    ASSERT_TRUE(wait_until([&] { return QFileInfo::exists(url_file); }, 20000));
    const auto visit =
        kakaotest::browse(folder.read_text(QStringLiteral("authorize_url.txt")).toStdString());
    EXPECT_EQ(visit.callback_status, 200);
    ASSERT_TRUE(worker.waitForFinished(30000));
    EXPECT_EQ(worker.exitCode(), 0);
    EXPECT_EQ(platform::read_json_file(out),
              Json({{"ok", true}, {"msg", "카카오 연동이 완료되었습니다."}}));
    NURIGOM_SKIP_UNDER_WINE(testsupport::WINE_KEEPS_NO_ACCESS_LIST);
    EXPECT_TRUE(testsupport::owner_only(url_file));
}

}  // namespace
