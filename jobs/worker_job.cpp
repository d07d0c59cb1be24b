#include "jobs/worker_job.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include "jobs/worker_job_p.h"
#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/process_tree.h"

namespace jobs {
namespace {
QString g_worker_executable;
}

QStringList worker_argv(const QString& executable, const QString& worker_name,
                        const QStringList& args) {
    QStringList argv{executable, QStringLiteral("--worker"), worker_name};
    argv += args;
    return argv;
}

QString worker_executable() {
    return g_worker_executable.isEmpty() ? QCoreApplication::applicationFilePath()
                                         : g_worker_executable;
}

void set_worker_executable(const QString& path) {
    g_worker_executable = path;
}

WorkerJob::WorkerJob(WorkerJobKind kind, QObject* parent)
    : QObject(parent), kind_(std::move(kind)) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &WorkerJob::poll);
}

WorkerJob::~WorkerJob() {
    // A job that is destroyed while it runs (its window closed) leaves the worker
    // to finish on its own; only its bookkeeping goes. The QProcess must not wait.
    timer_.stop();
    if (process_) {
        process_->disconnect();
        if (state_ == State::Running && process_->state() != QProcess::NotRunning) {
            // Detach: QProcess would kill and wait in its destructor otherwise. It goes
            // once the worker has ended, if the event loop is still there to see it.
            QProcess* detached = process_.release();
            detached->setParent(nullptr);
            const qint64 pid = pid_;
            QObject::connect(detached, &QProcess::finished, detached, [detached, pid] {
                platform::unregister_owned_child(pid);
                detached->deleteLater();
            });
            return;
        }
        // A job that ended by a kill (time-out, cancel) has a process that is dying or
        // dead: the QProcess destructor only collects it.
    }
    platform::unregister_owned_child(pid_);
}

QString WorkerJob::directory() const {
    return dir_ ? dir_->path() : QString();
}

qint64 WorkerJob::pid() const {
    return pid_;
}

bool WorkerJob::start(const Json& input, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        dir_.reset();
        state_ = State::Failed;
        return false;
    };
    if (running()) return fail(QStringLiteral("job already running"));
    last_progress_.clear();
    exit_code_ = -1;
    output_unreadable_ = false;
    failed_to_start_ = false;
    output_at_time_out_ = Json();
    start_error_.clear();
    pid_ = 0;
    dir_ = std::make_unique<QTemporaryDir>(
        QDir::temp().filePath(QStringLiteral("nurigom-job-XXXXXX")));
    if (!dir_->isValid()) return fail(QStringLiteral("cannot create temporary directory"));
    dir_->setAutoRemove(true);
    const QString in_path = dir_->filePath(QStringLiteral("in.json"));
    const QString out_path = dir_->filePath(QStringLiteral("out.json"));
    const QString progress_path = dir_->filePath(QStringLiteral("progress.txt"));

    QStringList args;
    if (kind_.has_input) {
        try {
            platform::write_json_file(in_path, input, platform::JsonStyle::Job);
        } catch (const std::exception& e) {
            return fail(QString::fromStdString(e.what()));
        }
        args << in_path;
    }
    args << out_path;
    if (kind_.has_progress) args << progress_path;

    const QStringList argv = worker_argv(worker_executable(), kind_.worker_name, args);
    process_ = std::make_unique<QProcess>();
    process_->setProgram(argv.first());
    process_->setArguments(argv.mid(1));
    process_->setWorkingDirectory(platform::program_dir());
    process_->setStandardInputFile(QProcess::nullDevice());
    process_->setStandardOutputFile(QProcess::nullDevice());
    process_->setStandardErrorFile(QProcess::nullDevice());
    platform::start_in_own_group(*process_);
    // The start is not waited for: a slow start never holds the window's thread. A
    // start that fails later (the executable cannot run) ends the job as failed,
    // reported through failed() with failed_to_start() set.
    connect(process_.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError what) {
        if (what != QProcess::FailedToStart || state_ != State::Running) return;
        start_error_ = process_->errorString();
        if (starting_) return;  // start() itself reports it
        failed_to_start_ = true;
        end(State::Failed);
        emit failed(QStringLiteral("cannot start worker: %1").arg(start_error_));
    });
    connect(process_.get(), &QProcess::started, this, [this] {
        if (pid_ == 0) pid_ = process_->processId();
    });
    start_ms_ = QDateTime::currentMSecsSinceEpoch();
    state_ = State::Running;
    starting_ = true;
    process_->start();
    starting_ = false;
    if (!start_error_.isEmpty()) {
        const QString why = start_error_;
        process_.reset();
        failed_to_start_ = true;
        return fail(why);
    }
    // The id is kept from the start: once the child has ended, QProcess answers 0, and
    // the sweep of what it left behind must still name the right tree.
    pid_ = process_->processId();
    platform::register_owned_child(pid_);
    timer_.start(kind_.first_poll_ms);
    return true;
}

