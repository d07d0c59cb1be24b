// 경매검색: the court auction site's detail search ("물건상세검색"), driven in a
// headless Chrome through the browser driver (platform/browser/browser.h): the condition
// search, the case-number search and what both rely on of the site.
//
// Both searches run only in the search worker (경매검색_워커), on its one thread.
// Each call owns one browser with one page from start to end and closes it on every
// way out (the driver's RAII object). Failures:
//   * SearchError: the searches' own Korean messages for the user (the two-week period
//     alert, the case-number search's messages, a site that blocks this computer or
//     refuses the request);
//   * browser::Error / browser::TimeoutError / browser::LaunchError: the facility's own
//     message (Chrome missing, the entry page not idle in 30 s, the detail search link
//     blocked five times, a response that never came, a body that is not JSON, …).
// The worker puts what() of either, unchanged, into its output as `error`.
//
// The site's form reacts to choices with delays, so the flow waits fixed times after
// its steps (court_timing.h). The rules of the condition search (paging, the split of
// what overflows, de-duplication, the post-filter, the time budget) are in
// auction_search_p.h over the CourtSite seam (court_site.h).
//
// One search shows at most max_items items (ten pages). A branch whose count is above
// that is split (SplitLevel) until every branch fits; only what overflows is split, and
// a branch whose count is exactly max_items is read whole. The merged list holds no
// item twice; the total is the site's count of the searches the user asked for.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/failure_kind.h"
#include "search/auction_item.h"
#include "search/court_timing.h"
#include "search/search_query.h"

namespace search {

// A failure with a Korean message for the user.
class SearchError : public std::runtime_error {
public:
    explicit SearchError(const QString& message,
                         platform::FailureKind kind = platform::FailureKind::Other)
        : std::runtime_error(message.toStdString()), kind_(kind) {}
    QString message() const { return QString::fromUtf8(what()); }
    // Blocked for the site's block answer; Other for the searches' own messages.
    platform::FailureKind kind() const { return kind_; }

private:
    platform::FailureKind kind_;
};

// The labels of the site's minimum-price drop-downs, in order (22 entries).
inline constexpr std::array<const char*, 22> PRICE_STEPS = {
    "전체",       "1천만원", "5천만원",    "1억원", "1억5천만원", "2억원", "2억5천만원", "3억원",
    "3억5천만원", "4억원",   "4억5천만원", "5억원", "5억5천만원", "6억원", "6억5천만원", "7억원",
    "7억5천만원", "8억원",   "8억5천만원", "9억원", "9억5천만원", "10억원"};

// Items wanted per district search (more are read only when a search is split).
inline constexpr int DEFAULT_MAX_ITEMS = 100;

// The entry page: path "/pgj/index.on" on the court site's host (a setting, read afresh).
QString search_url();

inline constexpr const char* PERIOD_MESSAGE =
    "검색기간은 오늘 날짜로부터 2주 이내로만 설정할 수 있습니다(법원경매정보 사이트 제한).";

// The site has blocked this computer for a while (its "ipcheck" false answer).
// A search answer whose members are of other types than the site sends
// (auction_item_p.h: _answer_shape_problem): a failure, never an empty result.
inline constexpr const char* SHAPE_MESSAGE = "법원경매정보 사이트의 응답 형식이 올바르지 않습니다";
inline constexpr const char* BLOCKED_MESSAGE =
    "법원경매정보 사이트가 이 컴퓨터의 접속을 일시적으로 차단했습니다(비정상 접속으로 판단). "
    "약 1시간 뒤에 다시 시도해주세요.";
// The site refused the search request; followed by the site's own message.
inline constexpr const char* REFUSED_MESSAGE_PREFIX =
    "법원경매정보 사이트가 검색 요청을 거절했습니다: ";

using ProgressCb = std::function<void(const QString&)>;

// Why items that the site counted were not read.
enum class MissReason {
    OutOfTime,     // the search's time limit came before their branch
    Unsplittable,  // one day, one price step and the deepest category still count more
                   // than one search shows
    SiteShort,     // the site sent fewer rows than it counted (a page failed twice, …)
};

// Items counted but not read, and the branches of the search they lie in, each named
// as the user reads it ("강남구 주거용건물 12월 24일").
struct MissedItems {
    MissReason reason = MissReason::OutOfTime;
    long long items = 0;
    QStringList branches;

