// The window's two court searches, without widgets: the typed clients of the search
// worker (search/search_client.h) with the window's part around them.
//
// A condition search cancels the one before it, saves the conditions to 검색조건.json
// and runs through search::SearchClient, which reports its progress texts, then either
// its items with the site's total or one failure message; a search that ends incomplete
// reports its items with the status text that says what is missing, then, when
// districts were left out, search_incomplete naming them. Stopping a search keeps what
// the worker had read by then (search_kept). A case-number search runs one at a time
// through search::CaseNoClient and reports its items, a failure message or its
// time-out. Every report is a signal; the window and its panels only connect to them.
// Nothing here ever waits for a worker.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <optional>

#include "jobs/worker_job.h"
#include "search/auction_item.h"
#include "search/search_client.h"
#include "search/search_job.h"
#include "search/search_query.h"

namespace app {

// The box that says how a case-number search's items went into the table: `added` new
// rows on top, `present` of its items already there. "이미 결과 표에 있는 사건입니다." when
// none was new, "{n}건 추가, {m}건은 이미 표에 있습니다" when some were there, else
// "{n}건을 결과 표 맨 위에 추가했습니다.".
struct CaseNoNotice {
    QString title;
    QString text;
};
CaseNoNotice case_no_added_notice(int added, int present);

class SearchController : public QObject {
    Q_OBJECT
public:
    explicit SearchController(QObject* parent = nullptr);

    // The two job kinds (jobs/job_limits.h: SEARCH_WINDOW, CASE_NO_SEARCH); tools and
    // tests may shorten the case-number limit before starting a job.
    jobs::WorkerJobKind& search_job_kind() { return search_.job_kind(); }
    // Tools and tests: every later condition search gets this limit, which does not
    // grow with the work; absent: the limit follows the work.
    void set_fixed_search_limit(std::optional<double> seconds) { search_.set_fixed_limit(seconds); }
    jobs::WorkerJobKind& case_no_job_kind() { return case_no_.job_kind(); }

    // The running jobs, null when none.
    jobs::WorkerJob* search_job() const { return search_.job(); }
    jobs::WorkerJob* case_no_job() const { return case_no_.job(); }
    bool search_running() const { return search_.running(); }
    bool case_no_running() const { return case_no_.running(); }

    // Starts a condition search; a running one is cancelled first. search_started
    // comes before anything else.
    void start_search(const search::SearchQuery& query);
    // The last condition search started, and when (for the export's conditions sheet);
    // none before the first.
    const std::optional<search::SearchQuery>& last_query() const { return last_query_; }
    const QDateTime& last_started_at() const { return last_started_at_; }
    // Cancels a running condition search; true when one was running (then
    // search_stopped was emitted).
    bool stop_search();
    // Starts a case-number search unless one is running (then false, nothing happens).
    bool start_case_no_search(const search::worker::CaseNoRequest& request);

signals:
    void search_running_changed(bool running);
    void search_started();
    void search_progress(const QString& text);
    // The items in the site's order; total is the site's count (the number of items
    // when the worker gave none); status is the text for the status label
    // (search::worker::result_text).
    void search_succeeded(const search::AuctionItems& items, long long total,
                          const QString& status);
    // The sentence for the user and the technical details (search_client.h: failed).
    void search_failed(const QString& message, const QString& details = QString());
    // After search_succeeded of a search that left districts out (its time ran out
    // before them): the message for the user that names them.
    void search_incomplete(const QString& message);
    void search_stopped();
    // After search_stopped, when the worker had read items: those items and the status.
    void search_kept(const search::AuctionItems& items, const QString& status);

    void case_no_running_changed(bool running);
    void case_no_succeeded(const search::AuctionItems& items);
    void case_no_failed(const QString& message, const QString& details = QString());
    void case_no_timed_out(const QString& message);

private:
    std::optional<search::SearchQuery> last_query_;
    QDateTime last_started_at_;
    search::SearchClient search_;
    search::CaseNoClient case_no_;
};

}  // namespace app
