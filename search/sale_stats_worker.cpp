/*
 * Estimates the expected price of each requested item from the site's statistics. For every item,
 * main asks answer_of for the answers of its groups and periods; answer_of looks in the maps of
 * this run, then in the day cache, and only then sends a request through SiteSession. The figures
 * found become candidates for expected_price, and the whole reply is written again after each
 * item. Answers are shared between items by the request's key, so items of the same court and
 * province cost their requests once.
 */
#include "search/sale_stats_worker.h"

#include <exception>
#include <map>
#include <memory>
#include <set>

#include "jobs/dispatch.h"
#include "jobs/exit_status.h"
#include "platform/browser/browser.h"
#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/json_file.h"
#include "search/browser_court_site.h"
#include "search/sale_stats_job.h"
#include "search/sale_stats_p.h"

namespace search::stats::worker {

namespace {

// The statistics path (용도별 매각통계), relative to the site's base.
constexpr const char* STATS_PATH = "/pgj/pgj164/selectRletCortDspslStats.on";
// Given to the evaluate call that waits for the fetch, so it bounds one statistics request, not
// the run.
constexpr int FETCH_TIMEOUT_MS = 30000;

// The user's text for any answer that could not be had; the precise reason goes to the process
// log.
const char* const UNREADABLE = "법원경매정보 매각통계를 읽지 못했습니다";

class StatsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// The site does not know the group (a court or province missing from its drop-downs):
// the group has no figures, the item is estimated from the broader groups.
class UnknownGroup : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The court site in one browser, opened at the first answer the cache does not hold.
class SiteSession {
public:
    // Runs on every way out of main after the session is made, including the early return for an
    // unwritable output. Without a cache miss there is no browser to close.
    ~SiteSession() {
        if (browser_) browser_->close();
    }

    // Returns the site's answer as parsed JSON without judging its content, which is left to
    // read_answer. Throws UnknownGroup for a name without a code and other exceptions when the
    // request fails.
    Json answer(const StatsRequest& r) {
        // Has to come first: it fills the code maps and sets page_, both used below.
        open();
        QString code;
        // The country has no code, so it skips the lookup and can never be an unknown group.
        if (r.level != Level::Nation) {
            const auto& codes = r.level == Level::Court ? courts_ : provinces_;
            const auto it = codes.find(r.name);
            if (it == codes.end())
                throw UnknownGroup(
                    QStringLiteral("the site's drop-down offers no %1").arg(r.name).toStdString());
            code = it->second;
        }
        const QString body =
            QString::fromStdString(platform::dump_json(r.body(code), platform::JsonStyle::Job));
        // The body is encoded twice: dump_json makes the request's JSON text, and the second dump
        // makes that text a quoted, escaped string literal for the script. The fetch runs inside
        // the page, so the relative path and the same-origin setting give it the site's address
        // and session cookie.
        const QString script =
            QStringLiteral(
                "fetch(%1, {method: 'POST', credentials: 'same-origin', headers: "
                "{'Content-Type': 'application/json;charset=UTF-8', 'Accept': "
                "'application/json'}, body: %2}).then(async r => ({status: r.status, text: "
                "await r.text()}))")
                .arg(QString::fromStdString(Json(STATS_PATH).dump()),
                     QString::fromStdString(Json(body.toStdString()).dump()));
        // Counted before the call, so a request that times out or is refused counts as sent.
        ++requests;
        const Json got = page_->evaluate(script, FETCH_TIMEOUT_MS);
        // A result without a status reads as 0 and is refused below like any other status but 200.
        const int status = got.value("status", 0);
        platform::append_process_log(
            "worker", QStringLiteral("statistics %1: HTTP %2").arg(r.key()).arg(status));
        if (status != 200)
            throw StatsError(
                QStringLiteral("the statistics answer is HTTP %1").arg(status).toStdString());
        Json parsed = platform::parse_json(got.value("text", std::string()));
        if (parsed.is_null()) throw StatsError("the statistics answer is not JSON");
        return parsed;
    }

    int requests = 0;

private:
    void open() {
        if (browser_) return;
        browser_ = open_court_page(page_);
        // The order matters: open_court_page sets page_, and the drop-downs are read from the page
        // as the click leaves it.
        click_gdstl_search(*page_);
        courts_ = options_of(sel::COURT);
        provinces_ = options_of(sel::PROVINCE);
        platform::append_process_log("worker", QStringLiteral("statistics: %1 courts, %2 provinces")
                                                   .arg(courts_.size())
                                                   .arg(provinces_.size()));
    }

    // Maps each option's trimmed text to its value, since requests name a group by text and the
    // site wants its code. Options with an empty value are left out; if two share a text, the
    // later one wins.
    std::map<QString, QString> options_of(const char* selector) {
        const Json list = page_->evaluate(
            QStringLiteral("Array.from(document.querySelector(%1).options).map(o => "
                           "[o.value, o.textContent.trim()])")
                .arg(QString::fromStdString(Json(selector).dump())));
        std::map<QString, QString> out;
        if (!list.is_array()) return out;
        for (const Json& o : list)
            if (o.is_array() && o.size() == 2 && o[0].is_string() && o[1].is_string() &&
                !o[0].get<std::string>().empty())
                out[QString::fromStdString(o[1].get<std::string>())] =
                    QString::fromStdString(o[0].get<std::string>());
        return out;
    }

