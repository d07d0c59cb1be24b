/*
 * Runs one search job from its input file to its output file. main checks the job files, turns the
 * input into a request and runs the case-number, case-list or condition search, whichever the
 * request holds. Exceptions from these searches become failure replies, so the last statement
 * writes a reply for a failed search too. While a search runs, progress texts go to the progress
 * file, and the condition search also has a Checkpoint write its partial results to the output
 * path, where the final reply later replaces them.
 */
#include "search/search_worker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <algorithm>
#include <exception>
#include <optional>

#include "jobs/dispatch.h"
#include "jobs/exit_status.h"
#include "platform/browser/browser.h"
#include "platform/debug_log.h"
#include "platform/json_file.h"
#include "platform/service_addresses.h"
#include "search/auction_search.h"
#include "search/search_job.h"
#include "search/search_worker_p.h"

namespace search::worker {

using platform::Json;

namespace {

// Set by main before a search starts. It lives at file level because _progress_cb is handed over
// as a plain function that receives the text alone.
QString g_progress_path;

// Names the exception for the log. The first matching type wins, so a general type has to stay
// below the types derived from it.
QString kind_of(const std::exception& e) {
    if (dynamic_cast<const search::SearchError*>(&e)) return QStringLiteral("SearchError");
    if (dynamic_cast<const browser::TimeoutError*>(&e)) return QStringLiteral("TimeoutError");
    if (dynamic_cast<const browser::LaunchError*>(&e)) return QStringLiteral("LaunchError");
    if (dynamic_cast<const browser::Error*>(&e)) return QStringLiteral("BrowserError");
    return QStringLiteral("Exception");
}

// The kind of a failure as the driver or the rules decided it.
platform::FailureKind kind_of_failure(const std::exception& e) {
    if (const auto* s = dynamic_cast<const search::SearchError*>(&e)) return s->kind();
    if (const auto* b = dynamic_cast<const browser::Error*>(&e)) return b->kind();
    return platform::FailureKind::Other;
}

QString dump(const Json& j) {
    return QString::fromStdString(platform::dump_json(j, platform::JsonStyle::Job));
}

// After every branch: the results so far go to the output file (atomically), so that a
// window that stops or kills the worker still finds them, and a window that follows the
// worker's limit sees it grow.
class Checkpoint {
public:
    explicit Checkpoint(QString out_path) : out_path_(std::move(out_path)) {}

