// The window's and the morning run's side of the facility-check worker
// (토지이용계획_워커, land_use_job.h): a typed client that owns its job, knows its
// timings (jobs/job_limits.h: a minute per address and half a minute for the browser),
// writes the request, reads the worker's output with the contract's reader while the
// worker runs and at its end, and maps every other end to one signal with its text.
//
// The worker rewrites out.json whole after every address, so the output read at any
// moment holds the answers so far: partial while it runs, the last one at a stop.
#pragma once

#include <QObject>
#include <optional>

#include "jobs/worker_client.h"
#include "landuse/land_use_job.h"
#include "platform/result.h"

namespace landuse {

class FacilityClient : public QObject {
    Q_OBJECT
public:
    explicit FacilityClient(QObject* parent = nullptr);

    bool running() const { return client_.running(); }
    // The limit of every later check; absent: the table's limit for its addresses.
    // Tests only.
    void set_time_limit_override(std::optional<double> seconds) { limit_override_ = seconds; }

    // Starts a check (a running one is cancelled first). A job that cannot start ends
    // with failed.
    void start(const worker::Request& request);
    // Cancels a running check: the answers the worker had written, read before its
    // folder goes; none when nothing ran.
    std::optional<worker::Output> stop();

signals:
    // The answers so far, while the worker runs.
    void partial(const landuse::worker::Output& output);
    // The worker's final output (also a run it stopped early, with its error).
    void succeeded(const landuse::worker::Output& output, double elapsed_s, int exit_code);
    // No output (the message is the status line's text, jobs::texts::FACILITY_WINDOW).
    void failed(const QString& message, double elapsed_s, int exit_code);
    void timed_out(const QString& message);

private:
    jobs::WorkerClient client_;
    std::optional<double> limit_override_;
};

// The morning run's check, waited for: the worker's final output, or the failure for
// the log (jobs::texts::FACILITY_MORNING). Needs a QCoreApplication.
platform::Result<worker::Output> check_blocking(const worker::Request& request);

}  // namespace landuse