    std::unique_ptr<browser::Browser> browser_;
    // Null until open has run.
    browser::Page* page_ = nullptr;
    std::map<QString, QString> courts_, provinces_;
};

// Writes for example "3/12". A failed write is ignored, because progress is only for display and
// must not end a run whose results can still be written.
void write_progress(const QString& path, int done, int total) {
    if (path.isEmpty()) return;
    try {
        platform::write_file_atomic(path, QStringLiteral("%1/%2").arg(done).arg(total).toUtf8());
    } catch (const std::exception&) {
    }
}

}  // namespace

int main(const QStringList& argv) {
    const auto files = jobs::read_worker_files(argv, "worker");
    if (const auto* status = std::get_if<jobs::ExitStatus>(&files)) return jobs::exit_code(*status);
    const QString& out_path = std::get<jobs::WorkerFiles>(files).out_path;
    const Request request = request_from_json(std::get<jobs::WorkerFiles>(files).input);
    // The progress path is optional; with an empty one write_progress does nothing.
    const QString progress = argv.size() > 3 ? argv.at(3) : QString();
    // Taken once, so a run that passes midnight keeps the same periods, keys and cache date to its
    // end.
    const QDate today = platform::today();

    Reply reply;
    // Every result starts as an empty optional, so even the first out.json has one null per item.
    reply.results.resize(request.items.size());
    const auto write = [&]() {
        platform::write_json_file(out_path, to_json(reply), platform::JsonStyle::Job);
    };
    // Written before any work, so an unwritable output is found before a browser is opened.
    try {
        write();
    } catch (const std::exception&) {
        return jobs::exit_code(jobs::ExitStatus::OutputUnwritable);
    }

    DayCache cache(cache_path(), today);
    SiteSession site;
    // Each answer of this run once: read, or the reason it could not be had.
    std::map<QString, StatsAnswer> read;
    std::map<QString, QString> failed;
    // Returns the answer for a request, or null when it could not be had, in which case failed
    // holds the reason under the same key. The pointer stays good while later answers are added,
    // since a std::map does not move its elements.
    const auto answer_of = [&](const StatsRequest& r) -> const StatsAnswer* {
        const QString key = r.key();
        // A request that failed is not sent again in this run, so an unreachable site costs one
        // wait per key and not one per item.
        if (failed.count(key)) return nullptr;
        if (const auto it = read.find(key); it != read.end()) return &it->second;
        Json raw;
        bool from_cache = false;
        if (const Json* kept = cache.find(key)) {
            raw = *kept;
            from_cache = true;
        } else {
            try {
                raw = site.answer(r);
            } catch (const UnknownGroup& e) {
                platform::append_process_log(
                    "worker", QStringLiteral("statistics %1: %2").arg(key, e.what()));
                // An unknown group is stored as an answer without rows. It is not null, so the
                // item goes on to its broader groups, and it is not put in the day cache.
                return &read.emplace(key, StatsAnswer{}).first->second;
            } catch (const std::exception& e) {
                platform::append_process_log(
                    "worker", QStringLiteral("statistics %1 failed: %2").arg(key, e.what()));
                failed[key] = QString::fromUtf8(e.what());
                return nullptr;
            }
        }
        StatsAnswer a = read_answer(raw);
        if (!a.problem.isEmpty()) {
            platform::append_process_log(
                "worker", QStringLiteral("statistics %1 unreadable: %2").arg(key, a.problem));
            failed[key] = a.problem;
            return nullptr;
        }
        // Reached once per key, so cached and skipped_rows count answers, not items: two items of
        // one court and province add at most six to cached, not twelve. Only an answer that
        // read_answer accepted gets into the cache.
        if (from_cache)
            ++reply.cached;
        else
            cache.put(key, raw);
        reply.skipped_rows += a.skipped;
        return &read.emplace(key, std::move(a)).first->second;
    };

    const int total = static_cast<int>(request.items.size());
    write_progress(progress, 0, total);
    for (int i = 0; i < total; ++i) {
        const ItemRequest& item = request.items[static_cast<size_t>(i)];
        ItemResult result;
        // The appraisal is tested first, so an item that lacks both is reported as "감정가 없음". Such
        // an item sends no request.
        if (item.감정가 <= 0 || item.용도.isEmpty()) {
            result.error =
                item.감정가 <= 0 ? QStringLiteral("감정가 없음") : QStringLiteral("물건종류 없음");
        } else {
            std::vector<GroupFigures> candidates;
            QString failure;
            // Gathers the figures of all groups and periods before any is weighed; the choice
            // among them is left to expected_price.
            for (const StatsRequest& r : requests_for(item.법원, item.시도, today)) {
                const StatsAnswer* a = answer_of(r);
                if (!a) {
                    failure = failed[r.key()];
                    // One missing answer fails the whole item, whichever group it belongs to.
                    // Passing over it would let a less preferred group stand in for it unnoticed.
                    break;
                }
                GroupFigures g{r.level, r.name, r.period.months, std::nullopt};
                // A group that sold none of the usage still becomes a candidate, without figures,
                // so that an estimate without a price can name the last group weighed.
                if (const UsageFigures* f = a->find(item.용도)) g.figures = *f;
                candidates.push_back(g);
            }
            if (!failure.isEmpty()) {
                result.error = QString::fromUtf8(UNREADABLE);
            } else {
                result.ok = true;
                result.estimate = expected_price(item.감정가, item.용도, candidates);
            }
        }
        reply.results[static_cast<size_t>(i)] = result;
        // The session's running total is copied before each write, so a stopped run leaves the
        // right count too.
        reply.requests = site.requests;
        write_progress(progress, i + 1, total);
        try {
            write();
        } catch (const std::exception&) {
            return jobs::exit_code(jobs::ExitStatus::OutputUnwritable);
        }
    }
    cache.save();
    // Set only after the last item; it tells a finished reply from the ones written on the way.
    reply.done = true;
    reply.requests = site.requests;
    try {
        write();
    } catch (const std::exception&) {
        return jobs::exit_code(jobs::ExitStatus::OutputUnwritable);
    }
    return jobs::exit_code(jobs::ExitStatus::Ok);
}

}  // namespace search::stats::worker
