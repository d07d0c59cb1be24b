/*
 * Leads the user through the account link: checks first, then an announcement, then a countdown
 * window beside the client's job. A started link ends through the client's succeeded or failed
 * signal or through cancel_link; each closes the wait window, shows a box and then emits ended.
 * KakaoFeature ties this to a menu action.
 */
#include "app/features/kakao/kakao_feature.h"

#include <QAction>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "app/busy_indicator.h"
#include "app/dialogs.h"
#include "app/features/kakao/kakao_feature_p.h"
#include "kakao/kakao_link.h"
#include "kakao/kakao_link_job.h"
#include "kakao/kakao_settings.h"
#include "kakao/link_client.h"

namespace app {

namespace {

const QString DONE_TEXT = QStringLiteral("카카오톡 알림 연동이 완료되었습니다.");

}  // namespace

// Minutes stand as they are and seconds are padded to two digits: 125 gives 2:05.
QString kakao_wait_text(int seconds_left) {
    const int s = std::max(0, seconds_left);
    return QStringLiteral("카카오 로그인을 기다리는 중... 남은 시간 %1:%2")
        .arg(s / 60)
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

KakaoSetup::KakaoSetup(QWidget* window, KakaoSetupTiming timing)
    : QObject(window),
      window_(window),
      client_(new kakao::LinkClient(timing, this)),
      // The worker gives up on the login first; the job's limit is only its backstop.
      wait_s_(
          std::min(timing.time_limit_s, static_cast<double>(kakao::link_worker::LINK_TIMEOUT_S))) {
    countdown_.setInterval(1000);
    connect(&countdown_, &QTimer::timeout, this, &KakaoSetup::show_time_left);
    connect(client_, &kakao::LinkClient::authorize_url, this,
            [](const QString& url) { dialogs().open_url(url); });
    connect(client_, &kakao::LinkClient::succeeded, this, [this] {
        close_wait_window();
        dialogs().info(window_, QStringLiteral("완료"), DONE_TEXT);
        emit ended();
    });
    connect(client_, &kakao::LinkClient::failed, this,
            [this](const QString& message, const QString& details) {
                close_wait_window();
                dialogs().error_with_details(window_, QStringLiteral("실패"), message, details);
                emit ended();
            });
}

// The link client is a child: its job ends (and takes its worker down) with the window.
KakaoSetup::~KakaoSetup() = default;

BusyWindow* KakaoSetup::wait_window() const {
    return wait_window_;
}

jobs::WorkerJob* KakaoSetup::job() const {
    return client_->job();
}

void KakaoSetup::run_kakao_setup() {
    if (client_->running()) return;
    // Leaving here, or at the question below, emits no ended, since no link was started.
    if (!kakao::is_key_configured()) {
        dialogs().error(window_, QStringLiteral("설정 필요"),
                        QStringLiteral("카카오_설정.json에 REST API 키가 없습니다.\n"
                                       "프로그램을 보내준 사람에게 문의해주세요."));
        return;
    }
    if (kakao::is_authorized() &&
        !dialogs().ask_yes_no(
            window_, QStringLiteral("확인"),
            QStringLiteral("이미 카카오톡 알림이 연동되어 있습니다. 다시 연동할까요?")))
        return;
    dialogs().info(window_, QStringLiteral("카카오 로그인"),
                   QStringLiteral("잠시 후 브라우저 창이 열립니다.\n"
                                  "카카오 계정으로 로그인하고 '동의하기'를 눌러주세요."));

    // The wait is rounded up, so 170 s opens the window at 2:50.
    wait_window_ = new BusyWindow(
        window_,
        {.title = QStringLiteral("카카오톡 알림 연동"),
         .note = QStringLiteral("브라우저에서 카카오 계정으로 로그인하고 '동의하기'를 눌러주세요.\n"
                                "로그인이 끝나면 이 창은 저절로 닫힙니다."),
         .step = kakao_wait_text(static_cast<int>(std::ceil(wait_s_)))});
    wait_window_->setObjectName(QStringLiteral("kakao_wait_window"));
    connect(wait_window_, &BusyWindow::cancel_requested, this, &KakaoSetup::cancel_link);
    since_start_.start();
    countdown_.start();
    wait_window_->show();
    client_->start();
}

void KakaoSetup::show_time_left() {
    if (!wait_window_) return;
    // Reckoned from the elapsed clock and not by counting ticks, so late timer ticks do not add up
    // to an error. After 12.4 s of 170 s, 157.6 s are left, shown as 2:38.
    const double left = wait_s_ - static_cast<double>(since_start_.elapsed()) / 1000.0;
    wait_window_->indicator()->set_step(kakao_wait_text(static_cast<int>(std::ceil(left))));
}

// Also works without an open window. Clearing the pointer makes wait_window() report none and
// show_time_left do nothing.
void KakaoSetup::close_wait_window() {
    countdown_.stop();
    if (wait_window_) wait_window_->end();
    wait_window_ = nullptr;
}

void KakaoSetup::cancel_link() {
    // With no job running there is nothing to stop, so the window just goes, without a box or
    // ended.
    if (!client_->running()) {
        close_wait_window();
        return;
    }
    // The result tells whether the link was completed before the stop took hold; it picks the box
    // below.
    const bool completed = client_->cancel();
    close_wait_window();
    if (completed)
        dialogs().info(window_, QStringLiteral("완료"), DONE_TEXT);
    else
        dialogs().info(window_, QStringLiteral("취소"),
                       QStringLiteral("카카오톡 알림 연동을 취소했습니다.\n"
                                      "저장된 연동 정보는 바뀌지 않았습니다."));
    emit ended();
}

KakaoFeature::KakaoFeature(KakaoSetupTiming timing) : timing_(timing) {}

void KakaoFeature::install(FeatureContext& context) {
    // The window owns the setup as its child. The setup is also the connection's context, so the
    // menu action stops calling it once it is destroyed.
    setup_ = new KakaoSetup(context.parent_window(), timing_);
    KakaoSetup* setup = setup_;
    QObject::connect(context.add_menu_action(QStringLiteral("카카오톡 알림 연동")),
                     &QAction::triggered, setup, [setup] { setup->run_kakao_setup(); });
}

}  // namespace app
