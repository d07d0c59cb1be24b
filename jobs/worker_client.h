// The window's side of one worker contract, shared by the typed clients of the modules
// (search/search_client.h, rights/rights_client.h, landuse/facility_client.h,
// kakao/link_client.h).
//
// A WorkerClient owns the job that runs for it (at most one at a time) and reports
// every way the job can end once, as one JobEnd: the worker's reply was read, the
// process failed to start, ended abnormally, left an unreadable output file, ran out
// of time, or was cancelled (with the output as the worker left it when it was killed,
// which a worker that writes its results so far fills). A typed client decodes the
// reply with its contract's reader and maps the other ends to its texts
// (jobs/job_texts.h), so no call site wires a job by hand.
//
// run_blocking is the same for a caller without a window (the morning run): it starts
// the job and waits for its end with an event loop of its own (needs a
// QCoreApplication).
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

#include "jobs/job_limits.h"
#include "jobs/job_texts.h"
#include "jobs/worker_job.h"

namespace jobs {

enum class JobEndKind { Finished, FailedToStart, Failed, OutputUnreadable, TimedOut, Cancelled };

struct JobEnd {
    JobEndKind kind = JobEndKind::Failed;
    // Finished: out.json; TimedOut and Cancelled: out.json as the worker left it (null
    // when it was missing or not JSON); else null.
    Json output;
    QString reason;  // FailedToStart, Failed, OutputUnreadable: the job's own reason
    int exit_code = -1;
    double time_limit_s = 0;  // the job's limit when it ended
    double elapsed_s = 0;     // seconds from the start to the end
};

// A job kind of a worker with one of the table's timings.
WorkerJobKind job_kind(const char* worker_name, const JobTiming& timing);

class WorkerClient : public QObject {
    Q_OBJECT
public:
    explicit WorkerClient(WorkerJobKind kind, QObject* parent = nullptr);
    ~WorkerClient() override;

    // The kind of the next job (tools and tests shorten its limit).
    WorkerJobKind& kind() { return kind_; }
    bool running() const { return job_ && job_->running(); }
    // The running job, null when none.
    WorkerJob* job() const { return job_; }

    // Starts a job; a running one is cancelled first without an end. False when it
    // cannot be started: ended(FailedToStart) has been emitted then.
    bool start(const Json& input);
    // Cancels the running job: ended(Cancelled) is not emitted, the end is returned
    // (kind Cancelled with the output as the worker left it); none when nothing ran.
    std::optional<JobEnd> cancel();
    // Moves the running job's limit (a worker that reports a larger one).
    void set_time_limit_s(double seconds);

signals:
    void progress(const QString& text);
    void partial_output(const platform::Json& output);
    void ended(const jobs::JobEnd& end);

private:
    void on_end(WorkerJob* job, JobEnd end);
    WorkerJobKind kind_;
    QPointer<WorkerJob> job_;
    QElapsedTimer clock_;
};

// Runs one job to its end with a local event loop.
JobEnd run_blocking(const WorkerJobKind& kind, const Json& input);

}  // namespace jobs
