#include "app/search_controller.h"

#include <QDir>
#include <algorithm>

#include "platform/debug_log.h"

namespace app {
namespace {

using jobs::WorkerJob;
using platform::Json;

// The most a condition search may run, however much work it finds.
constexpr double MAX_SEARCH_LIMIT_S = 3 * 60 * 60;

QString failure_text(const search::worker::Reply& reply) {
    return reply.error.isEmpty() ? QStringLiteral("알 수 없는 오류") : reply.error;
}

// A limit: "4분" for whole minutes, else "90초", "1.5초".
QString duration_text(double seconds) {
    const double minutes = seconds / 60.0;
    if (seconds >= 60 && minutes == static_cast<double>(static_cast<long long>(minutes)))
        return QStringLiteral("%1분").arg(static_cast<long long>(minutes));
    return QStringLiteral("%1초").arg(QString::number(seconds, 'g', 6));
}

// The limit with its object particle: "4분을", "90초를".
QString limit_text(double seconds) {
    const QString d = duration_text(seconds);
    return d + (d.endsWith(QStringLiteral("분")) ? QStringLiteral("을") : QStringLiteral("를"));
}

QString incomplete_text(double limit_s, const QStringList& unsearched) {
    QString text =
        QStringLiteral("검색 시간이 %1 넘어 일부 지역만 검색했습니다.").arg(limit_text(limit_s));
    if (!unsearched.isEmpty())
        text +=
            QStringLiteral(" 검색하지 못한 지역: %1").arg(unsearched.join(QStringLiteral(", ")));
    return text + QStringLiteral(" — 지역을 나눠 다시 검색해주세요.");
}

}  // namespace

SearchController::SearchController(QObject* parent) : QObject(parent) {
    search_kind_.worker_name = QString::fromUtf8(search::worker::WORKER_NAME);
    search_kind_.first_poll_ms = 200;
    search_kind_.poll_interval_ms = 200;
    search_kind_.time_limit_s = 240.0;
    search_kind_.has_progress = true;
    search_kind_.reads_partial = true;
    case_no_kind_.worker_name = QString::fromUtf8(search::worker::WORKER_NAME);
    case_no_kind_.first_poll_ms = 500;
    case_no_kind_.poll_interval_ms = 700;
    case_no_kind_.time_limit_s = 45.0;
}

// ---------------------------------------------------------------------------------
// Condition search.

void SearchController::_set_search_job(WorkerJob* job) {
    const bool was = search_job_ != nullptr;
    search_job_ = job;
    if (was != (job != nullptr)) emit search_running_changed(job != nullptr);
}

void SearchController::start_search(const search::SearchConditions& conditions) {
    _cancel_running_search();
    emit search_started();
    try {
        search::save_config(search::config_of(conditions));
    } catch (const std::exception& e) {
        // The search runs all the same; only the next start would miss these conditions.
        platform::append_debug_log(
            QStringLiteral("gui"),
            QStringLiteral("cannot save search conditions: %1").arg(QString::fromUtf8(e.what())));
    }

    auto* job = new WorkerJob(search_kind_, this);
    _set_search_job(job);
    connect(job, &WorkerJob::progress, this, [this, job](const QString& text) {
        if (job == search_job_) emit search_progress(text);
    });
    // The worker's limit grows as its splits find branches: the job follows it.
    connect(job, &WorkerJob::partial_output, this, [this, job](const Json& out) {
        if (job != search_job_ || fixed_limit_s_) return;
        const auto limit = out.find("time_limit_s");
        if (limit == out.end() || !limit->is_number()) return;
        const double s = std::min(limit->get<double>(), MAX_SEARCH_LIMIT_S);
        if (s > search_limit_s_) {
            platform::append_debug_log(
                QStringLiteral("gui"),
                QStringLiteral("search time limit grows to %1s").arg(s, 0, 'f', 1));
            search_limit_s_ = s;
            job->set_time_limit_s(s);
        }
    });
    connect(job, &WorkerJob::finished, this,
            [this, job](const Json& out) { _on_search_finished(job, out); });
    connect(job, &WorkerJob::failed, this, [this, job](const QString&) { _on_search_failed(job); });
    connect(job, &WorkerJob::timed_out, this, [this, job] { _on_search_timed_out(job); });
    QString error;
    search_clock_.start();
    search::worker::ConditionRequest request = search::condition_request(conditions);
    search_limit_s_ = fixed_limit_s_ ? *fixed_limit_s_
                                     : std::min(search::worker::initial_time_limit_s(request),
                                                MAX_SEARCH_LIMIT_S);
    request.time_limit_s = search_limit_s_;
    request.time_limit_grows = !fixed_limit_s_;
    job->set_time_limit_s(search_limit_s_);
    if (!job->start(search::worker::to_json(search::worker::Request(request)), &error)) {
        platform::append_debug_log(QStringLiteral("gui"),
                                   QStringLiteral("cannot start search worker: %1").arg(error));
        _set_search_job(nullptr);
        job->deleteLater();
        emit search_failed(QStringLiteral("검색 프로세스를 시작하지 못했습니다."));
        return;
    }
    const QDir dir(job->directory());
    platform::append_debug_log(
        QStringLiteral("gui"),
        QStringLiteral("search worker started: in=%1 out=%2 exe=%3")
            .arg(dir.filePath(QStringLiteral("in.json")), dir.filePath(QStringLiteral("out.json")),
                 jobs::worker_executable()));
}

void SearchController::_cancel_running_search() {
    WorkerJob* job = search_job_;
    if (!job) return;
    _set_search_job(nullptr);
    if (job->running()) {
        platform::append_debug_log(
            QStringLiteral("gui"),
            QStringLiteral(
                "search cancelled by user (search button pressed again), killing previous worker"));
    }
    job->cancel();
    job->deleteLater();
}

bool SearchController::stop_search() {
    QPointer<WorkerJob> job = search_job_;
    const bool was_running = job && job->running();
    _cancel_running_search();
    if (!was_running) return false;
    emit search_stopped();
    // What the worker had read by then stays.
    const search::worker::Reply reply =
        job ? search::worker::reply_from_json(job->output_at_time_out()) : search::worker::Reply();
    if (reply.ok && !reply.results.empty()) {
        platform::append_debug_log(
            QStringLiteral("gui"),
            QStringLiteral("keeping %1 results read before the stop").arg(reply.results.size()));
        emit search_kept(reply.results, QStringLiteral("검색 중지됨 — 지금까지 읽은 %1건 표시")
                                            .arg(static_cast<qsizetype>(reply.results.size())));
    }
    return true;
}

// The search job that just ended, if it is still the current one: forgets it and logs its end.
bool SearchController::_take_ended_search(WorkerJob* job) {
    if (job != search_job_) return false;
    _set_search_job(nullptr);
    job->deleteLater();
    platform::append_debug_log(QStringLiteral("gui"),
                               QStringLiteral("worker process exited, code=%1, elapsed=%2s")
                                   .arg(job->exit_code())
                                   .arg(search_clock_.elapsed() / 1000.0, 0, 'f', 1));
    return true;
}

void SearchController::_on_search_finished(WorkerJob* job, const Json& out) {
    if (!_take_ended_search(job)) return;
    const search::worker::Reply reply = search::worker::reply_from_json(out);
    if (!reply.ok) {
        const QString msg = failure_text(reply);
        platform::append_debug_log(QStringLiteral("gui"),
                                   QStringLiteral("worker reported failure: %1").arg(msg));
        emit search_failed(msg);
        return;
    }
    platform::append_debug_log(
        QStringLiteral("gui"),
        QStringLiteral("worker succeeded, %1 results").arg(reply.results.size()));
    _report_results(reply);
}

void SearchController::_report_results(const search::worker::Reply& reply) {
    const auto shown = static_cast<long long>(reply.results.size());
    const QString status = search::worker::result_text(reply, shown);
    emit search_succeeded(reply.results, reply.total.value_or(shown), status);
    if (reply.complete) return;
    platform::append_debug_log(
        QStringLiteral("gui"),
        QStringLiteral("search incomplete, %1 districts not searched: %2; %3 items not read")
            .arg(reply.unsearched.size())
            .arg(reply.unsearched.join(QStringLiteral(", ")))
            .arg(search::worker::not_read(reply)));
    if (reply.unsearched.isEmpty()) return;
    emit search_incomplete(
        incomplete_text(reply.time_limit_s.value_or(search_limit_s_), reply.unsearched));
}

void SearchController::_on_search_failed(WorkerJob* job) {
    if (!_take_ended_search(job)) return;
    if (job->failed_to_start()) {
        emit search_failed(QStringLiteral("검색 프로세스를 시작하지 못했습니다."));
    } else if (job->output_unreadable()) {
        emit search_failed(
            QStringLiteral("검색 결과 파일(out.json)을 읽을 수 없습니다. 다시 시도해주세요."));
    } else {
        emit search_failed(
            QStringLiteral("검색 프로세스가 비정상 종료됨(code=%1)").arg(job->exit_code()));
    }
}

void SearchController::_on_search_timed_out(WorkerJob* job) {
    if (job != search_job_) return;
    _set_search_job(nullptr);
    job->deleteLater();
    platform::append_debug_log(QStringLiteral("gui"),
                               QStringLiteral("search timed out, killing proc"));
    // What the worker had written by then, if anything: its results so far.
    const Json& out = job->output_at_time_out();
    if (out.is_object()) {
        search::worker::Reply reply = search::worker::reply_from_json(out);
        if (reply.ok) {
            platform::append_debug_log(
                QStringLiteral("gui"),
                QStringLiteral("keeping %1 results written before the time-out")
                    .arg(reply.results.size()));
            _report_results(reply);
            return;
        }
    }
    emit search_failed(
        QStringLiteral("검색 시간 초과(%1) — 조건에 맞는 물건이 매우 많은 지역입니다. "
                       "지역이나 기간을 좁혀서 다시 시도해주세요.")
            .arg(duration_text(search_limit_s_)));
}

// ---------------------------------------------------------------------------------
// Case-number search.

bool SearchController::start_case_no_search(const search::worker::CaseNoRequest& request) {
    if (case_no_job_) return false;
    auto* job = new WorkerJob(case_no_kind_, this);
    case_no_job_ = job;
    emit case_no_running_changed(true);
    connect(job, &WorkerJob::finished, this, [this, job](const Json& out) {
        if (job != case_no_job_) return;
        _end_case_no_job();
        const search::worker::Reply reply = search::worker::reply_from_json(out);
        if (!reply.ok) {
            emit case_no_failed(failure_text(reply));
            return;
        }
        emit case_no_succeeded(reply.results);
    });
    connect(job, &WorkerJob::failed, this, [this, job](const QString&) {
        if (job != case_no_job_) return;
        _end_case_no_job();
        if (job->failed_to_start()) {
            emit case_no_failed(QStringLiteral("조회 프로세스를 시작하지 못했습니다."));
        } else if (job->output_unreadable()) {
            emit case_no_failed(
                QStringLiteral("조회 결과 파일(out.json)을 읽을 수 없습니다. 다시 시도해주세요."));
        } else {
            emit case_no_failed(QStringLiteral("조회 프로세스가 비정상 종료됐습니다."));
        }
    });
    connect(job, &WorkerJob::timed_out, this, [this, job] {
        if (job != case_no_job_) return;
        _end_case_no_job();
        emit case_no_timed_out(
            QStringLiteral("사건번호 조회가 너무 오래 걸려 중단했습니다. 다시 시도해주세요."));
    });
    QString error;
    if (!job->start(search::worker::to_json(search::worker::Request(request)), &error)) {
        platform::append_debug_log(
            QStringLiteral("gui"),
            QStringLiteral("cannot start case-number worker: %1").arg(error));
        _end_case_no_job();
        emit case_no_failed(QStringLiteral("조회 프로세스를 시작하지 못했습니다."));
    }
    return true;
}

void SearchController::_end_case_no_job() {
    if (case_no_job_) case_no_job_->deleteLater();
    case_no_job_ = nullptr;
    emit case_no_running_changed(false);
}

}  // namespace app
