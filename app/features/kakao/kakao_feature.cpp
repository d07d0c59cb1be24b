#include "app/features/kakao/kakao_feature.h"

#include <QAction>
#include <QWidget>

#include "app/dialogs.h"
#include "kakao/kakao_link.h"
#include "kakao/kakao_settings.h"
#include "kakao/link_client.h"

namespace app {

KakaoSetup::KakaoSetup(QWidget* window, KakaoSetupTiming timing)
    : QObject(window), window_(window), client_(new kakao::LinkClient(timing, this)) {
    connect(client_, &kakao::LinkClient::authorize_url, this,
            [](const QString& url) { dialogs().open_url(url); });
    connect(client_, &kakao::LinkClient::succeeded, this, [this] {
        dialogs().info(window_, QStringLiteral("완료"),
                       QStringLiteral("카카오톡 알림 연동이 완료되었습니다."));
        emit ended();
    });
    connect(client_, &kakao::LinkClient::failed, this,
            [this](const QString& message, const QString& details) {
                dialogs().error_with_details(window_, QStringLiteral("실패"), message, details);
                emit ended();
            });
}

// The link client is a child: its job ends (and takes its worker down) with the window.
KakaoSetup::~KakaoSetup() = default;

jobs::WorkerJob* KakaoSetup::job() const {
    return client_->job();
}

void KakaoSetup::run_kakao_setup() {
    if (client_->running()) return;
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

    client_->start();
}

KakaoFeature::KakaoFeature(KakaoSetupTiming timing) : timing_(timing) {}

void KakaoFeature::install(FeatureContext& context) {
    setup_ = new KakaoSetup(context.parent_window(), timing_);
    KakaoSetup* setup = setup_;
    QObject::connect(context.add_menu_action(QStringLiteral("카카오톡 알림 연동")),
                     &QAction::triggered, setup, [setup] { setup->run_kakao_setup(); });
}

}  // namespace app