void WorkerJob::kill_child() {
    if (pid_ > 0) platform::kill_process_tree(pid_);
}

void WorkerJob::end(State state) {
    timer_.stop();
    state_ = state;
    platform::unregister_owned_child(pid_);
    if (dir_) dir_->remove();
    dir_.reset();
}

void WorkerJob::cancel() {
    if (state_ != State::Running) {
        if (dir_) dir_->remove();  // removing a removed directory does nothing
        dir_.reset();
        return;
    }
    timer_.stop();
    if (process_ && process_->state() != QProcess::NotRunning) {
        platform::append_debug_log(
            QStringLiteral("gui"),
            QStringLiteral("cancelling worker %1 pid=%2").arg(kind_.worker_name).arg(pid_));
        kill_child();
    }
    // What the worker had written by then, also when it has exited since the last poll
    // (an atomic writer's file is whole or absent).
    if (dir_)
        output_at_time_out_ = platform::read_json_file(dir_->filePath(QStringLiteral("out.json")));
    end(State::Cancelled);
}

void WorkerJob::poll() {
    if (state_ != State::Running || !process_) return;
    const QString dir = directory();
    if (process_->state() != QProcess::NotRunning) {  // starting or running
        if (kind_.has_progress) {
            QFile file(QDir(dir).filePath(QStringLiteral("progress.txt")));
            if (file.open(QIODevice::ReadOnly)) {
                const QString text = QString::fromUtf8(file.readAll()).trimmed();
                if (!text.isEmpty() && text != last_progress_) {
                    last_progress_ = text;
                    emit progress(text);
                    if (state_ != State::Running) return;  // a handler cancelled the job
                }
            }
        }
        if (kind_.reads_partial) {
            const Json partial =
                platform::read_json_file(QDir(dir).filePath(QStringLiteral("out.json")));
            if (partial.is_object()) {
                emit partial_output(partial);
                if (state_ != State::Running) return;
            }
        }
        const double elapsed_s = (QDateTime::currentMSecsSinceEpoch() - start_ms_) / 1000.0;
        if (elapsed_s > kind_.time_limit_s) {
            kill_child();
            // The worker can no longer write; an atomic writer's file is whole or absent.
            output_at_time_out_ =
                platform::read_json_file(QDir(dir).filePath(QStringLiteral("out.json")));
            end(State::TimedOut);
            emit timed_out();
            return;
        }
        timer_.start(kind_.poll_interval_ms);
        return;
    }

    // The child has exited.
    exit_code_ = process_->exitCode();
    const bool status_ok =
        kind_.ignores_exit_status ||
        (process_->exitStatus() == QProcess::NormalExit && process_->exitCode() == 0);
    const QString out_path = QDir(dir).filePath(QStringLiteral("out.json"));
    const bool has_output = QFile::exists(out_path);
    Json output;
    if (status_ok && has_output) output = platform::read_json_file(out_path);
    // A worker that forked something and died leaves no orphan behind either: what is
    // left of it is still in the process group that it led.
    platform::kill_process_group_tree(pid_);
    if (!status_ok || !has_output) {
        end(State::Failed);
        emit failed(!status_ok ? QStringLiteral("exit status %1").arg(process_->exitCode())
                               : QStringLiteral("no output file"));
    } else if (!output.is_object()) {
        output_unreadable_ = true;
        end(State::Failed);
        emit failed(QStringLiteral("unreadable output file"));
    } else {
        end(State::Finished);
        emit finished(output);
    }
}

}  // namespace jobs
