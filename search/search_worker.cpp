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

namespace 경매검색_워커 {

using platform::Json;

namespace {

QString g_progress_path;

// A text member; null, missing, another type or blank text count as absent.
std::optional<QString> text_of(const Json& input, const char* key) {
    const QString v = platform::json_qstring(input, key);
    if (v.trimmed().isEmpty()) return std::nullopt;
    return v;
}

std::optional<QStringList> list_of(const Json& input, const char* key) {
    auto it = input.find(key);
    if (it == input.end() || it->is_null()) return std::nullopt;
    QStringList out;
    if (it->is_array()) {
        for (const Json& v : *it)
            if (v.is_string()) out << QString::fromStdString(v.get<std::string>());
    } else if (it->is_string()) {
        out << QString::fromStdString(it->get<std::string>());
    }
    return out;
}

QString kind_of(const std::exception& e) {
    if (dynamic_cast<const 경매검색::SearchError*>(&e)) return QStringLiteral("SearchError");
    if (dynamic_cast<const browser::TimeoutError*>(&e)) return QStringLiteral("TimeoutError");
    if (dynamic_cast<const browser::LaunchError*>(&e)) return QStringLiteral("LaunchError");
    if (dynamic_cast<const browser::Error*>(&e)) return QStringLiteral("BrowserError");
    return QStringLiteral("Exception");
}

QString dump(const Json& j) { return QString::fromStdString(platform::dump_json(j, platform::JsonStyle::Job)); }

}  // namespace

void _dlog(const QString& message) { platform::append_debug_log(platform::pid_tag("worker"), message); }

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
    _dlog(QStringLiteral("worker main() start exe=%1 LOCALAPPDATA=%2 chrome setting=%3 USERPROFILE=%4")
              .arg(argv.value(0), env.value(QStringLiteral("LOCALAPPDATA")), platform::chrome_path_setting(),
                   env.value(QStringLiteral("USERPROFILE"))));
    if (argv.size() < 3) {
        _dlog(QStringLiteral("worker needs <in.json> <out.json> [<progress.txt>]"));
        return jobs::exit_code(jobs::ExitStatus::MissingArguments);
    }
    const QString in_path = argv.at(1);
    const QString out_path = argv.at(2);
    g_progress_path = argv.size() > 3 ? argv.at(3) : QString();

    const Json input = platform::read_json_file(in_path);
    if (!input.is_object()) {
        _dlog(QStringLiteral("cannot read the input object from %1").arg(in_path));
        return jobs::exit_code(jobs::ExitStatus::InputUnreadable);
    }

    Json output = Json::object();
    try {
        if (!platform::json_qstring(input, "사건번호").isEmpty()) {
            _dlog(QStringLiteral("calling search_by_case_no with %1").arg(dump(input)));
            std::optional<QString> court;
            if (input.contains("법원") && input["법원"].is_string()) court = platform::json_qstring(input, "법원");
            const Json items = 경매검색::search_by_case_no(platform::json_qstring(input, "사건번호"), court);
            _dlog(QStringLiteral("search_by_case_no returned %1 results").arg(items.size()));
            output["ok"] = true;
            output["results"] = items;
            output["total"] = items.size();
        } else {
            _dlog(QStringLiteral("calling search_auctions with %1").arg(dump(input)));
            const 경매검색::SearchResult r = 경매검색::search_auctions(
                text_of(input, "sido"), list_of(input, "sigungu"), text_of(input, "category_main"),
                text_of(input, "category_mid"), text_of(input, "category_sub"), text_of(input, "price_min"),
                text_of(input, "price_max"), text_of(input, "date_start"), text_of(input, "date_end"),
                경매검색::DEFAULT_MAX_ITEMS, &_progress_cb);
            _dlog(QStringLiteral("search_auctions returned %1 results, total=%2").arg(r.items.size()).arg(r.total));
            output["ok"] = true;
            output["results"] = r.items;
            output["total"] = r.total;
        }
    } catch (const std::exception& e) {
        _dlog(QStringLiteral("search failed (%1): %2").arg(kind_of(e), QString::fromUtf8(e.what())));
        output = Json::object();
        output["ok"] = false;
        output["error"] = std::string(e.what());
    } catch (...) {
        _dlog(QStringLiteral("search failed (unknown failure)"));
        output = Json::object();
        output["ok"] = false;
        output["error"] = "알 수 없는 오류";
    }

    try {
        platform::write_json_file(out_path, output, platform::JsonStyle::Job);
    } catch (const std::exception& e) {
        _dlog(QStringLiteral("cannot write %1: %2").arg(out_path, QString::fromUtf8(e.what())));
        return jobs::exit_code(jobs::ExitStatus::OutputUnwritable);
    }
    _dlog(QStringLiteral("worker main() finished, wrote %1").arg(out_path));
    return jobs::exit_code(jobs::ExitStatus::Ok);
}

}  // namespace 경매검색_워커
