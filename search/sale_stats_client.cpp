/*
 * Runs the statistics worker as a job and turns its JSON replies into typed signals. The same
 * strict reader serves the output read while the worker runs, the final output and the output left
 * at a stop. Only the final read reports a malformed reply; the other two just yield nothing.
 */
#include "search/sale_stats_client.h"

#include "jobs/job_limits.h"
#include "jobs/job_texts.h"

namespace search::stats {

SaleStatsClient::SaleStatsClient(QObject* parent)
    : QObject(parent),
      client_(jobs::job_kind(worker::WORKER_NAME, jobs::limits::SALE_STATS), this) {
    // Without reads_partial there would be no output for the handler below to turn into partial.
    client_.kind().reads_partial = true;
    client_.kind().has_progress = true;
    connect(&client_, &jobs::WorkerClient::partial_output, this,
            [this](const platform::Json& output) {
                if (const auto reply = worker::reply_from_json(output)) emit partial(*reply);
            });
    // An outcome with neither a reply nor a failure emits nothing.
    connect(&client_, &jobs::WorkerClient::ended, this, [this](const jobs::JobEnd& end) {
        const auto outcome = jobs::outcome_of<worker::Reply>(
            end, jobs::texts::SALE_STATS,
            [](const platform::Json& output) -> jobs::Decoded<worker::Reply> {
                QString problem;
                // The reader names the first member that breaks the form, and the user sees that
                // name in the failure text.
                if (auto reply = worker::reply_from_json(output, &problem))
                    return std::move(*reply);
                return jobs::FailureText{
                    QStringLiteral("매각통계 조회 결과의 형식이 올바르지 않습니다 (%1)")
                        .arg(problem),
                    {}};
            });
        if (outcome.reply)
            emit succeeded(*outcome.reply);
        else if (outcome.failure)
            emit failed(outcome.failure->text);
    });
}

// The time limit depends on the number of items, so it has to be set anew before each start.
void SaleStatsClient::start(const worker::Request& request) {
    client_.kind().time_limit_s =
        jobs::limits::sale_stats_time_limit_s(static_cast<int>(request.items.size()));
    client_.start(worker::to_json(request));
}

std::optional<worker::Reply> SaleStatsClient::stop() {
    const std::optional<jobs::JobEnd> end = client_.cancel();
    if (!end) return std::nullopt;
    return worker::reply_from_json(end->output);
}

}  // namespace search::stats
