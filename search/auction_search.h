// 경매검색: the court auction site's detail search ("물건상세검색"), driven in a
// headless Chrome through the browser driver (platform/browser.h): the condition
// search, the case-number search and what both rely on of the site.
//
// Both searches run only in the search worker (경매검색_워커), on its one thread.
// Each call owns one browser with one page from start to end and closes it on every
// way out (the driver's RAII object). Failures:
//   * SearchError: the searches' own Korean messages for the user (the two-week period
//     alert, the case-number search's messages);
//   * browser::Error / browser::TimeoutError / browser::LaunchError: the facility's own
//     message (Chrome missing, the entry page not idle in 30 s, the detail search link
//     blocked five times, a response that never came, a body that is not JSON, …).
// The worker puts what() of either, unchanged, into its output as `error`.
//
// Fixed waits are part of the behaviour (the site's form reacts to choices with
// delays): 1,500 ms before the first click of the detail search link and again after
// the form opens, 500 ms after the region search choice, 800 ms after a province or
// main category, 400 ms after a district, middle or sub category, 200 ms after each
// period field, 300 ms between popup passes, 500 ms after a timed-out link click,
// 1,000 ms after a failed page try, 300 ms after typing the case number.
#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <stdexcept>

#include "platform/json_file.h"
#include "search/auction_item.h"
#include "search/options.h"

namespace browser {
class Page;
}

