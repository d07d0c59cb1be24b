#include "kakao/link_client.h"

#include <QDir>
#include <QFile>

#include "jobs/failure_texts.h"
#include "kakao/kakao_link.h"
#include "kakao/kakao_link_job.h"
#include "platform/service_addresses.h"

namespace kakao {
namespace {

using jobs::JobEnd;

jobs::WorkerJobKind link_kind(const jobs::JobTiming& timing) {
    jobs::WorkerJobKind kind = jobs::job_kind(link_worker::WORKER_NAME, timing);
    kind.has_input = false;
    kind.ignores_exit_status = true;
    return kind;
}

QString read_authorize_url(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QString url = QString::fromUtf8(f.read(8192)).trimmed();
    const QString page =
        platform::service_url("kakao_auth", QString::fromUtf8(AUTHORIZE_URL)) + QLatin1Char('?');
    return url.startsWith(page) && !url.contains(QLatin1Char('\n')) ? url : QString();
}

// The link's failures that quote Kakao's answer, in words, the quote behind "자세히"
// (this is the one place that reads the worker's message: its reply carries no kind);
// every other message as it stands.
jobs::FailureText link_failure_text(const QString& message) {
    if (message.startsWith(QString::fromUtf8(MSG_AUTH_FAILED)))
        return {QStringLiteral("카카오 로그인에서 연동이 승인되지 않았습니다. 다시 연동하려면 "
                               "카카오 로그인 화면에서 동의해주세요."),
                message};
    if (message.startsWith(QString::fromUtf8(MSG_TOKEN_FAILED)))
        return {QStringLiteral("카카오 서버가 연동 요청을 받아들이지 않았습니다. 설정한 REST API "
                               "키가 맞는지 확인한 뒤 다시 시도해주세요."),
                message};
    return {message, {}};
}

// A finished link's reply, or its failure as the user reads it.
jobs::Decoded<link_worker::Reply> link_reply(const platform::Json& output) {
    link_worker::Reply reply = link_worker::reply_from_json(output);
    if (reply.ok) return reply;
    return link_failure_text(reply.has_msg ? reply.msg : QString::fromUtf8(jobs::UNKNOWN_ERROR));
}

}  // namespace

LinkClient::LinkClient(jobs::JobTiming timing, QObject* parent)
    : QObject(parent), client_(link_kind(timing), this) {
    url_timer_.setInterval(timing.poll_interval_ms);
    connect(&url_timer_, &QTimer::timeout, this, &LinkClient::poll_authorize_url);
    connect(&client_, &jobs::WorkerClient::ended, this, [this](const JobEnd& end) {
        url_timer_.stop();
        const auto outcome =
            jobs::outcome_of<link_worker::Reply>(end, jobs::texts::KAKAO_LINK, link_reply);
        if (outcome.reply)
            emit succeeded();
        else if (outcome.failure)
            emit failed(outcome.failure->text, outcome.failure->details);
    });
}

bool LinkClient::start() {
    if (client_.running()) return false;
    url_given_ = false;
    if (client_.start(platform::Json::object())) url_timer_.start();
    return true;
}

bool LinkClient::cancel() {
    url_timer_.stop();
    const std::optional<JobEnd> end = client_.cancel();
    return end && end->output.is_object() && link_worker::reply_from_json(end->output).ok;
}

// The poll beside the job's own (which sees the end and the time limit).
void LinkClient::poll_authorize_url() {
    if (!client_.running() || url_given_) return;
    const QString out = QDir(client_.job()->directory()).filePath(QStringLiteral("out.json"));
    const QString url = read_authorize_url(link_worker::authorize_url_path(out));
    if (url.isEmpty()) return;
    url_given_ = true;
    url_timer_.stop();
    emit authorize_url(url);
}

}  // namespace kakao
