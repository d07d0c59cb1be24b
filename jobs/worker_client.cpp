/*
 * Runs one worker job at a time for an owner and folds the job's separate signals into a single
 * JobEnd. start() wires a new WorkerJob, whose finished, failed and timed_out signals all lead to
 * on_end, while cancel() returns its end to the caller. job_ marks the current job: it is cleared
 * before an end is delivered, and signals from any other job are dropped. run_blocking wraps the
 * same client in a local event loop.
 */
#include "jobs/worker_client.h"

#include <QEventLoop>

namespace jobs {
namespace {

// The end of a job that emitted failed(reason).
JobEnd failed_end(const WorkerJob& job, const QString& reason) {
    JobEnd end;
    // The job sets these flags before it emits failed(), so they can be read here; with neither
    // set, the process ended abnormally or left no output file.
    end.kind = job.failed_to_start()     ? JobEndKind::FailedToStart
               : job.output_unreadable() ? JobEndKind::OutputUnreadable
                                         : JobEndKind::Failed;
    end.reason = reason;
    end.exit_code = job.exit_code();
    end.time_limit_s = job.kind().time_limit_s;
    return end;
}

// elapsed_s stays 0 here; on_end or cancel fills it from the client's clock.
JobEnd end_of(const WorkerJob& job, JobEndKind kind, const Json& output) {
    JobEnd end;
    end.kind = kind;
    end.output = output;
    end.exit_code = job.exit_code();
    end.time_limit_s = job.kind().time_limit_s;
    return end;
}

}  // namespace

WorkerJobKind job_kind(const char* worker_name, const JobTiming& timing) {
    WorkerJobKind kind;
    kind.worker_name = QString::fromUtf8(worker_name);
    kind.first_poll_ms = timing.first_poll_ms;
    kind.poll_interval_ms = timing.poll_interval_ms;
    kind.time_limit_s = timing.time_limit_s;
    return kind;
}

QString duration_text(double seconds) {
    const double minutes = seconds / 60.0;
    // 240 gives "4분" and 90 gives "90초". The lower bound keeps 0 seconds from counting as zero
    // whole minutes.
    if (seconds >= 60 && minutes == static_cast<double>(static_cast<long long>(minutes)))
        return QStringLiteral("%1분").arg(static_cast<long long>(minutes));
    return QStringLiteral("%1초").arg(QString::number(seconds, 'g', 6));
}

QString end_text(const JobTexts& texts, const JobEnd& end) {
    const char* text = nullptr;
    switch (end.kind) {
        case JobEndKind::FailedToStart:
            text = texts.start_failed;
            break;
        case JobEndKind::Failed:
            text = texts.abnormal_end;
            break;
        case JobEndKind::OutputUnreadable:
            text = texts.unreadable_output;
            break;
        case JobEndKind::TimedOut:
            text = texts.timed_out;
            break;
        case JobEndKind::Finished:
        case JobEndKind::Cancelled:
            return {};
    }
    // A placeholder that the text does not contain is simply not replaced, so all three are tried
    // for each kind.
    return QString::fromUtf8(text)
        .replace(QStringLiteral("{code}"), QString::number(end.exit_code))
        .replace(QStringLiteral("{reason}"), end.reason)
        .replace(QStringLiteral("{limit}"), duration_text(end.time_limit_s));
}

QString failure_or_unknown(const QString& message) {
    return message.isEmpty() ? QString::fromUtf8(UNKNOWN_ERROR) : message;
}

WorkerClient::WorkerClient(WorkerJobKind kind, QObject* parent)
    : QObject(parent), kind_(std::move(kind)) {}

// Without the cancel, the job's own destructor would detach a running worker and let it finish by
// itself.
WorkerClient::~WorkerClient() {
    // The job is a child: it ends (and takes its worker down) with the client.
    if (job_) job_->cancel();
}

bool WorkerClient::start(const Json& input) {
    cancel();
    auto* job = new WorkerJob(kind_, this);
    // Set before the job starts, because every handler below compares against it.
    job_ = job;
    clock_.start();
    connect(job, &WorkerJob::progress, this, [this, job](const QString& text) {
        if (job == job_) emit progress(text);
    });
    connect(job, &WorkerJob::partial_output, this, [this, job](const Json& output) {
        if (job == job_) emit partial_output(output);
    });
    connect(job, &WorkerJob::finished, this, [this, job](const Json& output) {
        on_end(job, end_of(*job, JobEndKind::Finished, output));
    });
    connect(job, &WorkerJob::failed, this,
            [this, job](const QString& reason) { on_end(job, failed_end(*job, reason)); });
    connect(job, &WorkerJob::timed_out, this, [this, job] {
        on_end(job, end_of(*job, JobEndKind::TimedOut, job->output_at_time_out()));
    });
    QString error;
    // When start() returns false the job has emitted nothing, so the end is built here. A start
    // that fails later arrives through failed() instead.
    if (job->start(input, &error)) return true;
    JobEnd end;
    end.kind = JobEndKind::FailedToStart;
    end.reason = error;
    end.time_limit_s = kind_.time_limit_s;
    on_end(job, end);
    return false;
}

std::optional<JobEnd> WorkerClient::cancel() {
    WorkerJob* job = job_;
    if (!job) return std::nullopt;
    // Cleared first, so nothing the old job still emits is passed on.
    job_ = nullptr;
    // Asked before the cancel, which ends the running state.
    const bool was_running = job->running();
    job->cancel();
    job->deleteLater();
    if (!was_running) return std::nullopt;
    // The job is still alive, as deleteLater only schedules its deletion, and its cancel() has
    // read out.json before removing the folder.
    JobEnd end = end_of(*job, JobEndKind::Cancelled, job->output_at_time_out());
    end.elapsed_s = static_cast<double>(clock_.elapsed()) / 1000.0;
    return end;
}

// Reaches the current job only; kind_ keeps its limit for the next one.
void WorkerClient::set_time_limit_s(double seconds) {
    if (job_) job_->set_time_limit_s(seconds);
}

void WorkerClient::on_end(WorkerJob* job, JobEnd end) {
    if (job != job_) return;
    // Cleared before ended() is emitted, so a handler may call start() at once without cancelling
    // the job that just ended.
    job_ = nullptr;
    end.elapsed_s = static_cast<double>(clock_.elapsed()) / 1000.0;
    // Deleted later: this runs inside one of the job's signals.
    job->deleteLater();
    emit ended(end);
}

JobEnd run_blocking(const WorkerJobKind& kind, const Json& input) {
    WorkerClient client(kind);
    QEventLoop loop;
    JobEnd end;
    QObject::connect(&client, &WorkerClient::ended, &loop, [&](const JobEnd& e) {
        end = e;
        loop.quit();
    });
    // A failed start has already emitted ended() and filled `end`. Entering the loop then would
    // wait forever, as a quit() before exec() has no effect.
    if (!client.start(input)) return end;
    loop.exec();
    return end;
}

}  // namespace jobs
