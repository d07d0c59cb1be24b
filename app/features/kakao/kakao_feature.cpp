#include "app/features/kakao/kakao_feature.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QWidget>

#include "app/dialogs.h"
#include "kakao/kakao_link.h"
#include "kakao/kakao_link_job.h"
#include "kakao/kakao_settings.h"
#include "platform/service_addresses.h"

namespace app {

namespace {

namespace job = kakao::link_worker;

jobs::WorkerJobKind link_job_kind(const KakaoSetupTiming& t) {
    jobs::WorkerJobKind kind;
    kind.worker_name = QString::fromUtf8(job::WORKER_NAME);
    kind.first_poll_ms = t.first_poll_ms;
    kind.poll_interval_ms = t.poll_interval_ms;
    kind.time_limit_s = t.time_limit_s;
    kind.has_input = false;
    kind.ignores_exit_status = true;
    return kind;
}

// The authorize address the worker left, when it is an address of the authorize
// page of the Kakao authorization server of 서비스_주소.json: a damaged or foreign
// file never opens anything else.
QString read_authorize_url(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QString url = QString::fromUtf8(f.read(8192)).trimmed();
    const QString page =
        platform::service_url("kakao_auth", QString::fromUtf8(kakao::AUTHORIZE_URL)) +
        QLatin1Char('?');
    return url.startsWith(page) && !url.contains(QLatin1Char('\n')) ? url : QString();
}

}  // namespace

KakaoSetup::KakaoSetup(QWidget* window, KakaoSetupTiming timing)
    : QObject(window), window_(window), timing_(timing) {
    url_timer_.setInterval(timing_.poll_interval_ms);
    connect(&url_timer_, &QTimer::timeout, this, &KakaoSetup::poll_kakao_setup);
}

KakaoSetup::~KakaoSetup() {
    if (job_) job_->cancel();
}

void KakaoSetup::run_kakao_setup() {
    if (job_ && job_->running()) return;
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

    job_ = std::make_unique<jobs::WorkerJob>(link_job_kind(timing_));
    url_opened_ = false;
    connect(job_.get(), &jobs::WorkerJob::finished, this, [this](const platform::Json& out) {
        const job::Reply reply = job::reply_from_json(out);
        if (reply.ok)
            dialogs().info(window_, QStringLiteral("완료"),
                           QStringLiteral("카카오톡 알림 연동이 완료되었습니다."));
        else
            dialogs().error(window_, QStringLiteral("실패"),
                            reply.has_msg ? reply.msg : QStringLiteral("알 수 없는 오류"));
        finish();
    });
    connect(job_.get(), &jobs::WorkerJob::failed, this, [this](const QString&) {
        dialogs().error(window_, QStringLiteral("실패"),
                        QStringLiteral("연동 중 오류가 발생했습니다."));
        finish();
    });
    connect(job_.get(), &jobs::WorkerJob::timed_out, this, [this] {
        dialogs().error(window_, QStringLiteral("실패"),
                        QStringLiteral("로그인 대기 시간이 초과되었습니다."));
        finish();
    });
    if (!job_->start(platform::Json::object())) {
        dialogs().error(window_, QStringLiteral("실패"),
                        QStringLiteral("연동 중 오류가 발생했습니다."));
        finish();
        return;
    }
    url_timer_.start();
}

void KakaoSetup::poll_kakao_setup() {
    if (!job_ || !job_->running() || url_opened_) return;
    const QString out = QDir(job_->directory()).filePath(QStringLiteral("out.json"));
    const QString url = read_authorize_url(job::authorize_url_path(out));
    if (url.isEmpty()) return;
    url_opened_ = true;
    url_timer_.stop();
    dialogs().open_url(url);
}

void KakaoSetup::finish() {
    url_timer_.stop();
    // The job is deleted later: this runs inside one of its signals.
    if (job_) job_.release()->deleteLater();
    emit ended();
}

KakaoFeature::KakaoFeature(KakaoSetupTiming timing) : timing_(timing) {}

void KakaoFeature::install(FeatureContext& context) {
    setup_ = new KakaoSetup(context.parent_window(), timing_);
    KakaoSetup* setup = setup_;
    QObject::connect(context.add_menu_action(QStringLiteral("카카오톡 알림 연동")),
                     &QAction::triggered, setup, [setup] { setup->run_kakao_setup(); });
}

}  // namespace app
