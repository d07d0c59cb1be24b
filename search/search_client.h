// The window's and the morning run's side of the search worker (경매검색_워커,
// search_job.h): a typed client per search that owns its job, knows its timings
// (jobs/job_limits.h), writes the request, reads the reply and maps every end of the
// job to one signal with the user's text (jobs/job_texts.h).
//
// The condition search follows the worker's progress and its results so far; its limit
// starts from the work asked for (initial_time_limit_s) and grows with the branches the
// worker finds, up to jobs::limits::SEARCH_WINDOW_MAX_S. A search that ran out of time
// keeps what the worker had read (succeeded with the incomplete reply's status); a
// search stopped by the user keeps it too (kept). A case-number search has its own
// client and limit. Nothing here waits for a worker but search_blocking, which is for
// the morning run.
#pragma once

#include <QObject>
#include <optional>

#include "jobs/worker_client.h"
#include "platform/result.h"
#include "search/auction_item.h"
#include "search/search_job.h"
#include "search/search_query.h"

namespace search {

class SearchClient : public QObject {
    Q_OBJECT
public:
    explicit SearchClient(QObject* parent = nullptr);

    // The job's kind (tools and tests may change it before a start).
    jobs::WorkerJobKind& job_kind() { return client_.kind(); }
    // Tools and tests: every later search gets this limit, which does not grow with the
    // work; absent: the limit follows the work.
    void set_fixed_limit(std::optional<double> seconds) { fixed_limit_s_ = seconds; }
    bool running() const { return client_.running(); }
    jobs::WorkerJob* job() const { return client_.job(); }

    // Starts a search of the query with the client's limit; a running one is cancelled
    // first without a signal. A job that cannot start ends with failed.
    void start(const SearchQuery& query);
    // Cancels a running search; true when one was running (then stopped, and kept when
    // the worker had read items).
    bool stop();
    // Cancels a running search without a signal.
    void cancel();

signals:
    void running_changed(bool running);
    void progress(const QString& text);
    // The items in the site's order; total is the site's count (the number of items
    // when the worker gave none); status is the text for the status label
    // (worker::result_text).
    void succeeded(const search::AuctionItems& items, long long total, const QString& status);
    // After succeeded, when districts were left out (their time ran out): the message
    // that names them.
    void incomplete(const QString& message);
    // The sentence for the user and, for a failure of a known kind, the technical text
    // behind "자세히" (jobs/failure_texts.h).
    void failed(const QString& message, const QString& details = QString());
    void stopped();
    // After stopped, when the worker had read items: those items and the status.
    void kept(const search::AuctionItems& items, const QString& status);

private:
    void on_ended(const jobs::JobEnd& end);
    void report(const worker::Reply& reply);
    void set_running(bool running);

    jobs::WorkerClient client_;
    bool running_ = false;
    double limit_s_ = 0;  // the running search's limit
    std::optional<double> fixed_limit_s_;
};

class CaseNoClient : public QObject {
    Q_OBJECT
public:
    explicit CaseNoClient(QObject* parent = nullptr);

    jobs::WorkerJobKind& job_kind() { return client_.kind(); }
    bool running() const { return client_.running(); }
    jobs::WorkerJob* job() const { return client_.job(); }

    // Starts a search unless one is running (then false, nothing happens).
    bool start(const worker::CaseNoRequest& request);

signals:
    void running_changed(bool running);
    void succeeded(const search::AuctionItems& items);
    // As SearchClient::failed.
    void failed(const QString& message, const QString& details = QString());
    void timed_out(const QString& message);

private:
    jobs::WorkerClient client_;
};

// The case-number searches of the watched items in one worker job, for the watchlist
// window: the request of case_list_blocking with its limit
// (jobs::limits::case_list_time_limit_s of the cases asked), the worker's progress
// (which case it is at), nothing waited for. A job that ended otherwise than with the
// worker's reply gives its end text as the failure; a stopped job gives nothing of it.
class CaseListClient : public QObject {
    Q_OBJECT
public:
    explicit CaseListClient(QObject* parent = nullptr);

    bool running() const { return client_.running(); }
    jobs::WorkerJob* job() const { return client_.job(); }

    // Starts the searches unless a job is running (then false, nothing happens).
    bool start(const worker::CaseListRequest& request);
    // Cancels the running job; true when one was running (then stopped).
    bool stop();

signals:
    void running_changed(bool running);
    void progress(const QString& text);
    // The items of every case found (a case the site does not list has none).
    void succeeded(const search::AuctionItems& items);
    // As SearchClient::failed.
    void failed(const QString& message, const QString& details = QString());
    void stopped();

private:
    jobs::WorkerClient client_;
};

// The morning run's condition search, waited for: the reply (also an incomplete one),
// or the failure for the log. The job's limit is the search's plus
// jobs::limits::SEARCH_MORNING_MARGIN_S. A job killed at its limit gives what the
// worker had read by then as an incomplete reply whose error says so, or the failure
// when it had read nothing. Needs a QCoreApplication.
platform::Result<worker::Reply> search_blocking(const SearchQuery& query, double time_limit_s);

// The case-number searches of a list of cases in one worker job, waited for: the items
// of the cases found, or the failure (a job that ended otherwise than finished gives
// its end text; nothing of it counts). The job's limit:
// jobs::limits::case_list_time_limit_s. Needs a QCoreApplication.
platform::Result<AuctionItems> case_list_blocking(const worker::CaseListRequest& request);

}  // namespace search
