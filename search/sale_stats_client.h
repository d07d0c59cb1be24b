// The window's side of the statistics worker (매각통계_워커, sale_stats_job.h): a typed
// client that owns its job, knows its timings (jobs/job_limits.h), writes the request,
// reads the worker's reply with the contract's reader while the worker runs and at its
// end, and maps every other end to one signal with its text (jobs/job_texts.h).
//
// The worker rewrites out.json whole after every item, so the reply read at any moment
// holds the answers so far: partial while it runs, the last one at a stop.
#pragma once

#include <QObject>
#include <optional>

#include "jobs/worker_client.h"
#include "search/sale_stats_job.h"

namespace search::stats {

class SaleStatsClient : public QObject {
    Q_OBJECT
public:
    explicit SaleStatsClient(QObject* parent = nullptr);

    bool running() const { return client_.running(); }
    jobs::WorkerJob* job() const { return client_.job(); }

    // Starts a check (a running one is cancelled first). A job that cannot start ends
    // with failed.
    void start(const worker::Request& request);
    // Cancels a running check: the reply the worker had written, read before its folder
    // goes; none when nothing ran or nothing readable was written.
    std::optional<worker::Reply> stop();

signals:
    // The answers so far, while the worker runs.
    void partial(const search::stats::worker::Reply& reply);
    // The worker's final reply.
    void succeeded(const search::stats::worker::Reply& reply);
    // No reply: the status line's text (jobs::texts::SALE_STATS).
    void failed(const QString& message);

private:
    jobs::WorkerClient client_;
};

}  // namespace search::stats