    bool operator==(const MissedItems&) const = default;
};

// What the search did, for the debug log and the benchmark.
struct SearchStats {
    int searches = 0;        // searches sent (each opens the form afresh)
    int extra_splits = 0;    // of them, branches of a split
    long long floor_ms = 0;  // the fixed waits of those searches (search_floor_ms)
};

// Items (auction items, without duplicates) and the site's total count.
struct SearchResult {
    std::vector<AuctionItem> items;
    long long total = 0;
    // The districts left out because the time ran out before them (their count is not
    // in `total`).
    QStringList unsearched;
    // Items of the searched districts that were counted but not read.
    std::vector<MissedItems> missed;
    // The time limit at the end, in seconds since the search began: the hooks' limit,
    // grown with the branches found when the hooks let it grow; 0 without a limit.
    double time_limit_s = 0;
    SearchStats stats;

    long long not_read() const {
        long long n = 0;
        for (const MissedItems& m : missed) n += m.items;
        return n;
    }
    bool complete() const { return unsearched.isEmpty() && missed.empty(); }
};

// How a branch that counts more than max_items is split. A branch is split at the
// first level of the order that still applies to it:
//   Districts   a province searched without a district → its districts;
//   Categories  no main category → 토지, 건물; a main category → its middle categories
//               (a main category with one middle category → that one's sub
//               categories); a middle category → its sub categories;
//   Period      the sale period in halves, down to single days (both dates given);
//   Price       the minimum-price range in halves of PRICE_STEPS, down to two
//               neighbouring steps.
enum class SplitLevel { Districts, Period, Categories, Price };
using SplitOrder = std::vector<SplitLevel>;
// The order the search uses: the period first, then a province's districts, the
// categories, the price. It is the cheapest in fixed waits on the simulated country
// (bench_court_split prints the figures of the three orders): halving the period costs
// no extra choice on the form and halves a branch's count whatever its mix of districts
// and categories, where districts and categories give many branches of uneven size and
// each category choice adds its wait.
SplitOrder default_split_order();
// A province's districts before the period.
SplitOrder districts_first_split_order();
// Districts, then categories before the period.
SplitOrder categories_first_split_order();

// The allowance on top of a search's fixed waits in its time budget: the response,
// up to ten result pages, the popup passes.
inline constexpr int SEARCH_ALLOWANCE_MS = 4000;
// The allowance for starting the browser and loading the entry page.
inline constexpr double START_ALLOWANCE_S = 30.0;
// The time budget of one search with these choices, in seconds.
double search_budget_s(const FormChoices& choices);

// The condition search's time and reports.
struct SearchHooks {
    ProgressCb progress;
    // After every search of a branch and whenever the limit grew: the result so far
    // (complete() false while the search runs: its `missed` names what is left of the
    // district being searched, `unsearched` the districts after it).
    std::function<void(const SearchResult& so_far)> checkpoint;
    // Seconds since the search began; absent: no time is measured (no limit applies).
    std::function<double()> elapsed_s;
    // The limit in seconds since the search began; absent: none. Before each district
    // but the first and before each branch of a split, the search checks that the
    // search's budget (search_budget_s) fits before the limit less `margin_s`; what does
    // not fit is reported in the result, never dropped.
    std::optional<double> time_limit_s;
    double margin_s = 0;
    // The limit grows by the budget of each branch as a split finds it.
    bool limit_grows = false;
    // False: no branch is split (one search per district, at most max_items items).
    bool split = true;
    SplitOrder order = default_split_order();
};

// The condition search of a query (search_query.h), each district's search showing at
// most max_items items before it is split.
SearchResult search_auctions(const SearchQuery& query, int max_items = DEFAULT_MAX_ITEMS,
                             const SearchHooks& hooks = {});

// The case-number search: the items of one case; fails with a SearchError carrying the
// message for the user.
std::vector<AuctionItem> search_by_case_no(const QString& case_no,
                                           const std::optional<QString>& court_name);

// The case-number searches of several (case number, court) pairs in one browser, the
// cases of one court one after another: the items of every case found, in court order
// and then in the order given. A case the site does not list gives no items; a
// malformed case number or a missing court fails the whole search (SearchError) before
// the browser starts, as a site failure does on its way. `progress` hears which case
// the search is at (search/browser_court_site.h: case_list_rows).
std::vector<AuctionItem> search_case_list(
    const std::vector<std::pair<QString, std::optional<QString>>>& cases,
    const ProgressCb& progress = {});

}  // namespace search
