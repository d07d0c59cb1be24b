/*
 * Answers price questions from the ministry's monthly trade records. A public lookup opens a
 * LookupScope, settles the property type, resolves the address to a district code and walks the
 * months with MatchingItems; the records are then sorted into figures or a failure with its kind.
 * Months that fail are skipped and counted, and the lookup itself fails over them only when the
 * whole walk did. Deadline, failed months and tally belong to the running thread, while timeouts
 * and walk mode are shared by the process.
 */
#include "realprice/molit.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <set>
#include <thread>

#include "kakao/local_search.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "platform/paths.h"
#include "platform/service_addresses.h"
#include "realprice/molit_p.h"

namespace realprice {

namespace {

using Clock = std::chrono::steady_clock;

// Each thread counts for itself: what the worker threads of fetch_stats_each do does not show in
// the tally of the thread that called it.
thread_local NetworkTally g_tally;
std::atomic<int> g_request_timeout_ms{REQUEST_TIMEOUT_MS};
std::atomic<int> g_lookup_deadline_ms{LOOKUP_DEADLINE_MS};
std::atomic<WalkMode> g_walk_mode{WalkMode::Shared};

// The lookup running on this thread: its deadline (set by the outermost lookup) and the
// months that failed in it.
thread_local std::optional<Clock::time_point> g_deadline;
// Points at the set of the innermost open scope, or is null outside any lookup, when failed months
// are counted by the walk alone.
thread_local std::set<std::string>* g_missing = nullptr;

// Scopes nest on one thread. An inner one runs under the deadline of the outermost but collects
// failed months of its own, and hands them outward when it closes. The set holds month labels, so
// a month that fails in two walks of one lookup counts once.
class LookupScope {
public:
    // Ownership is settled before the deadline is set; afterwards an inner scope could not be told
    // from the outermost.
    LookupScope() : owns_deadline_(!g_deadline), outer_(g_missing) {
        if (owns_deadline_)
            g_deadline = Clock::now() + std::chrono::milliseconds(g_lookup_deadline_ms.load());
        g_missing = &missing_;
    }
    ~LookupScope() {
        g_missing = outer_;
        if (outer_) outer_->insert(missing_.begin(), missing_.end());
        // Only the owner clears the deadline. If an inner scope did, the next lookup under the
        // same outer scope would start with a full allowance again.
        if (owns_deadline_) g_deadline.reset();
    }
    // g_missing points into this object, so a copy would restore the pointer and clear the
    // deadline a second time.
    LookupScope(const LookupScope&) = delete;
    LookupScope& operator=(const LookupScope&) = delete;
    int missing_months() const { return static_cast<int>(missing_.size()); }

private:
    bool owns_deadline_;
    std::set<std::string>* outer_;
    std::set<std::string> missing_;
};

// Messages for the user.
const char* const MSG_NO_KEY = "국토부 API 키가 설정되지 않았습니다.";
const char* const MSG_SALE_UNSUPPORTED =
    "이 물건 종류는 아직 지원하지 "
    "않습니다(아파트/연립다세대/단독다가구/토지/일반건물/공장창고/오피스텔만 가능).";
const char* const MSG_UNSUPPORTED = "이 물건 종류는 아직 지원하지 않습니다.";
const char* const MSG_NO_ADDRESS = "소재지 정보가 없습니다.";
const char* const MSG_NOT_RESOLVED = "주소를 좌표/지역코드로 변환하지 못했습니다.";
const char* const MSG_NO_COMPLEX_CONCEPT =
    "단독다가구/토지/일반건물/공장창고는 단지 개념이 없어 평형별 비교를 지원하지 않습니다.";
const char* const MSG_NO_COMPLEX = "단지를 특정하지 못했습니다(주소에서 단지명을 알 수 없음).";
const char* const MSG_REGION_NOT_RESOLVED = "지역을 좌표/지역코드로 변환하지 못했습니다.";
const char* const MSG_UNREACHABLE =
    "국토부 실거래가 서비스에 연결하지 못했습니다(응답 없음 또는 오류). 잠시 후 다시 "
    "시도해주세요.";
const char* const MSG_KEY_REFUSED =
    "국토부 실거래가 서비스가 API 키를 거부했습니다. 키가 맞는지, 이 물건종류의 "
    "활용신청이 승인됐는지 확인해주세요.";
// Shown when a lookup fails in a way that none of the rules foresees; the lookup still
// answers, with this message.
const char* const MSG_UNEXPECTED = "실거래가 조회 중 예기치 못한 오류가 발생했습니다.";

const char* const REASON_SALE_SIZE = "매매/단지확인됨-동일평형없음";
const char* const REASON_SALE_NO_COMPLEX = "매매/단지후보없음";
const char* const REASON_RENT_SIZE = "전월세/단지확인됨-동일평형없음";
const char* const REASON_RENT_NO_COMPLEX = "전월세/단지후보없음";

// Anything but a string under the key, or an item that is no object, reads as empty, so callers
// need a single test.
std::string text_of(const Json& item, const char* key) {
    if (!item.is_object()) return {};
    auto it = item.find(key);
    return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string trimmed(const std::string& s) {
    return QString::fromStdString(s).trimmed().toStdString();
}

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

template <class T>
Lookup<T> failure(FailureKind kind, const std::string& message) {
    return Lookup<T>{platform::Failure{q(message)}, 0, kind};
}

// Why a subject could not be prepared.
struct SubjectError {
    FailureKind kind;
    std::string message;
};

// The lookup's answer when every month of its walk failed: not "no trades".
template <class T>
Lookup<T> outage(const MatchingItems& walk) {
    // One refusal is enough to blame the key: with one month refused and eleven unanswered, the
    // user is told about the key and not about the connection.
    const bool refused = walk.months_refused() > 0;
    Lookup<T> r = failure<T>(refused ? FailureKind::KeyRefused : FailureKind::Unreachable,
                             refused ? MSG_KEY_REFUSED : MSG_UNREACHABLE);
    r.missing_months = walk.months_failed();
    return r;
}

// An answer that lacks some months says how many.
template <class T>
Lookup<T> with_missing(Lookup<T> r, const LookupScope& scope) {
    // The argument r is complete by the time this runs, so the count includes months that failed
    // in a widened search made while r was being built.
    r.missing_months = scope.missing_months();
    return r;
}

// The type a lookup uses: the one given, else the one of the query's use.
std::optional<std::string> type_of(const PriceQuery& query, const std::optional<QString>& type) {
    // A type that is given but empty counts as not given.
    if (type && !type->isEmpty()) return type->toStdString();
    const std::optional<QString> picked = pick_property_type(query.use, query.detail_use);
    if (!picked) return std::nullopt;
    return picked->toStdString();
}

// Steps common to the statistics: the address and explicit complex of the query, the
// resolution, the type's elements and the candidates. Returns the failure (its kind and
// message) instead when the address is missing or cannot be resolved.
std::optional<SubjectError> prepare_subject(const PriceQuery& query, const std::string& type,
                                            Subject& s) {
    s.address = query.address.toStdString();
    const std::string explicit_complex = query.complex_name.toStdString();
    const std::optional<std::string> parsed = _extract_complex_from_addr(s.address);
    // A complex name alone is enough to go on, since _resolve_lawd can search by it; only when
    // both are empty is there nothing to resolve.
    if (s.address.empty() && explicit_complex.empty())
        return SubjectError{FailureKind::NoAddress, MSG_NO_ADDRESS};
    std::optional<DistrictRecord> record = _resolve_lawd(s.address, explicit_complex);
    if (!record) return SubjectError{FailureKind::NotResolved, MSG_NOT_RESOLVED};
    s.record = std::move(*record);
    s.area_field = _table_value(AREA_FIELDS, type).value_or(std::string());
    // Stays empty for a type without complexes; the searches by complex then return at once
    // without a request.
    s.complex_field = _table_value(COMPLEX_NAME_FIELDS, type);
    s.item_area = _normalize_item_area(query.area);
    std::vector<std::string> all;
    if (parsed) all.push_back(*parsed);
    for (const std::string& c : s.record.complex_candidates) all.push_back(c);
    all.push_back(explicit_complex);
    s.candidates = _unique_nonempty(all);
    // The first candidate is the name shown in messages and results. Code that dereferences
    // display_name relies on candidates not being empty.
    if (!s.candidates.empty()) s.display_name = s.candidates.front();
    return std::nullopt;
}

// Separators inside a value become spaces instead of being quoted, so one entry stays one line
// with a fixed number of columns: "a,b" is logged as "a b". Working byte by byte does not harm
// Hangul, as no byte of a multi-byte UTF-8 character equals a comma or a line break.
std::string csv_field(std::string s) {
    for (char& c : s) {
        if (c == ',' || c == '\n' || c == '\r') c = ' ';
    }
    return s;
}

// The braces in the catch build whatever Lookup type the body returns. Lookups also run on the
// threads of fetch_stats_each, where an escaping exception would end the program.
template <class F>
auto guarded(F&& body) -> decltype(body()) {
    try {
        return body();
    } catch (...) {
        return {platform::Failure{QString::fromUtf8(MSG_UNEXPECTED)}, 0, FailureKind::Unexpected};
    }
}

}  // namespace

// Tells a settled answer, that there are no trades or that the type is not covered, from a lookup
// that could not be carried out.
bool is_answer_without_figures(FailureKind kind) {
    return kind == FailureKind::NoDeals || kind == FailureKind::Unsupported;
}

// Looks at the form only: a well-formed reply that reports an error passes too.
bool is_service_xml(std::string_view body) {
    return _parse_response(body).well_formed;
}

std::string _size_phrase(const std::optional<double>& item_area) {
    if (!item_area) return {};
    // The closing space lets the phrase be dropped into a sentence: 84.97 gives "(약 85㎡) ", and an
    // unknown area gives nothing at all.
    return "(약 " + std::to_string(static_cast<long long>(_round_half_even(*item_area))) + "㎡) ";
}

// ---- service key ------------------------------------------------------------------------------

QString config_path() {
    return platform::program_file(QString::fromUtf8(CONFIG_FILE_NAME));
}
QString match_log_path() {
    return platform::program_file(QString::fromUtf8(MATCH_LOG_FILE_NAME));
}

Json _load_config() {
    return platform::read_json_object(config_path());
}

// Reads the file at each call, so a key saved while the program runs is used by the next walk.
std::string _service_key() {
    return platform::json_string(_load_config().value("service_key", Json()));
}

bool is_configured() {
    return !_service_key().empty();
}

void setup_service_key(const std::string& service_key) {
    // The file is built anew with this one entry; nothing of an earlier file is carried over.
    Json cfg = Json::object();
    cfg["service_key"] = _clean_pasted_key(service_key);
    // The file holds the service key: readable by its owner only.
    platform::write_json_file(config_path(), cfg, platform::JsonStyle::Settings,
                              platform::FileAccess::OwnerOnly);
}

// The path must begin with "/", because the base ends without one and the two are simply joined.
std::string _operation_url(const std::string& path) {
    return platform::service_url("data_portal_api", QString::fromStdString(path)).toStdString();
}

// ---- the walk ---------------------------------------------------------------------------------

int request_timeout_ms() {
    return g_request_timeout_ms.load();
}
WalkMode walk_mode() {
    return g_walk_mode.load();
}
// A walk looks at the mode once, on its first step, so a change affects only walks that have not
// started.
void set_walk_mode(WalkMode mode) {
    g_walk_mode.store(mode);
}
int lookup_deadline_ms() {
    return g_lookup_deadline_ms.load();
}
// Applies to scopes opened from now on; a lookup already running keeps the deadline computed when
// it began.
void set_lookup_deadline_ms(int ms) {
    g_lookup_deadline_ms.store(ms);
}
void set_request_timeout_ms(int ms) {
    g_request_timeout_ms.store(ms);
}

NetworkTally network_tally() {
    return g_tally;
}
void reset_network_tally() {
    g_tally = NetworkTally{};
}

MatchingItems::MatchingItems(std::string url, std::string lawd_cd, std::string umd_nm,
                             std::optional<double> item_area, int months_back)
    : url_(std::move(url)),
      lawd_cd_(std::move(lawd_cd)),
      umd_nm_(std::move(umd_nm)),
      item_area_(item_area),
      months_back_(months_back) {}

// Takes everything it needs as arguments and leaves the thread-local state alone, because a shared
// walk hands it to the month cache as a task. Failures come back as an outcome, not as an
// exception.
MonthAnswer _fetch_month(const std::string& url, const std::string& service_key,
                         const std::string& lawd_cd, const std::string& month, int timeout_ms) {
    platform::HttpOptions options;
    options.timeout = std::chrono::milliseconds(timeout_ms);
    // A redirect thus arrives as a status other than 200, and its body is not parsed as trade
    // records.
    options.follow_redirects = false;
    MonthAnswer answer;
    try {
        const platform::HttpResponse res = platform::http_get(url,
                                                              {{"serviceKey", service_key},
                                                               {"LAWD_CD", lawd_cd},
                                                               {"DEAL_YMD", month},
                                                               {"numOfRows", ROWS_PER_MONTH}},
                                                              {}, options);
        // The body is parsed for status 200 only. Otherwise an empty response goes to
        // _month_outcome, which still has the transport result and the status to judge by.
        ApiResponse parsed =
            res.ok && res.status == 200 ? _parse_response(res.body) : ApiResponse{};
        answer.outcome = _month_outcome(res.ok, res.status, parsed);
        // Moved out only after the outcome was taken from parsed, and only for a good month, so a
        // failed one carries no records.
        if (answer.outcome == MonthOutcome::Ok) answer.items = std::move(parsed.items);
    } catch (...) {
        answer.outcome = MonthOutcome::Unreachable;
    }
    return answer;
}

// Returns false only when the months have run out. A failed month returns true with an empty page,
// which makes next() move on to the following month.
bool MatchingItems::fetch_next_month() {
    if (month_index_ >= months_.size()) return false;
    // The index advances before the fetch, so a failed month is not tried again in this walk.
    const size_t index = month_index_++;
    const std::string& month = months_[index];
    page_month_ = month;
    // Cleared before the fetch: after a failed month the page must be empty, or the previous
    // month's records would still be there.
    page_.clear();
    page_index_ = 0;
    const auto started = Clock::now();
    // Keeps the cache's answer alive while the plain pointer below refers to it.
    std::shared_ptr<const MonthAnswer> shared;
    MonthAnswer own;
    const MonthAnswer* answer = &own;
    // pending_ is filled in shared mode only. Without it the month is fetched here and now, and
    // the request's own timeout limits the wait.
    if (pending_.empty()) {
        own = _fetch_month(url_, key_, lawd_cd_, month, timeout_ms_);
        g_tally.api_calls += 1;
    } else {
        const MonthFuture& f = pending_[index];
        // An answer that has already arrived is still taken after the deadline, since wait_until
        // then reports it ready. Those still outstanding fail at once, so a late walk ends
        // quickly. Outside any scope there is no deadline, and get() waits as long as it takes.
        const bool ready = !g_deadline || f.wait_until(*g_deadline) == std::future_status::ready;
        if (ready) {
            shared = f.get();
            answer = shared.get();
        }  // else: past the deadline, the month counts as unreachable
    }
    // This is the time the walk waited, not how long requests took: a month that arrived during
    // the wait for an earlier one adds next to nothing.
    g_tally.api_time += Clock::now() - started;
    if (answer->outcome != MonthOutcome::Ok) {
        // A refused month counts in both numbers, so refused_ never exceeds failed_.
        ++failed_;
        if (answer->outcome == MonthOutcome::KeyRefused) ++refused_;
        if (g_missing) g_missing->insert(month);
        return true;  // the month is skipped, the walk goes on
    }
    // A copy, because next() moves records out of the page while a shared answer is const and may
    // be serving other walks.
    page_ = answer->items;
    return true;
}

// The result points at current_, which the next call overwrites, so a caller must copy what it
// wants to keep. The first call does the setup; building the walk only stores its arguments. After
// the last month each further call returns null again.
const MatchedItem* MatchingItems::next() {
    if (!started_) {
        started_ = true;
        key_ = _service_key();
        timeout_ms_ = request_timeout_ms();
        // Fixed once, so a walk that runs past midnight at the end of a month keeps its set of
        // months.
        months_ = _month_labels(platform::today(), months_back_);
        if (g_walk_mode.load() == WalkMode::Shared) {
            MonthCache& cache = shared_month_cache();
            // All months are requested before the first is awaited, so their waits can overlap.
            // Answers are stored in the order of months_, because fetch_next_month finds them by
            // the same index.
            for (const std::string& month : months_) {
                MonthCache::Ticket t = cache.get(
                    MonthKey{url_, lawd_cd_, month},
                    [url = url_, key = key_, lawd = lawd_cd_, month, timeout = timeout_ms_] {
                        return _fetch_month(url, key, lawd, month, timeout);
                    });
                // Only the walk that set the request going counts it; one served from the cache
                // adds no call.
                if (t.started) g_tally.api_calls += 1;
                pending_.push_back(std::move(t.answer));
            }
        }
        // The band is the same for each record, so it is set once in current_ and travels with
        // every item. The walk itself does not filter by area.
        if (item_area_) {
            const auto [lo, hi] = _area_band(*item_area_, AREA_TOLERANCE);
            current_.area_lo = lo;
            current_.area_hi = hi;
        }
    }
    for (;;) {
        while (page_index_ < page_.size()) {
            TradeItem& it = page_[page_index_++];
            // An empty neighbourhood lets the whole district through, which the list of apartment
            // names relies on.
            if (!umd_nm_.empty() && trimmed(it.text("umdNm")) != umd_nm_) continue;
            if (_is_cancelled_deal(it)) continue;
            // The record may be moved away because the page is this walk's own copy and the index
            // has already passed it.
            current_.item = std::move(it);
            current_.month = page_month_;
            return &current_;
        }
        if (!fetch_next_month()) {
            page_.clear();
            return nullptr;
        }
    }
}

MatchingItems _iter_matching_items(const std::string& url, const std::string& lawd_cd,
                                   const std::string& umd_nm, std::optional<double> item_area,
                                   int months_back) {
    return MatchingItems(url, lawd_cd, umd_nm, item_area, months_back);
}

// ---- address resolution -----------------------------------------------------------------------

std::optional<DistrictRecord> _resolve_lawd(const std::string& 주소,
                                            const std::string& complex_name) {
    // Resolves in two steps. The address is geocoded first; then, if a complex name is given or
    // the geocoder found a building name, that place is searched for and its address geocoded. The
    // second result wins, and the first remains the answer when any part of the second step yields
    // nothing.
    if (주소.empty() && complex_name.empty()) return std::nullopt;
    const auto started = Clock::now();
    // The destructor records the resolution on every way out from here on, an exception included.
    struct TallyGuard {
        Clock::time_point t;
        ~TallyGuard() {
            g_tally.resolutions += 1;
            g_tally.resolution_time += Clock::now() - t;
        }
    } guard{started};

    std::optional<DistrictRecord> first;
    if (!주소.empty()) first = kakao::local_search::geocode_lawd(주소);
    const std::string search_name =
        first && first->building_name ? *first->building_name : std::string();
    // The name given by the caller goes before the building name the geocoder found; with neither,
    // the place search is skipped.
    const std::string hint = !complex_name.empty() ? complex_name : search_name;
    if (!hint.empty()) {
        // The neighbourhood found narrows the search better than raw text; the typed address
        // stands in only when geocoding gave nothing. With no address at all the query is the name
        // alone, trimmed of its leading space.
        const std::string region = first ? first->umd_nm : 주소;
        const std::string query = trimmed(region + " " + hint);
        const std::optional<Json> place = kakao::local_search::search_apartment_place(query);
        const std::string place_address = place ? text_of(*place, "address_name") : std::string();
        if (!place_address.empty()) {
            std::optional<DistrictRecord> second = kakao::local_search::geocode_lawd(place_address);
            if (second) {
                // Spellings from each source are kept, because a trade record may match any one of
                // them. Dereferencing place is sound here: a non-empty place_address means it was
                // found.
                second->complex_candidates =
                    _unique_nonempty({search_name, second->building_name.value_or(std::string()),
                                      text_of(*place, "place_name"), complex_name});
                return second;
            }
        }
    }
    if (!first) return std::nullopt;
    first->complex_candidates = _unique_nonempty({search_name, complex_name});
    return first;
}

// ---- match log --------------------------------------------------------------------------------

std::string _area_log_text(const std::optional<double>& area) {
    // An unknown area leaves its cell empty. Infinity and NaN have no JSON number, so they are
    // caught here before dump() could write them as null.
    if (!area || *area == 0.0 || !std::isfinite(*area)) return {};
    return Json(*area).dump();
}

// Appends one line per fallback: time, address, area, neighbourhood, candidates and reason. lawd
// may be null, which leaves the neighbourhood empty.
void _log_fallback(const std::string& 사유, const PriceQuery& query, const DistrictRecord* lawd,
                   const std::vector<std::string>& complex_candidates) {
    try {
        std::string candidates;
        for (const std::string& c : complex_candidates) {
            // Joined with semicolons, as csv_field would turn commas into spaces and the names
            // would run together.
            if (!candidates.empty()) candidates += ';';
            candidates += c;
        }
        if (complex_candidates.empty()) candidates = "(없음)";
        std::string line =
            platform::now().toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString();
        line += ',' + csv_field(query.address.toStdString());
        line += ',' + csv_field(_area_log_text(query.area));
        line += ',' + csv_field(lawd ? lawd->umd_nm : std::string());
        line += ',' + csv_field(candidates);
        line += ',' + csv_field(사유);
        line += '\n';

        QFile file(match_log_path());
        // An existing but empty file counts as new too, so it also gets the heading. The byte
        // order mark before it lets spreadsheet programs recognise UTF-8.
        const bool fresh = !file.exists() || file.size() == 0;
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
        std::string bytes;
        if (fresh) bytes = std::string("\xEF\xBB\xBF") + MATCH_LOG_HEADER + "\n";
        bytes += line;
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        file.close();
    } catch (...) {
        // the log is a convenience; a failure to write it never reaches the lookup
    }
}

// ---- sale statistics --------------------------------------------------------------------------

std::vector<std::pair<double, long long>> _find_complex_trades(
    const std::string& url, const DistrictRecord& lawd,
    const std::optional<std::string>& complex_field,
    const std::vector<std::string>& complex_candidates, const std::string& area_field,
    int months_back) {
    // Makes a walk of its own without an area, then collects area and price of each trade in the
    // complex. Months that fail here enter the set of the open scope and so count for the lookup
    // that asked.
    std::vector<std::pair<double, long long>> out;
    if (!complex_field || complex_candidates.empty()) return out;
    for (const MatchedItem& m :
         _iter_matching_items(url, lawd.lawd_cd, lawd.umd_nm, std::nullopt, months_back)) {
        if (!_matches_any_complex(m.item.text(*complex_field), complex_candidates)) continue;
        const std::optional<long long> price = _parse_amount(m.item.text("dealAmount"));
        // A record whose price or area cannot be read is left out, never counted as zero, which
        // would pull the figures down.
        if (!price) continue;
        const std::optional<double> area = _parse_area_text(m.item.text(area_field));
        if (!area) continue;
        out.emplace_back(*area, *price);
    }
    return out;
}

namespace {

Lookup<SaleStats> sale_success(const std::string& type, const std::vector<long long>& prices,
                               bool area_basis, const Subject& s, bool complex_basis,
                               std::optional<int> widened) {
    SaleStats r;
    r.type = q(type);
    // The summary covers what the outlier filter leaves, so its count can be lower than the number
    // of prices passed in.
    r.figures = _summarize(_filter_outliers(prices));
    r.basis = Basis{complex_basis, area_basis, widened};
    r.item_area = s.item_area;
    r.district = q(s.record.umd_nm);
    r.complex_name = q(s.display_name.value_or(std::string()));
    return {r, 0};
}

// The monthly series, oldest month first.
std::vector<MonthPoint> monthly_points(const std::vector<MonthFigures>& series) {
    std::vector<MonthPoint> out;
    out.reserve(series.size());
    for (const MonthFigures& m : series) {
        // A month without trades keeps its place in the series with a count of 0 and no average,
        // so a chart can show a gap instead of a price of zero.
        out.push_back(
            {q(m.month), m.count, m.count > 0 ? std::optional<long long>(m.avg) : std::nullopt});
    }
    return out;
}

// The frame both statistics share: the key, the type and its operation, the subject, the
// walk over the item's district and the outage. `sort` takes each record of the walk;
// `finish` makes the answer from what was sorted, once the walk is over and not every
// month failed.
template <class Stats, class Sort, class Finish>
Lookup<Stats> statistic(const PriceQuery& query, int months_back,
                        const std::optional<QString>& ptype, const char* unsupported,
                        const std::map<std::string, std::string>& endpoints,
                        const char* no_endpoint, Sort&& sort, Finish&& finish) {
    // Opened before anything else, so the time spent on resolving the address is taken from what
    // the walk may use.
    const LookupScope scope;
    // Key, type and operation are checked first because they need no request; a lookup that cannot
    // succeed costs no network time.
    if (!is_configured()) return failure<Stats>(FailureKind::NoKey, MSG_NO_KEY);
    const std::optional<std::string> type = type_of(query, ptype);
    if (!type) return failure<Stats>(FailureKind::Unsupported, unsupported);
    const std::optional<std::string> path = _table_value(endpoints, *type);
    if (!path) return failure<Stats>(FailureKind::Unsupported, *type + no_endpoint);

    Subject s;
    if (auto error = prepare_subject(query, *type, s))
        return failure<Stats>(error->kind, error->message);
    const std::string url = _operation_url(*path);
    MatchingItems walk =
        _iter_matching_items(url, s.record.lawd_cd, s.record.umd_nm, s.item_area, months_back);
    for (const MatchedItem& m : walk) sort(s, m);
    // Must come before finish: with every month lost the lists are empty, and finish would report
    // that there were no trades. If just some months failed, the answer is made from the rest and
    // carries their number.
    if (walk.all_failed()) return outage<Stats>(walk);
    return with_missing(finish(*type, s, url, walk), scope);
}

Lookup<SaleStats> fetch_stats_unguarded(const PriceQuery& query, int months_back,
                                        const std::optional<QString>& ptype) {
    // Filled record by record by the sorting function below and read by the finishing one after
    // the walk; both hold it by reference.
    SaleLists lists;
    return statistic<SaleStats>(
        query, months_back, ptype, MSG_SALE_UNSUPPORTED, TRADE_ENDPOINTS,
        " 물건은 국토부 실거래가 공개데이터를 아직 지원하지 않습니다.",
        [&](const Subject& s, const MatchedItem& m) { _sort_sale(s, m.item, lists, m.month); },
        [&](const std::string& type, const Subject& s, const std::string& url,
            const MatchingItems& walk) -> Lookup<SaleStats> {
            // The function passed in runs a second walk over a longer period, and only if
            // _choose_sales calls it, so its requests are not spent beforehand.
            const SaleChoice c = _choose_sales(s, lists, months_back, [&](int widened) {
                return _find_complex_trades(url, s.record, s.complex_field, s.candidates,
                                            s.area_field, widened);
            });
            std::optional<std::vector<MonthPoint>> monthly;
            // A series needs one month per price. Trades from the widened search come as area and
            // price without a month, so such an answer has no series.
            if (c.months.size() == c.prices.size() && !c.prices.empty())
                monthly = monthly_points(_monthly_series(walk.months(), c.prices, c.months));
            if (c.complex_basis) {
                Lookup<SaleStats> r =
                    sale_success(type, c.prices, c.area_basis, s, true, c.widened);
                r.result->monthly = monthly;
                return r;
            }
            // The complex is known but has no trade of this size. That is a failure on purpose:
            // figures for the neighbourhood or other sizes would pass for the item's own.
            if (c.size_missing) {
                _log_fallback(REASON_SALE_SIZE, query, &s.record, s.candidates);
                return failure<SaleStats>(FailureKind::NoDeals,
                                          "'" + *s.display_name +
                                              "' 단지로 확인됐으나, 물건과 동일한 평형 " +
                                              _size_phrase(s.item_area) + "거래 내역이 없습니다.");
            }
            // From here on the complex played no part. The case is logged even when the
            // neighbourhood has no trades either, and any figures are marked as not based on the
            // complex.
            _log_fallback(REASON_SALE_NO_COMPLEX, query, &s.record, s.candidates);
            if (c.prices.empty()) {
                return failure<SaleStats>(FailureKind::NoDeals,
                                          "최근 " + std::to_string(months_back) + "개월간 '" +
                                              s.record.umd_nm + "' 지역 " + type +
                                              " 매매 내역이 없습니다.");
            }
            Lookup<SaleStats> r =
                sale_success(type, c.prices, c.area_basis, s, false, std::nullopt);
            r.result->monthly = monthly;
            return r;
        });
}

}  // namespace

Lookup<SaleStats> fetch_stats(const PriceQuery& query, int months_back,
                              const std::optional<QString>& type) {
    return guarded([&] { return fetch_stats_unguarded(query, months_back, type); });
}

// Results arrive in the order the lookups finish, so on_result gets the query's index with each.
// It is called from several threads at once when parallel exceeds one, so it must guard what it
// shares and must not throw.
void fetch_stats_each(const std::vector<PriceQuery>& queries, int months_back, int parallel,
                      const std::function<void(std::size_t, Lookup<SaleStats>)>& on_result) {
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        // The atomic increment gives every index to exactly one thread; a thread stops at the
        // first index past the end.
        for (std::size_t i = next++; i < queries.size(); i = next++)
            on_result(i, fetch_stats(queries[i], months_back));
    };
    std::vector<std::thread> threads;
    // The calling thread works too, so one thread fewer is started: 5 queries with parallel 8 give
    // n = 5, four new threads and the caller. A parallel of 0 or less still runs everything on the
    // caller.
    const int n = std::max(1, std::min<int>(parallel, static_cast<int>(queries.size())));
    for (int t = 1; t < n; ++t) threads.emplace_back(work);
    work();
    // The threads use next, queries and on_result by reference, so the function must not return
    // before they have finished.
    for (std::thread& t : threads) t.join();
}

// ---- rent statistics --------------------------------------------------------------------------

ComplexRentTrades _find_complex_rent_trades(const std::string& url, const DistrictRecord& lawd,
                                            const std::optional<std::string>& complex_field,
                                            const std::vector<std::string>& complex_candidates,
                                            const std::string& area_field, int months_back) {
    ComplexRentTrades out;
    if (!complex_field || complex_candidates.empty()) return out;
    for (const MatchedItem& m :
         _iter_matching_items(url, lawd.lawd_cd, lawd.umd_nm, std::nullopt, months_back)) {
        if (!_matches_any_complex(m.item.text(*complex_field), complex_candidates)) continue;
        const std::optional<long long> deposit = _parse_amount(m.item.text("deposit"));
        if (!deposit) continue;
        const std::optional<double> area = _parse_area_text(m.item.text(area_field));
        if (!area) continue;
        const std::optional<long long> rent = _parse_amount(m.item.text("monthlyRent"));
        // A deposit without a monthly rent, whether absent, unreadable or 0, is a jeonse contract:
        // 30,000 with rent 0 goes there, 5,000 with rent 120 to the monthly list. A record without
        // a readable deposit was dropped above.
        if (!rent || *rent == 0)
            out.jeonse.emplace_back(*area, *deposit);
        else
            out.monthly.emplace_back(*area, RentPair{*deposit, *rent});
    }
    return out;
}

namespace {

Lookup<RentStats> fetch_rent_stats_unguarded(const PriceQuery& query, int months_back,
                                             const std::optional<QString>& ptype) {
    RentLists lists;
    return statistic<RentStats>(
        query, months_back, ptype, MSG_UNSUPPORTED, RENT_ENDPOINTS,
        " 물건은 국토부 전월세 실거래가 공개데이터를 지원하지 않습니다.",
        [&](const Subject& s, const MatchedItem& m) { _sort_rent(s, m.item, lists); },
        [&](const std::string& type, const Subject& s, const std::string& url,
            const MatchingItems&) -> Lookup<RentStats> {
            // Jeonse and monthly rent are chosen separately, so one may rest on the complex while
            // the other falls back to the neighbourhood or has no figures.
            const RentChoice c = _choose_rents(s, lists, months_back, [&](int widened) {
                return _find_complex_rent_trades(url, s.record, s.complex_field, s.candidates,
                                                 s.area_field, widened);
            });
            const KindChoice<long long>& jeonse = c.jeonse;
            const KindChoice<RentPair>& monthly = c.monthly;
            const std::optional<JeonseStats> jeonse_stats = _jeonse_figures(jeonse);
            const std::optional<MonthlyRentStats> monthly_stats = _monthly_figures(monthly);

            // Unlike a sale, a complex without this size is no failure here: the answer succeeds
            // and carries a flag for each kind. It fails only when both kinds lack figures and
            // neither has that explanation.
            if (!jeonse_stats && !monthly_stats && !jeonse.size_missing && !monthly.size_missing) {
                return failure<RentStats>(FailureKind::NoDeals,
                                          "최근 " + std::to_string(months_back) + "개월간 '" +
                                              s.record.umd_nm + "' 지역 " + type +
                                              " 전월세 내역이 없습니다.");
            }
            // At most one line is logged per lookup. A size that was not found goes before the
            // other reason, which applies only when neither kind has figures from the complex.
            if (jeonse.size_missing || monthly.size_missing) {
                _log_fallback(REASON_RENT_SIZE, query, &s.record, s.candidates);
            } else if (!(jeonse_stats && jeonse.complex_basis) &&
                       !(monthly_stats && monthly.complex_basis)) {
                _log_fallback(REASON_RENT_NO_COMPLEX, query, &s.record, s.candidates);
            }
            RentStats r;
            r.type = q(type);
            r.jeonse = jeonse_stats;
            r.monthly = monthly_stats;
            r.district = q(s.record.umd_nm);
            r.complex_name = q(s.display_name.value_or(std::string()));
            r.jeonse_size_missing = jeonse.size_missing;
            r.monthly_size_missing = monthly.size_missing;
            return {r, 0};
        });
}

}  // namespace

Lookup<RentStats> fetch_rent_stats(const PriceQuery& query, int months_back,
                                   const std::optional<QString>& type) {
    return guarded([&] { return fetch_rent_stats_unguarded(query, months_back, type); });
}

AddressPrices lookup_by_address(const PriceQuery& query, const std::optional<QString>& type,
                                int months_back) {
    // The sale lookup runs first and the rent lookup gets the time it leaves. Their own scopes sit
    // inside this one, so the two counts of failed months stay apart.
    const LookupScope scope;  // one deadline for both lookups
    return AddressPrices{fetch_stats(query, months_back, type),
                         fetch_rent_stats(query, months_back, type)};
}

// ---- area breakdown ---------------------------------------------------------------------------

namespace {

Lookup<AreaBreakdown> breakdown_unguarded(const PriceQuery& query, int months_back,
                                          const std::optional<QString>& ptype) {
    using R = AreaBreakdown;
    const LookupScope scope;
    if (!is_configured()) return failure<R>(FailureKind::NoKey, MSG_NO_KEY);
    const std::optional<std::string> type = type_of(query, ptype);
    if (!type) return failure<R>(FailureKind::Unsupported, MSG_UNSUPPORTED);
    // Checked before any request: a type without complex names in its records has nothing to group
    // by.
    if (!_table_value(COMPLEX_NAME_FIELDS, *type))
        return failure<R>(FailureKind::NoComplex, MSG_NO_COMPLEX_CONCEPT);
    const std::optional<std::string> path = _table_value(TRADE_ENDPOINTS, *type);
    if (!path) return failure<R>(FailureKind::NoComplex, MSG_NO_COMPLEX_CONCEPT);

    Subject s;
    if (auto error = prepare_subject(query, *type, s))
        return failure<R>(error->kind, error->message);
    if (s.candidates.empty()) return failure<R>(FailureKind::NoComplex, MSG_NO_COMPLEX);

    std::vector<std::pair<double, long long>> trades;
    // No area is given, because the breakdown compares every size in the complex.
    MatchingItems walk = _iter_matching_items(_operation_url(*path), s.record.lawd_cd,
                                              s.record.umd_nm, std::nullopt, months_back);
    for (const MatchedItem& m : walk) {
        if (!s.in_complex(m.item)) continue;
        const std::optional<long long> price = _parse_amount(m.item.text("dealAmount"));
        if (!price) continue;
        const std::optional<double> area = _parse_area_text(m.item.text(s.area_field));
        if (!area) continue;
        trades.emplace_back(*area, *price);
    }
    // Tested before the groups, so that an outage is not reported as a complex without trades.
    if (walk.all_failed()) return outage<R>(walk);
    const std::vector<BreakdownGroup> groups = _group_by_area(trades);
    if (groups.empty()) {
        // Even the answer that there are no trades carries the failed months, since the trades may
        // lie in those.
        return with_missing(failure<R>(FailureKind::NoDeals, "최근 " + std::to_string(months_back) +
                                                                 "개월간 이 단지의 " + *type +
                                                                 " 매매 내역이 없습니다."),
                            scope);
    }
    AreaBreakdown r;
    // Set whenever there are candidates, and their absence was ruled out above.
    r.complex_name = q(*s.display_name);
    for (const BreakdownGroup& g : groups) r.groups.push_back({g.area, g.prices});
    return with_missing(Lookup<R>{r, 0}, scope);
}

Lookup<QStringList> names_unguarded(const QString& 시도, const QString& 시군구, int months_back) {
    using R = QStringList;
    const LookupScope scope;
    if (!is_configured()) return failure<R>(FailureKind::NoKey, MSG_NO_KEY);
    std::optional<DistrictRecord> record;
    {
        const auto started = Clock::now();
        record = kakao::local_search::geocode_lawd((시도 + u' ' + 시군구).toStdString());
        // Counted by hand, because this geocodes directly and bypasses _resolve_lawd, which does
        // its own counting.
        g_tally.resolutions += 1;
        g_tally.resolution_time += Clock::now() - started;
    }
    if (!record) return failure<R>(FailureKind::NotResolved, MSG_REGION_NOT_RESOLVED);
    std::set<std::string> names;  // UTF-8 byte order is character-code order
    MatchingItems walk =
        _iter_matching_items(_operation_url(TRADE_ENDPOINTS.at("아파트")), record->lawd_cd,
                             std::string(), std::nullopt, months_back);
    for (const MatchedItem& m : walk) {
        // Trimmed before it enters the set; otherwise one name with and without spaces around it
        // would be listed twice.
        const std::string name = trimmed(m.item.text("aptNm"));
        if (!name.empty()) names.insert(name);
    }
    if (walk.all_failed()) return outage<R>(walk);
    if (names.empty()) {
        return with_missing(
            failure<R>(FailureKind::NoDeals, "최근 " + std::to_string(months_back) +
                                                 "개월간 이 지역 아파트 매매 내역이 없습니다."),
            scope);
    }
    QStringList out;
    for (const std::string& n : names) out << q(n);
    return with_missing(Lookup<R>{out, 0}, scope);
}

}  // namespace

Lookup<AreaBreakdown> fetch_complex_area_breakdown(const PriceQuery& query, int months_back,
                                                   const std::optional<QString>& type) {
    return guarded([&] { return breakdown_unguarded(query, months_back, type); });
}

Lookup<QStringList> get_apartment_names_in_region(const QString& 시도, const QString& 시군구,
                                                  int months_back) {
    return guarded([&] { return names_unguarded(시도, 시군구, months_back); });
}

}  // namespace realprice
