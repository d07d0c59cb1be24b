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

namespace 경매검색_워커 {

using platform::Json;

namespace {

QString g_progress_path;

QString kind_of(const std::exception& e) {
    if (dynamic_cast<const 경매검색::SearchError*>(&e)) return QStringLiteral("SearchError");
    if (dynamic_cast<const browser::TimeoutError*>(&e)) return QStringLiteral("TimeoutError");
    if (dynamic_cast<const browser::LaunchError*>(&e)) return QStringLiteral("LaunchError");
    if (dynamic_cast<const browser::Error*>(&e)) return QStringLiteral("BrowserError");
    return QStringLiteral("Exception");
}

QString dump(const Json& j) {
    return QString::fromStdString(platform::dump_json(j, platform::JsonStyle::Job));
}

// The reply of a condition search that has not searched `unsearched` (yet).
Reply incomplete_reply(const 경매검색::SearchResult& so_far, const QStringList& unsearched) {
    Reply r = Reply::success(so_far.items, so_far.total);
    r.complete = false;
    r.unsearched = unsearched;
    return r;
}

// After each district: the results so far go to the output file, so that a window
// that runs out of time still finds them; with a time limit the search stops before a
// district that would end less than TIME_MARGIN_S before it (the longest district so
// far counts as the next one's length).
class DistrictCheckpoint {
public:
    DistrictCheckpoint(QString out_path, std::optional<double> limit_s, const QElapsedTimer& clock)
        : out_path_(std::move(out_path)), limit_s_(limit_s), clock_(clock) {}

    bool operator()(const 경매검색::SearchResult& so_far, const QStringList& unsearched) {
        const double now_s = static_cast<double>(clock_.elapsed()) / 1000.0;
        longest_s_ = std::max(longest_s_, now_s - last_s_);
        last_s_ = now_s;
        try {
            platform::write_json_file(out_path_, to_json(incomplete_reply(so_far, unsearched)),
                                      platform::JsonStyle::Job);
        } catch (const std::exception& e) {
            _dlog(QStringLiteral("cannot write the results so far to %1: %2")
                      .arg(out_path_, QString::fromUtf8(e.what())));
        }
        if (!limit_s_ || now_s + longest_s_ <= *limit_s_ - TIME_MARGIN_S) return true;
        _dlog(QStringLiteral("time limit %1s near (elapsed %2s, longest district %3s): "
                             "stopping before %4")
                  .arg(*limit_s_)
                  .arg(now_s, 0, 'f', 1)
                  .arg(longest_s_, 0, 'f', 1)
                  .arg(unsearched.value(0)));
        return false;
    }

private:
    QString out_path_;
    std::optional<double> limit_s_;
    const QElapsedTimer& clock_;
    double last_s_ = 0;
    double longest_s_ = 0;
};

}  // namespace

void _dlog(const QString& message) {
    platform::append_debug_log(platform::pid_tag("worker"), message);
}

void _progress_cb(const QString& text) {
    if (g_progress_path.isEmpty()) return;
    try {
        platform::write_file_atomic(g_progress_path, text.toUtf8());
    } catch (const std::exception&) {
    }
}

int main(const QStringList& argv) {
    QElapsedTimer clock;
    clock.start();
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The facility is told where its browser lies by the "chrome" setting (there is no
    // environment variable for it), so that setting is logged in its place.
    _dlog(QStringLiteral(
              "worker main() start exe=%1 LOCALAPPDATA=%2 chrome setting=%3 USERPROFILE=%4")
              .arg(argv.value(0), env.value(QStringLiteral("LOCALAPPDATA")),
                   platform::chrome_path_setting(), env.value(QStringLiteral("USERPROFILE"))));
    // <in.json> <out.json> [<progress.txt>]
    const auto files = jobs::read_worker_files(argv, "worker");
    if (const auto* status = std::get_if<jobs::ExitStatus>(&files)) return jobs::exit_code(*status);
    const QString& out_path = std::get<jobs::WorkerFiles>(files).out_path;
    const Json& input = std::get<jobs::WorkerFiles>(files).input;
    g_progress_path = argv.size() > 3 ? argv.at(3) : QString();

    const RequestReading reading = request_from_json(input);
    Reply reply;
    try {
        if (!reading) {
            _dlog(QStringLiteral("rejecting the input %1: %2").arg(dump(input), reading.error));
            reply = Reply::failure(reading.error);
        } else if (const auto* c = std::get_if<CaseNoRequest>(&*reading.request)) {
            _dlog(QStringLiteral("calling search_by_case_no with %1").arg(dump(input)));
            std::vector<경매검색::AuctionItem> items =
                경매검색::search_by_case_no(c->사건번호, c->법원);
            _dlog(QStringLiteral("search_by_case_no returned %1 results").arg(items.size()));
            const auto n = static_cast<long long>(items.size());
            reply = Reply::success(std::move(items), n);
        } else {
            const auto& q = std::get<ConditionRequest>(*reading.request);
            _dlog(QStringLiteral("calling search_auctions with %1").arg(dump(input)));
            경매검색::SearchResult r = 경매검색::search_auctions(
                q.sido, q.sigungu, q.category_main, q.category_mid, q.category_sub, q.price_min,
                q.price_max, q.date_start, q.date_end, 경매검색::DEFAULT_MAX_ITEMS, &_progress_cb,
                DistrictCheckpoint(out_path, q.time_limit_s, clock));
            _dlog(QStringLiteral("search_auctions returned %1 results, total=%2, unsearched=%3")
                      .arg(r.items.size())
                      .arg(r.total)
                      .arg(r.unsearched.size()));
            if (r.unsearched.isEmpty()) {
                reply = Reply::success(std::move(r.items), r.total);
            } else {
                reply = incomplete_reply(r, r.unsearched);
            }
        }
    } catch (const std::exception& e) {
        _dlog(
            QStringLiteral("search failed (%1): %2").arg(kind_of(e), QString::fromUtf8(e.what())));
        reply = Reply::failure(QString::fromUtf8(e.what()));
    } catch (...) {
        _dlog(QStringLiteral("search failed (unknown failure)"));
        reply = Reply::failure(QStringLiteral("알 수 없는 오류"));
    }

    try {
        platform::write_json_file(out_path, to_json(reply), platform::JsonStyle::Job);
    } catch (const std::exception& e) {
        _dlog(QStringLiteral("cannot write %1: %2").arg(out_path, QString::fromUtf8(e.what())));
        return jobs::exit_code(jobs::ExitStatus::OutputUnwritable);
    }
    _dlog(QStringLiteral("worker main() finished, wrote %1").arg(out_path));
    return jobs::exit_code(jobs::ExitStatus::Ok);
}

}  // namespace 경매검색_워커
