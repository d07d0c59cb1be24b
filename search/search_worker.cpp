#include "search/search_worker.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <exception>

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
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The facility is told where its browser lies by the "chrome" setting (there is no
    // environment variable for it), so that setting is logged in its place.
    _dlog(QStringLiteral(
              "worker main() start exe=%1 LOCALAPPDATA=%2 chrome setting=%3 USERPROFILE=%4")
              .arg(argv.value(0), env.value(QStringLiteral("LOCALAPPDATA")),
                   platform::chrome_path_setting(), env.value(QStringLiteral("USERPROFILE"))));
    if (argv.size() < 3) {
        _dlog(QStringLiteral("worker needs <in.json> <out.json> [<progress.txt>]"));
        return jobs::exit_code(jobs::ExitStatus::MissingArguments);
    }
    const QString& in_path = argv.at(1);
    const QString& out_path = argv.at(2);
    g_progress_path = argv.size() > 3 ? argv.at(3) : QString();

    const Json input = platform::read_json_file(in_path);
    if (!input.is_object()) {
        _dlog(QStringLiteral("cannot read the input object from %1").arg(in_path));
        return jobs::exit_code(jobs::ExitStatus::InputUnreadable);
    }

    const Request request = request_from_json(input);
    Reply reply;
    try {
        if (const auto* c = std::get_if<CaseNoRequest>(&request)) {
            _dlog(QStringLiteral("calling search_by_case_no with %1").arg(dump(input)));
            std::vector<경매검색::AuctionItem> items =
                경매검색::search_by_case_no(c->사건번호, c->법원);
            _dlog(QStringLiteral("search_by_case_no returned %1 results").arg(items.size()));
            const auto n = static_cast<long long>(items.size());
            reply = Reply::success(std::move(items), n);
        } else {
            const auto& q = std::get<ConditionRequest>(request);
            _dlog(QStringLiteral("calling search_auctions with %1").arg(dump(input)));
            경매검색::SearchResult r = 경매검색::search_auctions(
                q.sido, q.sigungu, q.category_main, q.category_mid, q.category_sub, q.price_min,
                q.price_max, q.date_start, q.date_end, 경매검색::DEFAULT_MAX_ITEMS, &_progress_cb);
            _dlog(QStringLiteral("search_auctions returned %1 results, total=%2")
                      .arg(r.items.size())
                      .arg(r.total));
            reply = Reply::success(std::move(r.items), r.total);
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
