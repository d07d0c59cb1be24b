/*
 * Starts the search worker for the window's condition, case-number and case-list searches and for
 * the morning run, and turns each end of its job into signals or a result. The window clients work
 * by signals, while the two blocking functions at the end return their result directly. What
 * differs is mostly the treatment of an early end: a condition search and the morning search keep
 * what the worker had read at a time-out, and a case-number search reports the time-out by a
 * signal of its own. The condition search alone lets its time limit grow while it runs.
 */
#include "search/search_client.h"

#include <QDir>
#include <algorithm>

#include "jobs/failure_texts.h"
#include "platform/debug_log.h"

namespace search {
namespace {

using jobs::JobEnd;
using jobs::JobEndKind;
using platform::Json;

void log(const QString& message) {
    platform::append_debug_log(QStringLiteral("gui"), message);
}

// Partial output is needed for more than display here: the worker announces a longer time limit in
// it, and the constructor's handler reads it from there.
jobs::WorkerJobKind condition_kind() {
    jobs::WorkerJobKind kind = jobs::job_kind(worker::WORKER_NAME, jobs::limits::SEARCH_WINDOW);
    kind.has_progress = true;
    kind.reads_partial = true;
    return kind;
}

// The limit with its object particle: "4분을", "90초를".
QString limit_text(double seconds) {
    // The particle follows the unit's last syllable: "분" ends in a consonant and takes "을", any
    // other ending gets "를".
    const QString d = jobs::duration_text(seconds);
    return d + (d.endsWith(QStringLiteral("분")) ? QStringLiteral("을") : QStringLiteral("를"));
}

QString incomplete_text(double limit_s, const QStringList& unsearched) {
    QString text =
        QStringLiteral("검색 시간이 %1 넘어 일부 지역만 검색했습니다.").arg(limit_text(limit_s));
    // The sentence about districts is added only when there are names to list; the advice to split
    // the search stands in either case.
    if (!unsearched.isEmpty())
        text +=
            QStringLiteral(" 검색하지 못한 지역: %1").arg(unsearched.join(QStringLiteral(", ")));
    return text + QStringLiteral(" — 지역을 나눠 다시 검색해주세요.");
}

// A failed reply as the user reads it: the sentence of its kind with the worker's text
// behind "자세히", or the worker's own message.
jobs::FailureText failure_text_of(const worker::Reply& reply) {
    return jobs::failure_text(reply.failure_kind, QString::fromUtf8(jobs::COURT_SITE),
                              jobs::failure_or_unknown(reply.error));
}

// The items of a case-number search's or a case list's reply, or its failure as the user
// reads it (logged under the request's name).
jobs::Decoded<AuctionItems> items_of(const Json& output, const QString& request_name) {
    // The log gets the failure's kind and the worker's raw error, while the caller gets the text
    // made for the user.
    worker::Reply reply = worker::reply_from_json(output);
    if (reply.ok) return std::move(reply.results);
    log(QStringLiteral("%1 worker reported failure (%2): %3")
            .arg(request_name, platform::failure_kind_name(reply.failure_kind), reply.error));
    return failure_text_of(reply);
}

jobs::Decoded<AuctionItems> case_no_items(const Json& output) {
    return items_of(output, QStringLiteral("case-number"));
}

jobs::Decoded<AuctionItems> case_list_items(const Json& output) {
    return items_of(output, QStringLiteral("case-list"));
}

// The morning run's reply of a finished job, or its own failure for the log.
jobs::Decoded<worker::Reply> morning_reply(const Json& output) {
    worker::Reply reply = worker::reply_from_json(output);
    if (!reply.ok) return jobs::FailureText{jobs::failure_or_unknown(reply.error), {}};
    return reply;
}

}  // namespace

// ---------------------------------------------------------------------------------
// Condition search.

SearchClient::SearchClient(QObject* parent) : QObject(parent), client_(condition_kind(), this) {
    // Three connections carry a running search: progress is passed on as it is, partial output can
    // only raise the time limit, and the end goes to on_ended.
    connect(&client_, &jobs::WorkerClient::progress, this, &SearchClient::progress);
    // The worker's limit grows as its splits find branches: the job follows it.
    connect(&client_, &jobs::WorkerClient::partial_output, this, [this](const Json& out) {
        // A fixed limit overrides whatever the worker reports; start also tells the worker that it
        // may not grow.
        if (fixed_limit_s_) return;
        const auto limit = out.find("time_limit_s");
        if (limit == out.end() || !limit->is_number()) return;
        // The limit only rises, and never above the cap. With a limit of 90 and a reported 240 it
        // becomes 240 if the cap allows; a later 200, or 240 again, changes nothing.
        const double s = std::min(limit->get<double>(), jobs::limits::SEARCH_WINDOW_MAX_S);
        if (s > limit_s_) {
            log(QStringLiteral("search time limit grows to %1s").arg(s, 0, 'f', 1));
            // Kept besides the job's own limit, because the next comparison and the text of an
            // incomplete search use it.
            limit_s_ = s;
            client_.set_time_limit_s(s);
        }
    });
    connect(&client_, &jobs::WorkerClient::ended, this, &SearchClient::on_ended);
}

// Emits only on a real change, so start, cancel and on_ended can each set the state without
// sending the signal twice.
void SearchClient::set_running(bool running) {
    if (running_ == running) return;
    running_ = running;
    emit running_changed(running);
}

void SearchClient::start(const SearchQuery& query) {
    // A search still running is dropped with its results; stop is the way to keep them.
    cancel();
    worker::ConditionRequest request = worker::condition_request(query);
    // The same figure goes to limit_s_, the request and the job, so that the worker and the
    // process that watches it start from one limit.
    limit_s_ = fixed_limit_s_ ? *fixed_limit_s_
                              : std::min(worker::initial_time_limit_s(request),
                                         jobs::limits::SEARCH_WINDOW_MAX_S);
    request.time_limit_s = limit_s_;
    request.time_limit_grows = !fixed_limit_s_;
    client_.kind().time_limit_s = limit_s_;
    // Set before the start, so that if the job ends within the start call, the false set by
    // on_ended comes last.
    set_running(true);
    // Without a started job there is no directory to log, so nothing below may run.
    if (!client_.start(worker::to_json(worker::Request(request)))) return;
    const QDir dir(client_.job()->directory());
    log(QStringLiteral("search worker started: in=%1 out=%2 exe=%3")
            .arg(dir.filePath(QStringLiteral("in.json")), dir.filePath(QStringLiteral("out.json")),
                 jobs::worker_executable()));
}

// Discards what the worker had written and emits neither stopped nor kept; at most running_changed
// tells of it.
void SearchClient::cancel() {
    if (client_.running()) {
        log(QStringLiteral(
            "search cancelled by user (search button pressed again), killing previous worker"));
    }
    client_.cancel();
    set_running(false);
}

// Returns whether a search was in fact stopped. The signals come in a fixed order:
// running_changed, then stopped, then kept if there is something to keep.
bool SearchClient::stop() {
    if (client_.running()) {
        log(QStringLiteral(
            "search cancelled by user (search button pressed again), killing previous worker"));
    }
    const std::optional<JobEnd> end = client_.cancel();
    set_running(false);
    if (!end) return false;
    emit stopped();
    // What the worker had read by then stays.
    const worker::Reply reply = worker::reply_from_json(end->output);
    // An unreadable or empty reply emits no kept, so the receiver is left with stopped alone.
    if (reply.ok && !reply.results.empty()) {
        log(QStringLiteral("keeping %1 results read before the stop").arg(reply.results.size()));
        emit kept(reply.results, QStringLiteral("검색 중지됨 — 지금까지 읽은 %1건 표시")
                                     .arg(static_cast<qsizetype>(reply.results.size())));
    }
    return true;
}

// Handles every end that did not come from cancel or stop: first the state, then the log, then
// either a report or a failure.
void SearchClient::on_ended(const JobEnd& end) {
    set_running(false);
    // A failed start with an exit code of 0 or more is logged as an exit, so that the code is not
    // lost.
    if (end.kind == JobEndKind::FailedToStart && end.exit_code < 0)
        log(QStringLiteral("cannot start search worker: %1").arg(end.reason));
    else
        log(QStringLiteral("worker process exited, code=%1, elapsed=%2s")
                .arg(end.exit_code)
                .arg(end.elapsed_s, 0, 'f', 1));
    if (end.kind == JobEndKind::TimedOut) {
        log(QStringLiteral("search timed out, killing proc"));
        // What the worker had written by then, if anything: its results so far.
        if (end.output.is_object()) {
            const worker::Reply reply = worker::reply_from_json(end.output);
            if (reply.ok) {
                log(QStringLiteral("keeping %1 results written before the time-out")
                        .arg(reply.results.size()));
                // Results saved from a time-out are reported as a success, with the reply's own
                // complete flag deciding whether the gap is announced. An unusable output falls
                // through to the ordinary failure below.
                report(reply);
                return;
            }
        }
    }
    const auto outcome = jobs::outcome_of<worker::Reply>(
        end, jobs::texts::SEARCH, [](const Json& output) -> jobs::Decoded<worker::Reply> {
            worker::Reply reply = worker::reply_from_json(output);
            if (reply.ok) return reply;
            log(QStringLiteral("worker reported failure (%1): %2")
                    .arg(platform::failure_kind_name(reply.failure_kind),
                         jobs::failure_or_unknown(reply.error)));
            // A reply that reads well but says it failed becomes a failure here, so succeeded is
            // never emitted for it.
            return failure_text_of(reply);
        });
    if (outcome.reply) {
        log(QStringLiteral("worker succeeded, %1 results").arg(outcome.reply->results.size()));
        report(*outcome.reply);
    } else if (outcome.failure) {
        emit failed(outcome.failure->text, outcome.failure->details);
    }
}

// Serves both a normal end and a time-out with results. succeeded always comes first, and
// incomplete may follow it.
void SearchClient::report(const worker::Reply& reply) {
    const auto shown = static_cast<long long>(reply.results.size());
    const QString status = worker::result_text(reply, shown);
    // Without a total from the worker the number of items shown stands in: 40 items and a total of
    // 55 report 55, the same 40 without a total report 40.
    emit succeeded(reply.results, reply.total.value_or(shown), status);
    if (reply.complete) return;
    log(QStringLiteral("search incomplete, %1 districts not searched: %2; %3 items not read")
            .arg(reply.unsearched.size())
            .arg(reply.unsearched.join(QStringLiteral(", ")))
            .arg(worker::not_read(reply)));
    // Items that were not read, with no district missing, are logged but raise no incomplete
    // signal, whose text is about districts.
    if (reply.unsearched.isEmpty()) return;
    // The limit the worker states is preferred; the client's own is used when the reply has none.
    emit incomplete(incomplete_text(reply.time_limit_s.value_or(limit_s_), reply.unsearched));
}

// ---------------------------------------------------------------------------------
// Case-number search.

CaseNoClient::CaseNoClient(QObject* parent)
    : QObject(parent),
      client_(jobs::job_kind(worker::WORKER_NAME, jobs::limits::CASE_NO_SEARCH), this) {
    connect(&client_, &jobs::WorkerClient::ended, this, [this](const JobEnd& end) {
        // Comes before the result, so receivers of the signals below already know that the search
        // is over.
        emit running_changed(false);
        if (end.kind == JobEndKind::FailedToStart)
            log(QStringLiteral("cannot start case-number worker: %1").arg(end.reason));
        const auto outcome =
            jobs::outcome_of<AuctionItems>(end, jobs::texts::CASE_NO_SEARCH, case_no_items);
        // A time-out carries a failure too, whose text is used here, so it has to be tested before
        // the general failure.
        if (outcome.reply)
            emit succeeded(*outcome.reply);
        else if (outcome.timed_out)
            emit timed_out(outcome.failure->text);
        else if (outcome.failure)
            emit failed(outcome.failure->text, outcome.failure->details);
    });
}

// Refuses a second search while one runs, where the condition search would cancel the first. True
// means that the request was accepted; a job that cannot start is reported through the signals.
bool CaseNoClient::start(const worker::CaseNoRequest& request) {
    if (client_.running()) return false;
    // Emitted before the start so that the false from the ended handler cannot come ahead of it.
    emit running_changed(true);
    client_.start(worker::to_json(worker::Request(request)));
    return true;
}

// ---------------------------------------------------------------------------------
// The watched items' case list.

CaseListClient::CaseListClient(QObject* parent)
    : QObject(parent),
      client_(jobs::job_kind(worker::WORKER_NAME, jobs::limits::CASE_NO_SEARCH), this) {
    client_.kind().has_progress = true;
    connect(&client_, &jobs::WorkerClient::progress, this, &CaseListClient::progress);
    // Unlike the case-number search, a time-out has no signal of its own here and arrives as
    // failed.
    connect(&client_, &jobs::WorkerClient::ended, this, [this](const JobEnd& end) {
        emit running_changed(false);
        if (end.kind == JobEndKind::FailedToStart)
            log(QStringLiteral("cannot start case-list worker: %1").arg(end.reason));
        const auto outcome =
            jobs::outcome_of<AuctionItems>(end, jobs::texts::CASE_NO_SEARCH, case_list_items);
        if (outcome.reply)
            emit succeeded(*outcome.reply);
        else if (outcome.failure)
            emit failed(outcome.failure->text, outcome.failure->details);
    });
}

bool CaseListClient::start(const worker::CaseListRequest& request) {
    if (client_.running()) return false;
    // Set for each start, because the limit depends on the number of cases.
    client_.kind().time_limit_s =
        jobs::limits::case_list_time_limit_s(static_cast<int>(request.cases.size()));
    emit running_changed(true);
    client_.start(worker::to_json(worker::Request(request)));
    return true;
}

// The output read so far is dropped: the end that cancel returns serves only to tell whether
// anything was running. Returns false, without a signal, if nothing was.
bool CaseListClient::stop() {
    if (!client_.cancel()) return false;
    log(QStringLiteral("case-list search stopped by user"));
    emit running_changed(false);
    emit stopped();
    return true;
}

// ---------------------------------------------------------------------------------
// The morning run's search.

platform::Result<worker::Reply> search_blocking(const SearchQuery& query, double time_limit_s) {
    jobs::WorkerJobKind kind = jobs::job_kind(worker::WORKER_NAME, jobs::limits::SEARCH_MORNING);
    // The worker stops by itself shortly before the request's limit; the job's limit
    // is the last resort for a worker that hangs.
    kind.time_limit_s = time_limit_s + jobs::limits::SEARCH_MORNING_MARGIN_S;
    worker::ConditionRequest request = worker::condition_request(query);
    request.time_limit_s = time_limit_s;
    // Holds the calling thread until the job ends, so it does not belong on a thread that must
    // stay responsive.
    const JobEnd end = jobs::run_blocking(kind, worker::to_json(worker::Request(request)));
    if (end.kind == JobEndKind::TimedOut) {
        // What the worker had read by then counts, as an incomplete reply.
        worker::Reply reply = worker::reply_from_json(end.output);
        if (reply.ok) {
            // Overrides what the worker wrote, since it was ended from outside. The reply stays ok
            // and its error holds the time-out text, so a caller has to look at complete and not
            // at ok alone.
            reply.complete = false;
            reply.error = jobs::end_text(jobs::texts::SEARCH_MORNING, end);
            return reply;
        }
    }
    // Also takes a time-out whose output was no good reply, which then becomes an ordinary
    // failure.
    return jobs::outcome_of<worker::Reply>(end, jobs::texts::SEARCH_MORNING, morning_reply)
        .result();
}

// Returns either the items or a failure with its message. Output left by a time-out gets no
// special treatment here, unlike in search_blocking.
platform::Result<AuctionItems> case_list_blocking(const worker::CaseListRequest& request) {
    jobs::WorkerJobKind kind = jobs::job_kind(worker::WORKER_NAME, jobs::limits::CASE_NO_SEARCH);
    kind.time_limit_s =
        jobs::limits::case_list_time_limit_s(static_cast<int>(request.cases.size()));
    const JobEnd end = jobs::run_blocking(kind, worker::to_json(worker::Request(request)));
    platform::Result<worker::Reply> reply =
        jobs::outcome_of<worker::Reply>(end, jobs::texts::SEARCH_MORNING, morning_reply).result();
    if (!reply) return platform::Failure{reply.message()};
    return std::move(reply->results);
}

}  // namespace search
