/*
 * Searches the court auction site by conditions or by case number and returns its rows as auction
 * items. A condition search takes one district after another on one open page: a query fills the
 * form, is sent, has its answer checked for a refusal, and is then either paged through or, when
 * the site counts more than max_items, split into narrower queries that go the same way. The
 * Search object carries what these queries share: the items and their keys, the time limit, and
 * the record of what was not read, which the hooks receive as snapshots. A refused first page ends
 * the whole search with a SearchError, while a refused later page ends the paging of its query and
 * keeps what was read. Case numbers are checked for their form before the site is asked.
 */
#include "search/auction_search.h"

#include <QDate>
#include <QRegularExpression>
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/browser/browser.h"
#include "platform/debug_log.h"
#include "platform/service_addresses.h"
#include "search/auction_item_p.h"
#include "search/auction_search_p.h"
#include "search/browser_court_site.h"
#include "search/court_timing.h"
#include "search/options.h"

namespace search {

using platform::Json;

namespace {

// For log lines: an absent value appears as "None", so it can be told apart from an empty text.
QString or_none(const std::optional<QString>& v) {
    return v ? *v : QStringLiteral("None");
}

// A missing key and a value that is not an object both give the shared static null, so calls can
// be nested without a check at each level. The result is a reference into the object passed in,
// which must outlive it.
const Json& member(const Json& object, const char* key) {
    static const Json null_value;
    if (!object.is_object()) return null_value;
    auto it = object.find(key);
    return it == object.end() ? null_value : *it;
}

// The name in progress texts: the district, else the province, else 전체.
QString region_name(const RegionQuery& q) {
    if (q.sigungu) return *q.sigungu;
    if (q.sido) return *q.sido;
    return QStringLiteral("전체");
}

// Appends the items whose de-duplication key is new.
void append_new(std::vector<AuctionItem>& into, std::set<std::string>& seen,
                const std::vector<AuctionItem>& items) {
    for (const AuctionItem& item : items) {
        // insert tells whether the key was new, so the first item with a key stays and later ones
        // are dropped. The set must belong to the list it guards, or items go missing from it.
        if (seen.insert(dedup_key(item)).second) into.push_back(item);
    }
}

// One result page's rows, read with one retry; absent when both tries failed or the
// site refused the page (a block lasts an hour and a refusal is the site's answer to
// this request, so a refused page is not asked again).
std::optional<Json> read_page(CourtSite& site, int n) {
    QString last_error;
    // An exception is what leads to another try. A refusal returns from inside the loop, and so
    // does a page that was read, even one without rows.
    for (int attempt = 1; attempt <= PAGE_TRIES; ++attempt) {
        try {
            const SiteAnswer answer = site.fetch_page(n);
            if (_site_refusal(answer)) {
                platform::append_process_log(
                    "core", QStringLiteral("page %1 refused by the site (attempt %2), stopping "
                                           "pagination: %3")
                                .arg(n)
                                .arg(attempt)
                                .arg(_answer_for_log(answer)));
                return std::nullopt;
            }
            // An answer without a row list becomes an empty array here, so it counts as read;
            // more_pages then takes the empty page as the end.
            Json rows = _result_rows(answer.body);
            platform::append_process_log(
                "core",
                QStringLiteral("got search response (page %1, attempt %2)").arg(n).arg(attempt));
            return rows;
        } catch (const std::exception& e) {
            last_error = QString::fromUtf8(e.what());
            platform::append_process_log("core",
                                         QStringLiteral("page %1 fetch failed (attempt %2): %3")
                                             .arg(n)
                                             .arg(attempt)
                                             .arg(last_error));
            // Runs after the last failed try as well, so giving up on a page costs this pause too.
            site.pause(COURT_TIMING.failed_page_ms);
        }
    }
    platform::append_process_log(
        "core", QStringLiteral("page %1 fetch failed after retry, stopping pagination: %2")
                    .arg(n)
                    .arg(last_error));
    // The caller stops paging on this and keeps the pages it already has; no error reaches the
    // user from here.
    return std::nullopt;
}

}  // namespace

QString search_url() {
    return platform::service_url("court_auction", QStringLiteral("/pgj/index.on"));
}

// The result is an array whatever the body holds, so callers can loop over it without a type
// check. It cannot tell a refusal from an empty result, which is why _site_refusal has to run
// first.
Json _result_rows(const Json& body) {
    const Json& rows = member(member(body, "data"), "dlt_srchResult");
    return rows.is_array() ? rows : Json::array();
}

// The kind is found by comparing the user's text, so it depends on _site_refusal returning
// BLOCKED_MESSAGE unchanged. A prefix added there would turn Blocked into Other.
platform::FailureKind _refusal_kind(const QString& why) {
    return why == QString::fromUtf8(BLOCKED_MESSAGE) ? platform::FailureKind::Blocked
                                                     : platform::FailureKind::Other;
}

// Gives the text for the user when the site refused, or nothing when the answer can be read. The
// tests run from the most specific to the most general: the block, the errors object, then the two
// status numbers.
std::optional<QString> _site_refusal(const SiteAnswer& answer) {
    const Json& body = answer.body;
    const Json& data = member(body, "data");
    const Json& ipcheck = member(data, "ipcheck");
    const Json& message = member(body, "message");
    const QString message_text = message.is_string()
                                     ? QString::fromStdString(message.get<std::string>()).trimmed()
                                     : QString();
    // Tested before errors and status, so a blocked answer that also carries an error is still
    // reported as a block. An absent ipcheck is null, which equals neither false nor "false", and
    // so is no sign of a block.
    if (ipcheck == Json(false) || ipcheck == Json("false") ||
        message_text.contains(QStringLiteral("비정상적인 접속")) ||
        message_text.contains(QStringLiteral("차단되었습니다")))
        return QString::fromUtf8(BLOCKED_MESSAGE);

    const auto refused = [](const QString& why) {
        return QString::fromUtf8(REFUSED_MESSAGE_PREFIX) + why;
    };
    const Json& errors = member(body, "errors");
    // An errors object counts as a refusal by itself, whatever the status. The text is the first
    // of these that is filled: errorMessage, errorCode, the HTTP status. A null or absent errors
    // member goes on to the status check.
    if (errors.is_object()) {
        const Json& text = member(errors, "errorMessage");
        if (text.is_string() &&
            !QString::fromStdString(text.get<std::string>()).trimmed().isEmpty())
            return refused(QString::fromStdString(text.get<std::string>()).trimmed());
        const Json& code = member(errors, "errorCode");
        if (code.is_string() && !code.get<std::string>().empty())
            return refused(QString::fromStdString(code.get<std::string>()));
        return refused(QStringLiteral("HTTP %1").arg(answer.status));
    }
    // The body may carry its own status beside the HTTP one, as a number or as text; _to_int reads
    // both, and anything else counts as not given.
    const std::optional<long long> status = _to_int(member(body, "status"));
    // An HTTP status of 0 is taken as not known and passes. The HTTP status may be anything from
    // 200 to 299, the body's must be exactly 200. HTTP 200 with a body status of "500" and no
    // message gives "HTTP 500"; HTTP 503 without a body status gives "HTTP 503".
    const bool bad_status = (answer.status != 0 && (answer.status < 200 || answer.status > 299)) ||
                            (status && *status != 200);
    if (bad_status)
        return refused(!message_text.isEmpty()
                           ? message_text
                           : QStringLiteral("HTTP %1").arg(status && *status != 200
                                                               ? static_cast<int>(*status)
                                                               : answer.status));
    return std::nullopt;
}

QString _answer_for_log(const SiteAnswer& answer) {
    constexpr int LIMIT = 600;
    QString body =
        QString::fromStdString(platform::dump_json(answer.body, platform::JsonStyle::Job));
    // The size is read before the assignment replaces the text, so the note states the full
    // length: a body of 2000 characters is logged as its first 600 and "… (2000 characters)".
    if (body.size() > LIMIT)
        body = body.left(LIMIT) + QStringLiteral("… (%1 characters)").arg(body.size());
    // The body goes in last, because a later arg() would replace any "%1" that the site's text
    // happens to contain.
    return QStringLiteral("HTTP %1 %2").arg(answer.status).arg(body);
}

// Collects the sub categories below all middle categories of 토지, each once. _is_building_usage
// uses them to discount building keywords that are merely part of a land category's name.
QStringList _land_usage_words(const Json& options) {
    QStringList words;
    const QString land = QStringLiteral("토지");
    for (const QString& middle : option_middle_categories(options, land))
        for (const QString& sub : option_sub_categories(options, land, middle))
            if (!words.contains(sub)) words << sub;
    // Added when the options lack it, so that a building keyword found inside this word does not
    // make the land a building.
    if (!words.contains(QStringLiteral("공장용지"))) words << QStringLiteral("공장용지");
    return words;
}

// A usage is a building when some building keyword stands outside every land word. With 공장 as a
// keyword, "공장용지" is no building, since the keyword (0 to 2) lies within the land word (0 to 4);
// "공장용지, 공장" is one, since the second 공장 starts at 6. An absent text counts as no building.
bool _is_building_usage(const std::optional<QString>& text, const QStringList& land_words) {
    const QString t = text.value_or(QString());
    // The spans of the text that name a land category.
    std::vector<std::pair<qsizetype, qsizetype>> land;
    for (const QString& w : land_words) {
        // An empty word is found at every position and would only add empty spans.
        if (w.isEmpty()) continue;
        // The search resumes one character after the last hit, not after its end, so overlapping
        // occurrences are found too.
        for (qsizetype at = t.indexOf(w); at >= 0; at = t.indexOf(w, at + 1))
            land.emplace_back(at, at + w.size());
    }
    for (const char* word : BUILDING_USAGE_KEYWORDS) {
        const QString k = QString::fromUtf8(word);
        for (qsizetype at = t.indexOf(k); at >= 0; at = t.indexOf(k, at + 1)) {
            bool inside_land = false;
            // Spans are half-open, and the keyword must lie wholly within one of them. A keyword
            // that reaches past the land word still counts as a building.
            for (const auto& [from, to] : land)
                if (from <= at && at + k.size() <= to) inside_land = true;
            if (!inside_land) return true;
        }
    }
    return false;
}

// Loads the options and rebuilds the land words on each call. For many items, build the words once
// and use the overload above, as Search does.
bool _is_building_usage(const std::optional<QString>& text) {
    return _is_building_usage(text, _land_usage_words(load_options()));
}

// A value that is not a text is treated like an absent usage, so the answer is false.
bool _is_building_usage(const Json& usage) {
    return _is_building_usage(
        usage.is_string() ? std::optional<QString>(QString::fromStdString(usage.get<std::string>()))
                          : std::nullopt);
}

// C. One district on the open form: the conditions and the first page. Absent when the
// site does not offer the district (nothing is searched then).
namespace {

struct FirstPage {
    std::vector<AuctionItem> items;
    // The site's count for the whole query, which can be far above the number of items on this
    // page; paging and splitting are decided by it.
    long long total = 0;
};

// Expects the search form to be open. It sets the conditions, sends them and reads page 1, and it
// has two ways to fail: an absent result for a district that is not offered, and a SearchError for
// a refusal.
std::optional<FirstPage> first_page(CourtSite& site, const RegionQuery& q) {
    // 1.–4. The conditions.
    if (!site.fill_conditions(q)) {
        platform::append_process_log(
            "core",
            QStringLiteral(
                "sigungu '%1' not in site dropdown for %2 — skipping this region instead of "
                "searching unfiltered")
                .arg(or_none(q.sigungu), or_none(q.sido)));
        return std::nullopt;
    }
    // 5. Send.
    platform::append_process_log("core",
                                 QStringLiteral("clicking search button, waiting for response"));
    const SiteAnswer answer = site.submit();
    // Must come before the rows are read, since _result_rows would turn a refusal into an empty
    // list that looks like a search without hits. Nothing in Search catches this error, so it ends
    // the remaining districts too.
    if (const std::optional<QString> why = _site_refusal(answer)) {
        platform::append_process_log(
            "core",
            QStringLiteral("search refused by the site (page 1): %1").arg(_answer_for_log(answer)));
        throw SearchError(*why, _refusal_kind(*why));
    }
    const Json& body = answer.body;
    // 6. Page 1.
    platform::append_process_log("core", QStringLiteral("got search response (page 1)"));
    FirstPage out;
    out.items = _parse_items(_result_rows(body));
    const std::optional<long long> total =
        _to_int(member(member(member(body, "data"), "dma_pageInfo"), "totalCnt"));
    // Without a readable totalCnt the page's own length stands in, so more_pages sees nothing left
    // to fetch and asks for no further page.
    out.total = total ? *total : static_cast<long long>(out.items.size());
    return out;
}

// 7. Further pages, up to max_items items or page 10; 8. at most max_items.
void more_pages(CourtSite& site, const RegionQuery& q, long long total,
                std::vector<AuctionItem>& items,
                const std::function<void(const QString&)>& report_cb) {
    // The smaller of the caller's limit and the site's count, so paging stops as soon as either is
    // reached. The items passed in must already hold page 1, because the loop starts at page 2.
    const long long wanted = std::min<long long>(q.max_items, total);
    for (int n = 2; static_cast<long long>(items.size()) < wanted && n <= PAGE_LIMIT; ++n) {
        if (!site.has_page_button(n)) break;
        if (report_cb) report_cb(QStringLiteral("검색 중... (%1페이지)").arg(n));
        const std::optional<Json> rows = read_page(site, n);
        // A failed, refused or empty page ends the paging; asking for later ones would leave a
        // gap.
        if (!rows || rows->empty()) break;
        for (AuctionItem& item : _parse_items(*rows)) items.push_back(std::move(item));
    }
    // The last page read may overshoot the limit. With ten rows a page, a count of 100 and
    // max_items 25, pages 2 and 3 bring the list to 30, and it is cut to 25 here. A negative limit
    // is handled apart, as the cast would make it a huge size.
    if (q.max_items >= 0 && items.size() > static_cast<size_t>(q.max_items))
        items.resize(static_cast<size_t>(q.max_items));
    if (q.max_items < 0) items.clear();
}

// Reads the form's date style, "2025.03.10". Absent, differently written or impossible dates give
// nothing, and callers then neither split nor label the period.
std::optional<QDate> period_day(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    const QDate d = QDate::fromString(text->trimmed(), QStringLiteral("yyyy.MM.dd"));
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

// Writes the same style that period_day reads. The two must stay in step, or a period that was
// split once could not be split again.
QString period_text(const QDate& d) {
    return d.toString(QStringLiteral("yyyy.MM.dd"));
}

// The year is left out: 2025.03.10 becomes "3월 10일".
QString day_label(const QDate& d) {
    return QStringLiteral("%1월 %2일").arg(d.month()).arg(d.day());
}

// The price band of a query as positions in PRICE_STEPS: the lower bound 0 (none) to
// 21, the upper bound 1 to 22 (none). A label that is not a step sets no bound (the
// form ignores it).
int step_index(const std::optional<QString>& label) {
    // The scan below starts at 1 because position 0 stands for no bound, which is also the answer
    // for an unknown label.
    if (!label) return 0;
    for (size_t i = 1; i < PRICE_STEPS.size(); ++i)
        if (*label == QString::fromUtf8(PRICE_STEPS[i])) return static_cast<int>(i);
    return 0;
}
// One past the last step, so it must be tested for before PRICE_STEPS is indexed with an upper
// bound.
constexpr int NO_UPPER = static_cast<int>(PRICE_STEPS.size());

// step_index answers 0 for no bound. That already is the open lower end, but for the upper end it
// has to become NO_UPPER. A query without prices therefore spans 0 to NO_UPPER.
std::pair<int, int> price_band(const RegionQuery& q) {
    const int lo = step_index(q.price_min);
    const int hi = step_index(q.price_max);
    return {lo, hi == 0 ? NO_UPPER : hi};
}

// The reverse of price_band. Both ends index PRICE_STEPS unless they are the open value, so lo
// must be below NO_UPPER and hi between 1 and NO_UPPER.
void set_price_band(RegionQuery& q, int lo, int hi) {
    q.price_min =
        lo == 0 ? std::nullopt
                : std::optional<QString>(QString::fromUtf8(PRICE_STEPS[static_cast<size_t>(lo)]));
    q.price_max =
        hi == NO_UPPER
            ? std::nullopt
            : std::optional<QString>(QString::fromUtf8(PRICE_STEPS[static_cast<size_t>(hi)]));
}

// What a query narrows beyond `base`: the deepest category, the period, the band.
QStringList narrowing(const RegionQuery& q, const RegionQuery& base);

// The state of one condition search: the districts searched, the one being searched,
// the time budget and the reports.
class Search {
public:
    // Copies the base query but keeps references to the site and the hooks, so both must outlive
    // the object.
    Search(CourtSite& site, const RegionQuery& base, const SearchHooks& hooks)
        : site_(site), base_(base), hooks_(hooks) {
        // The limit lives in the result because branch can raise it while the search runs. The 0
        // for a missing limit is not compared with anything, since fits asks has_limit first.
        out_.time_limit_s = hooks.time_limit_s.value_or(0);
        land_only_ = base.category_main && *base.category_main == QStringLiteral("토지");
        // Loaded once here, as filtered needs the words for each item, and left empty when the
        // main category is not 토지.
        if (land_only_) land_words_ = _land_usage_words(load_options());
    }

    SearchResult run(const std::optional<QStringList>& sigungu) {
        // 1. The district list.
        std::vector<std::optional<QString>> districts;
        if (sigungu && !sigungu->isEmpty()) {
            for (const QString& d : *sigungu) districts.emplace_back(d);
        } else {
            // No list, or an empty one, means a single search without a district, which covers the
            // whole province or country of the base query.
            districts.emplace_back(std::nullopt);
        }
        districts_total_ = districts.size() > 1 ? static_cast<int>(districts.size()) : 0;

        // 2. Each district in order.
        for (size_t i = 0; i < districts.size(); ++i) {
            RegionQuery q = base_;
            q.sigungu = districts[i];
            // The first district is searched whatever the time left, so even a very tight limit
            // brings some result.
            if (i > 0 && !fits(q)) {
                for (size_t j = i; j < districts.size(); ++j)
                    out_.unsearched << districts[j].value_or(QString());
                platform::append_process_log(
                    "core",
                    QStringLiteral("time limit %1s near (elapsed %2s, a district's budget %3s): "
                                   "stopping before %4, %5 districts not searched")
                        .arg(out_.time_limit_s)
                        .arg(elapsed(), 0, 'f', 1)
                        .arg(search_budget_s(_form_choices(q)), 0, 'f', 1)
                        .arg(or_none(districts[i]))
                        .arg(out_.unsearched.size()));
                break;
            }
            // While this district runs, the ones after it are listed for checkpoint as not
            // searched. The list is emptied after the district's last checkpoint.
            for (size_t j = i + 1; j < districts.size(); ++j)
                upcoming_ << districts[j].value_or(QString());
            report(QStringLiteral("검색 중... (%1)").arg(region_name(q)));
            platform::append_process_log(
                "core", QStringLiteral("searching sigungu=%1").arg(or_none(districts[i])));
            // The state of one district starts afresh here, before branch fills it. The position
            // in out_.missed marks where this district's own misses begin.
            district_ = q;
            district_count_ = 0;
            district_items_.clear();
            district_seen_.clear();
            district_missed_from_ = out_.missed.size();
            in_district_ = true;
            branch(q, false);
            // Switched off before the district is merged into out_. Otherwise the checkpoint below
            // would add its count and items a second time.
            in_district_ = false;
            // The site's own count, taken before de-duplication and the usage filter, so it can
            // exceed the number of items even when all pages were read.
            out_.total += district_count_;
            // Filtered as a whole and not branch by branch, because the sub-category step decides
            // by whether any item of the district matches.
            append_new(out_.items, seen_, filtered(district_items_));
            if (districts_total_ > 0) ++districts_done_;
            checkpoint();
            upcoming_.clear();
        }
        return out_;
    }

private:
    double elapsed() const { return hooks_.elapsed_s ? hooks_.elapsed_s() : 0.0; }

    // A limit without a clock cannot be measured, so both hooks are needed; with either missing,
    // the search runs without a limit.
    bool has_limit() const {
        return hooks_.time_limit_s.has_value() && hooks_.elapsed_s != nullptr;
    }

    // True when the search of q fits in the time left.
    bool fits(const RegionQuery& q) const {
        // Compares with the limit as it stands now, including what branch has added. With a limit
        // of 100 s, a margin of 5 s and 80 s elapsed, a budget of 15 s fits and one of 16 s does
        // not.
        if (!has_limit()) return true;
        return elapsed() + search_budget_s(_form_choices(q)) <= out_.time_limit_s - hooks_.margin_s;
    }

    // The count of districts is added when more than one is known: with 2 of 5 done the text ends
    // in "지역 2곳 끝, 3곳 남음".
    void report(const QString& text) const {
        if (!hooks_.progress) return;
        if (districts_total_ <= 0) {
            hooks_.progress(text);
            return;
        }
        hooks_.progress(text + QStringLiteral(" — 지역 %1곳 끝, %2곳 남음")
                                   .arg(districts_done_)
                                   .arg(districts_total_ - districts_done_));
    }

    // The 토지 post-filter and the sub-category narrowing of one district's items.
    std::vector<AuctionItem> filtered(const std::vector<AuctionItem>& items) const {
        std::vector<AuctionItem> kept;
        for (const AuctionItem& item : items) {
            // An item without a usage text is kept, since it is not known to be a building.
            if (land_only_ && _is_building_usage(item.용도, land_words_)) continue;
            kept.push_back(item);
        }
        // Uses the sub category the user asked for, not one that a split has put into a branch.
        if (base_.category_sub && !kept.empty()) {
            std::vector<AuctionItem> narrowed;
            for (const AuctionItem& item : kept)
                if (item.용도.value_or(QString()).contains(*base_.category_sub))
                    narrowed.push_back(item);
            if (!narrowed.empty()) kept = std::move(narrowed);  // none contains it: keep them all
        }
        return kept;
    }

    // The result so far for the hooks: the district being searched is in it with what
    // was read of it, and what is left of it counts as not read for lack of time.
    void checkpoint() const {
        if (!hooks_.checkpoint) return;
        // Works on copies of the result and the keys. The district is merged for good in run, and
        // changing out_ or seen_ here would make that merge drop its items.
        SearchResult so_far = out_;
        if (in_district_) {
            so_far.total += district_count_;
            std::set<std::string> seen = seen_;
            append_new(so_far.items, seen, filtered(district_items_));
            // Counts the items before filtering, since the site's count knows nothing of the
            // filter. With a count of 300, 120 items read and 30 already recorded as missed, the
            // snapshot reports 150 as out of time.
            long long accounted = static_cast<long long>(district_items_.size());
            for (size_t i = district_missed_from_; i < out_.missed.size(); ++i)
                accounted += out_.missed[i].items;
            if (district_count_ > accounted)
                so_far.missed.push_back({MissReason::OutOfTime,
                                         district_count_ - accounted,
                                         {_branch_label(district_, base_)}});
        }
        so_far.unsearched = upcoming_ + out_.unsearched;
        hooks_.checkpoint(so_far);
    }

    // Callers pass a plain difference, which can be zero or negative when branches return more
    // keys than the site counted; such a call records nothing.
    void miss(MissReason reason, long long items, QStringList branches) {
        if (items <= 0) return;
        out_.missed.push_back({reason, items, std::move(branches)});
    }

    // One branch: its search, and its split when it counts more than max_items. Every
    // item it counts is read or reported in out_.missed. Returns the keys of the items
    // read in it (its own pages and its branches').
    std::set<std::string> branch(const RegionQuery& q, bool extra) {
        // Calls itself for the children of a split. The flag extra is false for the district's own
        // query and true for the children.
        const QString label = _branch_label(q, base_);
        site_.open_detail_search();
        const std::optional<FirstPage> first = first_page(site_, q);
        // Added before the check for an absent page, so a district the form does not offer adds
        // its floor as well, while searches counts the queries that were sent.
        out_.stats.floor_ms += search_floor_ms(_form_choices(q));
        std::set<std::string> read;
        if (!first) return read;
        ++out_.stats.searches;
        if (extra) ++out_.stats.extra_splits;
        // Set by the district's own query alone. The children count parts of the same items, so
        // taking their totals would spoil the district's figure.
        if (!extra) district_count_ = first->total;

        // Misses recorded from this position on come from the children; the balance at the end
        // subtracts them.
        const size_t missed_before = out_.missed.size();
        std::vector<AuctionItem> items = first->items;
        // Records keys in two places: read gets each key this branch saw, even one that another
        // branch found first, while the district's list gets new items only. The branch can so be
        // checked against its own count.
        const auto keep = [&](const std::vector<AuctionItem>& got) {
            for (const AuctionItem& item : got) read.insert(dedup_key(item));
            append_new(district_items_, district_seen_, got);
        };
        // Fetches the pages after the first and stores everything. Storing page 1 twice does no
        // harm, as both records go by key.
        const auto read_all = [&] {
            more_pages(site_, q, first->total, items, [this](const QString& t) { report(t); });
            keep(items);
            checkpoint();
        };
        const auto size = [](const std::set<std::string>& keys) {
            return static_cast<long long>(keys.size());
        };

        // Stays empty when the count is within max_items, when splitting is off, or when no level
        // of the order can divide the query; the query is then read as it is.
        std::vector<RegionQuery> children;
        if (first->total > q.max_items && hooks_.split)
            children = _split_branches(site_, q, hooks_.order);
        if (children.empty()) {
            read_all();
            // Counts distinct keys, so a row that the site repeats on two pages leaves a
            // shortfall. A count of 40 with 38 keys records 2 as SiteShort; a count of 300 with
            // 100 read under max_items 100 records 200 as Unsplittable.
            const long long left = first->total - size(read);
            if (left <= 0) return read;
            if (first->total > q.max_items) {
                platform::append_process_log(
                    "core",
                    QStringLiteral("%1: count %2 > max_items %3 and no further split: %4 items "
                                   "not read")
                        .arg(label)
                        .arg(first->total)
                        .arg(q.max_items)
                        .arg(left));
                miss(MissReason::Unsplittable, left, {label});
            } else {
                platform::append_process_log("core",
                                             QStringLiteral("%1: count %2 but %3 items read")
                                                 .arg(label)
                                                 .arg(first->total)
                                                 .arg(size(read)));
                miss(MissReason::SiteShort, left, {label});
            }
            return read;
        }

        // The branches found grow the limit by their budgets.
        if (hooks_.limit_grows && has_limit())
            for (const RegionQuery& c : children)
                out_.time_limit_s += search_budget_s(_form_choices(c));
        // Page 1 is stored before any child runs, because time may run out before the children
        // bring its items again. The limit has been raised by now, so the check below already
        // reckons with it.
        keep(items);
        checkpoint();
        if (!fits(children.front())) {
            // No time for the split: as much as one search shows, the rest reported.
            read_all();
            platform::append_process_log(
                "core", QStringLiteral("%1: count %2 > max_items %3, no time left to split it")
                            .arg(label)
                            .arg(first->total)
                            .arg(q.max_items));
            // Whatever the extra pages did not bring is put down to time and not to the site,
            // because a split was possible.
            miss(MissReason::OutOfTime, first->total - size(read), {label});
            return read;
        }
        platform::append_process_log(
            "core", QStringLiteral("total %1 > max_items %2 for %3: splitting into %4 branches")
                        .arg(first->total)
                        .arg(q.max_items)
                        .arg(label)
                        .arg(children.size()));
        // A province split into its districts: the progress counts them.
        const bool district_split = !q.sigungu && children.front().sigungu;
        if (district_split && districts_total_ == 0)
            districts_total_ = static_cast<int>(children.size());
        QStringList skipped;
        for (const RegionQuery& c : children) {
            // Once a child is skipped the later ones are skipped too, even if a cheaper one would
            // still fit, so the searched children form an unbroken start of the list.
            if (!skipped.isEmpty() || !fits(c)) {
                skipped << _branch_label(c, base_);
                continue;
            }
            report(QStringLiteral("검색 중... (%1 - %2, 결과가 많아 나눠서 조회)")
                       .arg(region_name(q), split_label(c, q)));
            const std::set<std::string> got = branch(c, true);
            // The children's keys count as read by this branch, so its balance, and that of a
            // branch above it, covers the whole subtree.
            read.insert(got.begin(), got.end());
            if (district_split) ++districts_done_;
        }
        if (!skipped.isEmpty())
            platform::append_process_log(
                "core", QStringLiteral("time limit %1s near (elapsed %2s): %3 branches of %4 not "
                                       "searched")
                            .arg(out_.time_limit_s)
                            .arg(elapsed(), 0, 'f', 1)
                            .arg(skipped.size())
                            .arg(label));
        // What the children have reported themselves is taken off, so no item is reported twice.
        // With a count of 500, 420 keys read and 30 reported by children, 50 remain: out of time
        // under the skipped labels, or SiteShort under this branch's label when none was skipped.
        long long accounted = size(read);
        for (size_t i = missed_before; i < out_.missed.size(); ++i)
            accounted += out_.missed[i].items;
        const long long left = first->total - accounted;
        if (left > 0)
            miss(skipped.isEmpty() ? MissReason::SiteShort : MissReason::OutOfTime, left,
                 skipped.isEmpty() ? QStringList{label} : skipped);
        return read;
    }

    // What a branch adds to its parent, for the progress text: the district, the
    // category as "{main}" or "{main}/{middle}" (or the sub category), the period, the band.
    static QString split_label(const RegionQuery& c, const RegionQuery& parent) {
        // The first difference found names the child. The category tests also ask for a value,
        // because a split can clear the sub category, and that difference has no name to show.
        if (c.sigungu != parent.sigungu) return c.sigungu.value_or(QString());
        if (c.category_sub != parent.category_sub && c.category_sub) return *c.category_sub;
        if (c.category_mid != parent.category_mid && c.category_mid)
            return QStringLiteral("%1/%2").arg(c.category_main.value_or(QString()),
                                               *c.category_mid);
        if (c.category_main != parent.category_main && c.category_main) return *c.category_main;
        return narrowing(c, parent).join(QLatin1Char(' '));
    }

    CourtSite& site_;
    // The query as the user asked it; labels and filters are measured against it, however deep a
    // split goes.
    const RegionQuery base_;
    const SearchHooks& hooks_;
    // Holds finished districts, but also the misses of the running one and the current time limit.
    SearchResult out_;
    // Keys of the items in out_.items, across districts. The keys of the running district are kept
    // apart in district_seen_ until it is merged.
    std::set<std::string> seen_;
    bool land_only_ = false;
    QStringList land_words_;
    // The district being searched.
    bool in_district_ = false;
    RegionQuery district_;
    long long district_count_ = 0;
    // Unfiltered, because the balance against the site's count needs each item read; filtered is
    // applied when they leave this list.
    std::vector<AuctionItem> district_items_;
    std::set<std::string> district_seen_;
    size_t district_missed_from_ = 0;
    QStringList upcoming_;
    // A total of 0 means that districts are not being counted, and report then leaves the numbers
    // out.
    int districts_total_ = 0, districts_done_ = 0;
};

}  // namespace

// The branches of an overflowing query at the first level of the order that applies.
std::vector<RegionQuery> _split_branches(CourtSite& site, const RegionQuery& q,
                                         const SplitOrder& order) {
    // Each child is a copy of the query, max_items included, narrowed at one level. Levels that
    // cannot divide it are passed over, and an empty result tells branch to read the query
    // unsplit.
    std::vector<RegionQuery> out;
    const auto with = [&q](auto&& change) {
        RegionQuery c = q;
        change(c);
        return c;
    };
    for (const SplitLevel level : order) {
        switch (level) {
            case SplitLevel::Districts:
                // Needs a province without a district. A query for the whole country passes on to
                // the next level of the order.
                if (q.sido && !q.sigungu)
                    for (const QString& d : site.districts(*q.sido))
                        out.push_back(with([&](RegionQuery& c) { c.sigungu = d; }));
                break;
            case SplitLevel::Categories:
                // Goes one step deeper per split: main, then middle, then sub category. A child
                // that still overflows comes back here through branch and takes the next step.
                if (!q.category_main) {
                    for (const char* m : CATEGORY_MAIN_VALUES)
                        out.push_back(with([&](RegionQuery& c) {
                            c.category_main = QString::fromUtf8(m);
                            // A sub category has meaning only below a chosen main and middle
                            // category, so one left in the query is dropped when the level above
                            // it changes.
                            c.category_sub.reset();
                        }));
                } else if (!q.category_mid) {
                    const QStringList middles = site.middle_categories(*q.category_main);
                    // A single choice would make a child with the same hits as its parent, which
                    // divides nothing; two or more are needed here and for the sub categories
                    // below.
                    if (middles.size() > 1) {
                        for (const QString& m : middles)
                            out.push_back(with([&](RegionQuery& c) {
                                c.category_mid = m;
                                c.category_sub.reset();
                            }));
                    } else if (middles.size() == 1) {
                        // One middle category: its sub categories at once.
                        const QStringList subs = site.sub_categories(*q.category_main, middles[0]);
                        if (subs.size() > 1)
                            for (const QString& s : subs)
                                out.push_back(with([&](RegionQuery& c) {
                                    c.category_mid = middles[0];
                                    c.category_sub = s;
                                }));
                    }
                } else if (!q.category_sub) {
                    const QStringList subs = site.sub_categories(*q.category_main, *q.category_mid);
                    if (subs.size() > 1)
                        for (const QString& s : subs)
                            out.push_back(with([&](RegionQuery& c) { c.category_sub = s; }));
                }
                break;
            case SplitLevel::Period: {
                const std::optional<QDate> from = period_day(q.date_start);
                const std::optional<QDate> to = period_day(q.date_end);
                // A period with a missing or unreadable end, or of a single day, cannot be halved,
                // and the next level of the order is tried.
                if (from && to && *from < *to) {
                    const qint64 days = from->daysTo(*to) + 1;
                    // Both end days count. From 2025.03.01 to 2025.03.10 there are 10 days, the
                    // middle is the 1st plus 4 days, and the halves are 1 to 5 and 6 to 10 March.
                    // An odd number of days gives the first half one more.
                    const QDate mid = from->addDays((days + 1) / 2 - 1);
                    out.push_back(with([&](RegionQuery& c) { c.date_end = period_text(mid); }));
                    out.push_back(
                        with([&](RegionQuery& c) { c.date_start = period_text(mid.addDays(1)); }));
                }
                break;
            }
            case SplitLevel::Price: {
                // Not a structured binding: the lambdas below capture both ends.
                const std::pair<int, int> band = price_band(q);
                const int lo = band.first;
                const int hi = band.second;
                // With fewer than two steps between the ends the middle would equal the lower one,
                // and a child would repeat its parent. This also passes over a band whose ends are
                // reversed.
                if (hi - lo >= 2) {
                    // Both halves share the middle step: an open band of 0 to 22 becomes 0 to 11
                    // and 11 to 22. Should an item priced on that step turn up in both, its key
                    // keeps it from being stored twice.
                    const int mid = (lo + hi) / 2;
                    out.push_back(with([&](RegionQuery& c) { set_price_band(c, lo, mid); }));
                    out.push_back(with([&](RegionQuery& c) { set_price_band(c, mid, hi); }));
                }
                break;
            }
        }
        if (!out.empty()) return out;
    }
    return out;
}

// Counts a choice only when the ones it depends on are set: a district needs its province, a
// middle category its main one, a sub category both. The time estimate of a query rests on these
// flags.
FormChoices _form_choices(const RegionQuery& q) {
    FormChoices c;
    c.period_fields = (q.date_start ? 1 : 0) + (q.date_end ? 1 : 0);
    c.province = q.sido.has_value();
    c.district = q.sido && q.sigungu;
    c.main_category = q.category_main.has_value();
    c.middle_category = q.category_main && q.category_mid;
    c.sub_category = q.category_main && q.category_mid && q.category_sub;
    return c;
}

// The floor for these choices plus a fixed allowance, turned from milliseconds into seconds; the
// divisor is a double so that fractions survive. fits compares this figure with the time left.
double search_budget_s(const FormChoices& choices) {
    return (search_floor_ms(choices) + SEARCH_ALLOWANCE_MS) / 1000.0;
}

// The first level that applies is used at each split, so a period is halved down to single days
// before districts are tried.
SplitOrder default_split_order() {
    return {SplitLevel::Period, SplitLevel::Districts, SplitLevel::Categories, SplitLevel::Price};
}

// Periods are halved only once a district is fixed, or when the query has no province to divide.
SplitOrder districts_first_split_order() {
    return {SplitLevel::Districts, SplitLevel::Period, SplitLevel::Categories, SplitLevel::Price};
}

// Categories are divided as deep as they go before the period is touched.
SplitOrder categories_first_split_order() {
    return {SplitLevel::Districts, SplitLevel::Categories, SplitLevel::Period, SplitLevel::Price};
}

// Names a branch in logs and in the list of misses. The query as asked gives the region alone; the
// same query cut to the first five days of March in 강남구 gives "강남구 3월 1일~3월 5일".
QString _branch_label(const RegionQuery& q, const RegionQuery& base) {
    return (QStringList{region_name(q)} + narrowing(q, base)).join(QLatin1Char(' '));
}

namespace {

QStringList narrowing(const RegionQuery& q, const RegionQuery& base) {
    QStringList parts;
    // Names just the deepest category that differs from the base, as the ones above it follow from
    // it.
    if (q.category_sub && q.category_sub != base.category_sub)
        parts << *q.category_sub;
    else if (q.category_mid && q.category_mid != base.category_mid)
        parts << *q.category_mid;
    else if (q.category_main && q.category_main != base.category_main)
        parts << *q.category_main;
    if (q.date_start != base.date_start || q.date_end != base.date_end) {
        const std::optional<QDate> from = period_day(q.date_start);
        const std::optional<QDate> to = period_day(q.date_end);
        if (from && to)
            parts << (*from == *to ? day_label(*from)
                                   : QStringLiteral("%1~%2").arg(day_label(*from), day_label(*to)));
    }
    // Expects q to be the base or a narrowing of it. A changed band whose lower end is 0 then has
    // a real upper step, which the lookup below relies on, since NO_UPPER is no position in
    // PRICE_STEPS.
    if (price_band(q) != price_band(base)) {
        const auto [lo, hi] = price_band(q);
        const QString low = QString::fromUtf8(PRICE_STEPS[static_cast<size_t>(lo)]);
        if (lo == 0)
            parts << QStringLiteral("%1 이하").arg(
                QString::fromUtf8(PRICE_STEPS[static_cast<size_t>(hi)]));
        else if (hi == NO_UPPER)
            parts << QStringLiteral("%1 이상").arg(low);
        else
            parts << QStringLiteral("%1~%2").arg(
                low, QString::fromUtf8(PRICE_STEPS[static_cast<size_t>(hi)]));
    }
    return parts;
}

}  // namespace

// One search of one district on the open form, with paging.
SearchResult _search_one_region(CourtSite& site, const RegionQuery& q,
                                const ProgressCb& progress_cb) {
    // One plain query without split, time limit or usage filter. The total is the site's count and
    // may exceed the items; both stay empty when the district is not offered.
    SearchResult out;
    const std::optional<FirstPage> first = first_page(site, q);
    if (!first) return out;
    out.total = first->total;
    out.items = first->items;
    more_pages(site, q, first->total, out.items, progress_cb);
    return out;
}

SearchResult _search_districts(CourtSite& site, const RegionQuery& base,
                               const std::optional<QStringList>& sigungu,
                               const SearchHooks& hooks) {
    return Search(site, base, hooks).run(sigungu);
}

// A. The condition search.
SearchResult search_auctions(const SearchQuery& query, int max_items, const SearchHooks& hooks) {
    RegionQuery base;
    // Copies the shared filters only. The district list goes to the search separately, which puts
    // one district at a time into its query.
    static_cast<QueryFilters&>(base) = query;
    base.max_items = max_items;

    // One browser and page for every district.
    browser::Page* page = nullptr;
    // The browser must stay open until the last query, because the site object works on its page.
    std::unique_ptr<browser::Browser> b = open_court_page(page);
    dismiss_popups(*page);
    BrowserCourtSite site(*page);
    SearchResult out = _search_districts(site, base, query.sigungu, hooks);
    // Not reached when the search throws; the unique_ptr then destroys the browser as the error
    // passes through.
    b->close();
    return out;
}

// The case-number search.
namespace {

// The court, year and number of a case-number search, or the SearchError of its form.
CaseAsk case_ask(const QString& case_no, const std::optional<QString>& court_name) {
    // Tied to the start but not to the end, so text after the number is ignored: " 2008 타경 25092
    // (1)" gives the year 2008 and the number 25092.
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d{4})\\s*타경\\s*(\\d+)"));
    const QRegularExpressionMatch m = pattern.match(case_no);
    if (!m.hasMatch())
        throw SearchError(
            QStringLiteral("사건번호 형식을 인식하지 못했습니다: '%1' (예: 2008타경25092)")
                .arg(case_no));
    if (!court_name || court_name->trimmed().isEmpty())
        throw SearchError(QStringLiteral(
            "법원경매정보 사이트는 사건번호 검색 시 법원 지정을 요구합니다. 법원 이름(예: "
            "서울중앙지방법원, 천안지원)을 입력해주세요."));
    return {court_name->trimmed(), m.captured(1), m.captured(2)};
}

}  // namespace

std::vector<AuctionItem> search_case_list(
    const std::vector<std::pair<QString, std::optional<QString>>>& cases,
    const ProgressCb& progress) {
    // All cases are checked before the site is asked, so one badly written number or missing court
    // fails the whole list without a request.
    std::vector<CaseAsk> asks;
    asks.reserve(cases.size());
    for (const auto& [case_no, court] : cases) asks.push_back(case_ask(case_no, court));
    // Brings the cases of one court together and keeps their given order within it. The items
    // therefore come back by court and not in the order of the input.
    std::stable_sort(asks.begin(), asks.end(),
                     [](const CaseAsk& a, const CaseAsk& b) { return a.court < b.court; });
    std::vector<AuctionItem> items;
    for (const Json& rows : case_list_rows(asks, progress)) {
        // Rows that are empty or no list add nothing. Unlike search_by_case_no, this function
        // raises no error of its own for a case without hits.
        std::vector<AuctionItem> found = _parse_items(rows);
        items.insert(items.end(), found.begin(), found.end());
    }
    return items;
}

std::vector<AuctionItem> search_by_case_no(const QString& case_no,
                                           const std::optional<QString>& court_name) {
    const CaseAsk ask = case_ask(case_no, court_name);
    const QString& court = ask.court;
    const Json rows = case_no_rows(court, ask.year, ask.number);
    // No rows is an error here, because the user asked for one particular case and needs to hear
    // that it was not found.
    if (rows.empty())
        throw SearchError(
            QStringLiteral("'%1' %2 사건을 찾을 수 없습니다. 사건번호를 확인해주세요.")
                .arg(court, case_no));
    return _parse_items(rows);
}

}  // namespace search