namespace 경매검색 {

// A failure with a Korean message for the user.
class SearchError : public std::runtime_error {
public:
    explicit SearchError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// The labels of the site's minimum-price drop-downs, in order (22 entries).
inline constexpr std::array<const char*, 22> PRICE_STEPS = {
    "전체",      "1천만원", "5천만원",    "1억원",  "1억5천만원", "2억원",  "2억5천만원", "3억원",
    "3억5천만원", "4억원",   "4억5천만원", "5억원",  "5억5천만원", "6억원",  "6억5천만원", "7억원",
    "7억5천만원", "8억원",   "8억5천만원", "9억원",  "9억5천만원", "10억원"};

// The site's two main categories, in order.
inline constexpr std::array<const char*, 2> _CATEGORY_MAIN_VALUES = {"토지", "건물"};

// 34 words that mark a building usage.
inline constexpr std::array<const char*, 34> _BUILDING_USAGE_KEYWORDS = {
    "주택",         "아파트",       "연립",         "다세대",       "기숙사",
    "빌라",         "오피스텔",     "주상복합",     "근린",         "문화및집회",
    "종교시설",     "판매시설",     "운수시설",     "의료시설",     "교육연구시설",
    "노유자시설",   "수련시설",     "운동시설",     "업무시설",     "숙박시설",
    "위락시설",     "교정및군사시설", "방송통신시설", "발전시설",     "묘지관련시설",
    "관광휴게시설", "공장",         "창고시설",     "위험물저장및처리시설", "자동차관련시설",
    "동물및식물관련시설", "분뇨및쓰레기처리시설", "상가", "건물"};

inline constexpr int DEFAULT_MAX_ITEMS = 100;
inline constexpr int PAGE_LIMIT = 10;

// The entry page: path "/pgj/index.on" on the court site's host (a setting, read afresh).
QString SEARCH_URL();

// The element selectors of the court site.
namespace sel {
inline constexpr const char* POPUP_CLOSE =
    "div[role=\"dialog\"][aria-modal=\"true\"] .w2window_close, "
    "div[role=\"dialog\"][aria-modal=\"true\"] input[value=\"닫기\"]";
inline constexpr const char* DETAIL_LINK_NAME = "물건상세검색";
inline constexpr const char* PERIOD_START = "#mf_wfm_mainFrame_cal_rletPerdStr_input";
inline constexpr const char* PERIOD_END = "#mf_wfm_mainFrame_cal_rletPerdEnd_input";
inline constexpr const char* REGION_CHOICE = "#mf_wfm_mainFrame_rad_rletSrchBtn_input_1";
inline constexpr const char* PROVINCE = "#mf_wfm_mainFrame_sbx_rletAdongSdS";
inline constexpr const char* DISTRICT = "#mf_wfm_mainFrame_sbx_rletAdongSggS";
inline constexpr const char* CATEGORY_MAIN = "#mf_wfm_mainFrame_sbx_rletLclLst";
inline constexpr const char* CATEGORY_MID = "#mf_wfm_mainFrame_sbx_rletMclLst";
inline constexpr const char* CATEGORY_SUB = "#mf_wfm_mainFrame_sbx_rletSclLst";
inline constexpr const char* PRICE_MIN = "#mf_wfm_mainFrame_sbx_rletLwsDspslMin";
inline constexpr const char* PRICE_MAX = "#mf_wfm_mainFrame_sbx_rletLwsDspslMax";
inline constexpr const char* COURT = "#mf_wfm_mainFrame_sbx_rletCortOfc";
inline constexpr const char* CASE_YEAR = "#mf_wfm_mainFrame_sbx_rletCsYear";
inline constexpr const char* CASE_NO = "#mf_wfm_mainFrame_ibx_rletCsNo";
inline constexpr const char* SEARCH_BUTTON = "#mf_wfm_mainFrame_btn_gdsDtlSrch";
inline constexpr const char* PAGE_BUTTON_PREFIX = "#mf_wfm_mainFrame_pgl_gdsDtlSrchPage_page_";
inline constexpr const char* ALERT_CONFIRM = "input[id*=\"wframe_btn_confirm\"]";
inline constexpr const char* SEARCH_RESPONSE = "searchControllerMain.on";
}  // namespace sel

inline constexpr const char* PERIOD_MESSAGE =
    "검색기간은 오늘 날짜로부터 2주 이내로만 설정할 수 있습니다(법원경매정보 사이트 제한).";

using ProgressCb = std::function<void(const QString&)>;

// Items (auction items, without duplicates) and the site's total count.
struct SearchResult {
    platform::Json items = platform::Json::array();
    long long total = 0;
};

// The conditions of one district's search (the parameters of search_auctions with one
// district label instead of a list). Every absent member sets no condition.
struct RegionQuery {
    std::optional<QString> sido, sigungu, category_main, category_mid, category_sub;
    std::optional<QString> price_min, price_max, date_start, date_end;
    int max_items = DEFAULT_MAX_ITEMS;
};

// The condition search. `sigungu`: absent (all districts of the province), or a list of district labels
// (one label is a list of one; an empty list searches once without a district).
SearchResult search_auctions(const std::optional<QString>& sido = std::nullopt,
                             const std::optional<QStringList>& sigungu = std::nullopt,
                             const std::optional<QString>& category_main = std::nullopt,
                             const std::optional<QString>& category_mid = std::nullopt,
                             const std::optional<QString>& category_sub = std::nullopt,
                             const std::optional<QString>& price_min = std::nullopt,
                             const std::optional<QString>& price_max = std::nullopt,
                             const std::optional<QString>& date_start = std::nullopt,
                             const std::optional<QString>& date_end = std::nullopt,
                             int max_items = DEFAULT_MAX_ITEMS, const ProgressCb& progress_cb = {});

// The case-number search: the items of one case; fails with a SearchError carrying the
// message for the user.
platform::Json search_by_case_no(const QString& case_no, const std::optional<QString>& court_name);

// The adaptive search of one district on the open page: splits by main, then middle
// category when the site counts more than max_items.
SearchResult _search_one_region_adaptive(browser::Page& page, const RegionQuery& query,
                                         const ProgressCb& progress_cb = {});
// One search of one district on the open form, with paging.
SearchResult _search_one_region(browser::Page& page, const RegionQuery& query,
                                const ProgressCb& progress_cb = {});
// Opens the detail search form: 1,500 ms, then up to 5 tries (popups dismissed first).
void _click_gdstl_search(browser::Page& page);
// Closes visible modal notice popups, up to 5 passes; never fails.
void _dismiss_popups(browser::Page& page);
// True when the usage text contains one of _BUILDING_USAGE_KEYWORDS.
bool _is_building_usage(const std::optional<QString>& text);
bool _is_building_usage(const platform::Json& usage);

// A debug-log line with the tag "core pid={pid}".
void _dlog(const QString& message);

}  // namespace 경매검색
