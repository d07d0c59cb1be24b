// The window's side of one worker contract, shared by the typed clients of the modules
// (search/search_client.h, search/sale_stats_client.h, rights/rights_client.h,
// landuse/facility_client.h, kakao/link_client.h).
//
// A WorkerClient owns the job that runs for it (at most one at a time) and reports
// every way the job can end once, as one JobEnd: the worker's reply was read, the
// process failed to start, ended abnormally, left an unreadable output file, ran out
// of time, or was cancelled (with the output as the worker left it when it was killed,
// which a worker that writes its results so far fills; a typed client's stop reads
// its answers so far from there).
//
// outcome_of is what every typed client makes of an end, written once: a finished job's
// output read by the client's decoder (its contract's reader, which gives the reply or
// what the user is told: a reply that does not read, the reply's own failure), every
// other end the job's text (jobs/job_texts.h), a cancelled job nothing. The client keeps
// only what is its own: its decoder, its signals, and an end it treats otherwise (the
// condition search keeps what was read at its time limit). So no call site wires a job
// or maps its ends by hand.
//
// run_blocking is the same for a caller without a window (the morning run): it starts
// the job and waits for its end with an event loop of its own (needs a
// QCoreApplication); outcome_of and Outcome::result make its end a Result.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <utility>
#include <variant>

#include "jobs/failure_texts.h"
#include "jobs/job_limits.h"
#include "jobs/job_texts.h"
#include "jobs/worker_job.h"
#include "platform/result.h"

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
    // (kind Cancelled with out.json as the worker left it, read before its folder goes:
    // a typed client's stop reads its answers so far from it); none when nothing ran.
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

// A finished job's output as a typed client's decoder reads it: the reply, or what the
// user is told instead.
template <class Reply>
using Decoded = std::variant<Reply, FailureText>;

// What a typed client makes of one end of its job.
template <class Reply>
struct Outcome {
    // Finished, and the decoder read the reply.
    std::optional<Reply> reply;
    // Otherwise what the user is told; none for a cancelled job.
    std::optional<FailureText> failure;
    // The failure is the job's time-out text (clients with a signal of their own for it).
    bool timed_out = false;

    // The reply, or the failure's text (a caller that waits: the morning run). A
    // cancelled job gives a failure without a text.
    platform::Result<Reply> result() && {
        if (reply) return std::move(*reply);
        return platform::Failure{failure ? failure->text : QString()};
    }
};

// The outcome of `end` with the job's `texts`: a Finished end's output goes through
// `decode` (called with the output, giving a Reply or a FailureText); TimedOut,
// FailedToStart, Failed and OutputUnreadable give end_text(texts, end) without details;
// Cancelled gives neither a reply nor a failure.
template <class Reply, class Decode>
Outcome<Reply> outcome_of(const JobEnd& end, const JobTexts& texts, Decode&& decode) {
    Outcome<Reply> outcome;
    switch (end.kind) {
        case JobEndKind::Finished: {
            Decoded<Reply> decoded = std::forward<Decode>(decode)(end.output);
            if (auto* reply = std::get_if<Reply>(&decoded))
                outcome.reply = std::move(*reply);
            else
                outcome.failure = std::get<FailureText>(std::move(decoded));
            return outcome;
        }
        case JobEndKind::Cancelled:
            return outcome;
        case JobEndKind::TimedOut:
            outcome.timed_out = true;
            break;
        case JobEndKind::FailedToStart:
        case JobEndKind::Failed:
        case JobEndKind::OutputUnreadable:
            break;
    }
    outcome.failure = FailureText{end_text(texts, end), {}};
    return outcome;
}

}  // namespace jobs