    // "complete" is forced to false even when nothing is missed so far: a window that finds this
    // file after stopping the worker must not take it for the whole result.
    void operator()(const search::SearchResult& so_far) const {
        Reply r = reply_of(so_far);
        r.complete = false;
        try {
            platform::write_json_file(out_path_, to_json(r), platform::JsonStyle::Job);
        } catch (const std::exception& e) {
            // Logged and swallowed, since an exception leaving the hook would pass into
            // search_auctions and could end a search whose results are still wanted.
            platform::append_process_log("worker",
                                         QStringLiteral("cannot write the results so far to %1: %2")
                                             .arg(out_path_, QString::fromUtf8(e.what())));
        }
    }

private:
    QString out_path_;
};

}  // namespace

// The atomic write keeps the window from reading half a text. A failed write is dropped, because
// an exception thrown here would run through the search that reported the progress.
void _progress_cb(const QString& text) {
    if (g_progress_path.isEmpty()) return;
    try {
        platform::write_file_atomic(g_progress_path, text.toUtf8());
    } catch (const std::exception&) {
    }
}

int main(const QStringList& argv) {
    QElapsedTimer clock;
    // Started first, so that elapsed_s counts the reading of the input and the browser's start
    // against the time limit as well.
    clock.start();
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The facility is told where its browser lies by the "chrome" setting (there is no
    // environment variable for it), so that setting is logged in its place.
    platform::append_process_log(
        "worker",
        QStringLiteral(
            "worker main() start exe=%1 LOCALAPPDATA=%2 chrome setting=%3 USERPROFILE=%4")
            .arg(argv.value(0), env.value(QStringLiteral("LOCALAPPDATA")),
                 platform::chrome_path_setting(), env.value(QStringLiteral("USERPROFILE"))));
    // <in.json> <out.json> [<progress.txt>]
    const auto files = jobs::read_worker_files(argv, "worker");
    // Without usable job files there may be no place for a reply, so the exit status alone tells
    // the window.
    if (const auto* status = std::get_if<jobs::ExitStatus>(&files)) return jobs::exit_code(*status);
    const QString& out_path = std::get<jobs::WorkerFiles>(files).out_path;
    const Json& input = std::get<jobs::WorkerFiles>(files).input;
    g_progress_path = argv.size() > 3 ? argv.at(3) : QString();

    const RequestReading reading = request_from_json(input);
    Reply reply;
    try {
        if (!reading) {
            platform::append_process_log(
                "worker",
                QStringLiteral("rejecting the input %1: %2").arg(dump(input), reading.error));
            reply = Reply::failure(reading.error);
        } else if (const auto* c = std::get_if<CaseNoRequest>(&*reading.request)) {
            platform::append_process_log(
                "worker", QStringLiteral("calling search_by_case_no with %1").arg(dump(input)));
            std::vector<search::AuctionItem> items =
                search::search_by_case_no(c->사건번호, c->법원);
            platform::append_process_log(
                "worker",
                QStringLiteral("search_by_case_no returned %1 results").arg(items.size()));
            // The count is taken before the call: within one call the order of evaluating the
            // arguments is unspecified, and items could already have been moved from.
            const auto n = static_cast<long long>(items.size());
            reply = Reply::success(std::move(items), n);
        } else if (const auto* list = std::get_if<CaseListRequest>(&*reading.request)) {
            platform::append_process_log(
                "worker", QStringLiteral("calling search_case_list with %1").arg(dump(input)));
            std::vector<std::pair<QString, std::optional<QString>>> cases;
            for (const CaseNoRequest& one : list->cases) cases.emplace_back(one.사건번호, one.법원);
            std::vector<search::AuctionItem> items = search::search_case_list(cases, &_progress_cb);
            platform::append_process_log(
                "worker", QStringLiteral("search_case_list returned %1 results").arg(items.size()));
            const auto n = static_cast<long long>(items.size());
            reply = Reply::success(std::move(items), n);
        } else {
            const auto& q = std::get<ConditionRequest>(*reading.request);
            platform::append_process_log(
                "worker", QStringLiteral("calling search_auctions with %1").arg(dump(input)));
            search::SearchHooks hooks;
            hooks.progress = &_progress_cb;
            hooks.checkpoint = Checkpoint(out_path);
            // The timer counts milliseconds and the hook gives seconds, so 1500 becomes 1.5. The
            // capture by reference holds because clock outlives the search call.
            hooks.elapsed_s = [&clock] { return static_cast<double>(clock.elapsed()) / 1000.0; };
            hooks.time_limit_s = q.time_limit_s;
            hooks.limit_grows = q.time_limit_grows;
            // With a limit of 120 s, a branch with a budget of 30 s is started no later than 75 s
            // into the job.
            hooks.margin_s = TIME_MARGIN_S;
            const search::SearchResult r =
                search::search_auctions(q, search::DEFAULT_MAX_ITEMS, hooks);
            platform::append_process_log(
                "worker",
                QStringLiteral("search_auctions returned %1 results, total=%2, unsearched=%3, "
                               "not read=%4, searches=%5 (%6 extra splits), fixed waits %7 ms, "
                               "elapsed %8 s")
                    .arg(r.items.size())
                    .arg(r.total)
                    .arg(r.unsearched.size())
                    .arg(r.not_read())
                    .arg(r.stats.searches)
                    .arg(r.stats.extra_splits)
                    .arg(r.stats.floor_ms)
                    .arg(static_cast<double>(clock.elapsed()) / 1000.0, 0, 'f', 1));
            reply = reply_of(r);
        }
    } catch (const std::exception& e) {
        platform::append_process_log(
            "worker",
            QStringLiteral("search failed (%1): %2").arg(kind_of(e), QString::fromUtf8(e.what())));
        reply = Reply::failure(QString::fromUtf8(e.what()), kind_of_failure(e));
    } catch (...) {
        platform::append_process_log("worker", QStringLiteral("search failed (unknown failure)"));
        reply = Reply::failure(QStringLiteral("알 수 없는 오류"));
    }

    // Reached after a failed search as well, so the exit status tells how the writing of the reply
    // went; the search's own outcome is in the reply's "ok".
    return jobs::exit_code(jobs::write_worker_reply(out_path, to_json(reply), "worker",
                                                    QStringLiteral("worker main() finished")));
}

}  // namespace search::worker
