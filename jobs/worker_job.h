// One worker job: a child process of this executable that works for the window.
//
// The window writes the job's input as in.json into a fresh temporary directory,
// starts the executable again as `--worker <name> <in> <out> [<progress>]` with the
// program folder as working directory and its output discarded, and polls it with
// timer callbacks: progress text (changed texts only), partial output, the time
// limit in wall-clock seconds, and at the end out.json. Exactly one of finished,
// failed, timed_out ends a job that was not cancelled; the directory is removed on
// every end, and every kill takes down the worker's whole process tree. A worker never
// outlives this process (platform::start_in_own_group), and while it runs it is one of
// this process's owned children (platform::register_owned_child), which a role that
// asks for it takes down on SIGTERM/SIGINT.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

#include "platform/json_file.h"

namespace jobs {

using platform::Json;

struct WorkerJobKind {
    QString worker_name;
    int first_poll_ms = 500;
    int poll_interval_ms = 700;
    double time_limit_s = 60.0;
    bool has_input = true;             // false: no in.json and no input argument (Kakao job)
    bool has_progress = false;         // progress.txt is passed and followed
    bool reads_partial = false;        // out.json is read while the worker runs
    bool ignores_exit_status = false;  // only the existence of out.json counts
};

// The executable that workers are started from (this process's own, unless set).
QString worker_executable();
void set_worker_executable(const QString& path);  // tests and tools only

class WorkerJob : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, Running, Finished, Failed, TimedOut, Cancelled };

    explicit WorkerJob(WorkerJobKind kind, QObject* parent = nullptr);
    ~WorkerJob() override;

    // Starts the job without waiting for the process to come up. input is ignored for
    // kinds without input. Returns false with a reason when the directory or the input
    // file cannot be made or the process cannot be created at once; a process that
    // fails to run later ends the job through failed(), with failed_to_start() set.
    bool start(const Json& input, QString* error = nullptr);
    // Cancels a running job: no further poll, the process tree killed, the directory
    // removed. Doing it twice, or on a job that has ended, does nothing.
    void cancel();

    State state() const { return state_; }
    bool running() const { return state_ == State::Running; }
    QString directory() const;
    // The worker's process id from its start on (kept after it has ended); 0 before.
    qint64 pid() const;
    const WorkerJobKind& kind() const { return kind_; }
    // Once the child has exited: its exit code (the signal number after a crash on
    // POSIX); -1 before. The window's messages quote it.
    int exit_code() const { return exit_code_; }
    // After failed(): out.json existed after exit status 0 but was not a JSON object.
    bool output_unreadable() const { return output_unreadable_; }
    // After failed() or a false start(): the worker's process could not be started.
    bool failed_to_start() const { return failed_to_start_; }
    // After timed_out() or a cancel() of a running job: out.json as it was when the
    // worker was killed or, when it had exited unseen, as it left it (a worker that
    // writes its results so far leaves them there); null when it was missing or not
    // JSON.
    const Json& output_at_time_out() const { return output_at_time_out_; }
    // Moves the time limit of a running job (a worker whose work turns out larger than
    // first thought reports its own limit); counted from the job's start.
    void set_time_limit_s(double seconds) { kind_.time_limit_s = seconds; }

signals:
    void progress(const QString& text);  // a non-empty text that differs from the last one
    void partial_output(const platform::Json& output);
    void finished(const platform::Json& output);  // exit status 0 (or ignored) and out.json read
    void failed(const QString& reason);  // non-zero exit, no out.json, or unreadable out.json
    void timed_out();

private:
    void poll();
    void end(State state);
    void kill_child();

    WorkerJobKind kind_;
    State state_ = State::Idle;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QProcess> process_;
    QTimer timer_;
    qint64 start_ms_ = 0;
    QString last_progress_;
    int exit_code_ = -1;
    bool output_unreadable_ = false;
    bool failed_to_start_ = false;
    Json output_at_time_out_;
    bool starting_ = false;
    QString start_error_;
    qint64 pid_ = 0;
};

}  // namespace jobs
