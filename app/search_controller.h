// The window's two court searches as worker jobs of 경매검색_워커, without widgets.
//
// A condition search cancels the one before it, saves the conditions to
// 검색조건.json, writes the ConditionRequest as the job's input and reports its
// progress texts, then either its items with the site's total or one failure
// message. The request carries the job's time limit: it starts from the work asked for
// (the browser's start and a search's budget per district chosen) and follows the limit
// that the worker writes into its results so far, which grows with every branch a split
// finds; so a large search is not cut at a fixed time. A search that ends incomplete
// (items it counted but could not read, or districts it did not reach) reports its
// items with the status text that says what is missing (result_text), then, when
// districts were left out, search_incomplete naming them. Stopping a search keeps what
// the worker had read by then (search_kept). A case-number search runs one at a time and reports
// its items, a failure message or its time-out. Every report is a signal; the window and its panels
// only connect to them. Each job is followed by timer callbacks (jobs/worker_job.h), so nothing
// here ever waits for a worker.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <optional>
#include <vector>

#include "jobs/worker_job.h"
#include "search/auction_item.h"
#include "search/search_conditions.h"
#include "search/search_job.h"

namespace app {

class SearchController : public QObject {
    Q_OBJECT
public:
    explicit SearchController(QObject* parent = nullptr);

    // The two job kinds (condition search: first poll 200 ms, every 200 ms, with progress
    // and the results so far followed; case-number search: 500 ms, 700 ms, 45 s); tools
    // and tests may shorten the case-number limit before starting a job.
    jobs::WorkerJobKind& search_job_kind() { return search_kind_; }
    // Tools and tests: every later condition search gets this limit, which does not
    // grow with the work; absent: the limit follows the work.
    void set_fixed_search_limit(std::optional<double> seconds) { fixed_limit_s_ = seconds; }
    jobs::WorkerJobKind& case_no_job_kind() { return case_no_kind_; }

    // The running jobs, null when none.
    jobs::WorkerJob* search_job() const { return search_job_; }
    jobs::WorkerJob* case_no_job() const { return case_no_job_; }
    bool search_running() const { return search_job_ != nullptr; }
    bool case_no_running() const { return case_no_job_ != nullptr; }

    // Starts a condition search; a running one is cancelled first. search_started
    // comes before anything else.
    void start_search(const search::SearchConditions& conditions);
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
    void search_failed(const QString& message);
    // After search_succeeded of a search that left districts out (its time ran out
    // before them): the message for the user that names them.
    void search_incomplete(const QString& message);
    void search_stopped();
    // After search_stopped, when the worker had read items: those items and the status.
    void search_kept(const search::AuctionItems& items, const QString& status);

    void case_no_running_changed(bool running);
    void case_no_succeeded(const search::AuctionItems& items);
    void case_no_failed(const QString& message);
    void case_no_timed_out(const QString& message);

private:
    void _cancel_running_search();
    bool _take_ended_search(jobs::WorkerJob* job);
    void _on_search_finished(jobs::WorkerJob* job, const platform::Json& out);
    void _on_search_failed(jobs::WorkerJob* job);
    void _on_search_timed_out(jobs::WorkerJob* job);
    void _report_results(const search::worker::Reply& reply);
    void _set_search_job(jobs::WorkerJob* job);
    void _end_case_no_job();

    jobs::WorkerJobKind search_kind_;
    jobs::WorkerJobKind case_no_kind_;
    QPointer<jobs::WorkerJob> search_job_;
    QElapsedTimer search_clock_;
    double search_limit_s_ = 0;  // the time limit of the running condition search
    std::optional<double> fixed_limit_s_;
    QPointer<jobs::WorkerJob> case_no_job_;
};

}  // namespace app
