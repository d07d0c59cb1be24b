#include "search/sale_stats_client.h"

#include <QDir>

#include "jobs/job_limits.h"
#include "jobs/job_texts.h"

namespace search::stats {

SaleStatsClient::SaleStatsClient(QObject* parent)
    : QObject(parent),
      client_(jobs::job_kind(worker::WORKER_NAME, jobs::limits::SALE_STATS), this) {
    client_.kind().reads_partial = true;
    client_.kind().has_progress = true;
    connect(&client_, &jobs::WorkerClient::partial_output, this,
            [this](const platform::Json& output) {
                if (const auto reply = worker::reply_from_json(output)) emit partial(*reply);
            });
    connect(&client_, &jobs::WorkerClient::ended, this, [this](const jobs::JobEnd& end) {
        using jobs::JobEndKind;
        switch (end.kind) {
            case JobEndKind::Finished: {
                QString problem;
                if (const auto reply = worker::reply_from_json(end.output, &problem)) {
                    emit succeeded(*reply);
                } else {
                    emit failed(QStringLiteral("매각통계 조회 결과의 형식이 올바르지 않습니다 (%1)")
                                    .arg(problem));
                }
                return;
            }
            case JobEndKind::Cancelled:
                return;
            case JobEndKind::TimedOut:
            case JobEndKind::FailedToStart:
            case JobEndKind::Failed:
            case JobEndKind::OutputUnreadable:
                emit failed(jobs::end_text(jobs::texts::SALE_STATS, end));
                return;
        }
    });
}

void SaleStatsClient::start(const worker::Request& request) {
    client_.kind().time_limit_s =
        jobs::limits::sale_stats_time_limit_s(static_cast<int>(request.items.size()));
    client_.start(worker::to_json(request));
}

std::optional<worker::Reply> SaleStatsClient::stop() {
    if (!client_.running()) return std::nullopt;
    const platform::Json output = platform::read_json_file(
        QDir(client_.job()->directory()).filePath(QStringLiteral("out.json")));
    client_.cancel();
    return worker::reply_from_json(output);
}

}  // namespace search::stats
