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
// its steps (court_timing.h). The rules of the condition search (paging, the split by
// category, de-duplication, the post-filter) are in auction_search_p.h over the
// CourtSite seam (court_site.h).
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "search/auction_item.h"

namespace 경매검색 {

// A failure with a Korean message for the user.
class SearchError : public std::runtime_error {
public:
    explicit SearchError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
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

// Items (auction items, without duplicates) and the site's total count.
struct SearchResult {
    std::vector<AuctionItem> items;
    long long total = 0;
    // The districts left out because the search was told to stop before them.
    QStringList unsearched;
};

// Called after each district of the condition search but the last, with the result so
// far and the districts still to search; false stops the search there (the result's
// `unsearched` then names those districts).
using DistrictCb = std::function<bool(const SearchResult& so_far, const QStringList& unsearched)>;

// The condition search. `sigungu`: absent (all districts of the province), or a list of district
// labels (one label is a list of one; an empty list searches once without a district).
SearchResult search_auctions(const std::optional<QString>& sido = std::nullopt,
                             const std::optional<QStringList>& sigungu = std::nullopt,
                             const std::optional<QString>& category_main = std::nullopt,
                             const std::optional<QString>& category_mid = std::nullopt,
                             const std::optional<QString>& category_sub = std::nullopt,
                             const std::optional<QString>& price_min = std::nullopt,
                             const std::optional<QString>& price_max = std::nullopt,
                             const std::optional<QString>& date_start = std::nullopt,
                             const std::optional<QString>& date_end = std::nullopt,
                             int max_items = DEFAULT_MAX_ITEMS, const ProgressCb& progress_cb = {},
                             const DistrictCb& after_district = {});

// The case-number search: the items of one case; fails with a SearchError carrying the
// message for the user.
std::vector<AuctionItem> search_by_case_no(const QString& case_no,
                                           const std::optional<QString>& court_name);

}  // namespace 경매검색
