// The court site in headless Chrome: the one implementation of CourtSite in the
// program, the page opening shared by both searches and the case-number search's
// steps on the form. Every selector of the court site and every fixed wait of the
// flow (court_timing.h) is used here and nowhere else. Module-internal.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "platform/json_file.h"
#include "search/court_site.h"

namespace browser {
class Browser;
class Page;
}  // namespace browser

namespace search {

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

// Launches Chrome, opens one page and goes to search_url() until the network is idle.
// The page closes the site's notices (sel::POPUP_CLOSE) before every click and when a
// click was covered (browser::NoticeGuard): the notices that open at load, a few
// seconds later, over the form or over the result list never swallow a click of the
// condition search, the case-number search or the rights walk.
std::unique_ptr<browser::Browser> open_court_page(browser::Page*& page);

// Opens the detail search form: 1,500 ms, then up to 5 tries (popups dismissed first).
void click_gdstl_search(browser::Page& page);
// Closes visible modal notice popups now, up to 5 passes; never fails.
void dismiss_popups(browser::Page& page);

// The detail-search form on a page that shows the court site.
class BrowserCourtSite final : public CourtSite {
public:
    explicit BrowserCourtSite(browser::Page& page) : page_(page) {}

    void open_detail_search() override;
    bool fill_conditions(const RegionQuery& query) override;
    SiteAnswer submit() override;
    bool has_page_button(int n) override;
    SiteAnswer fetch_page(int n) override;
    QStringList middle_categories(const QString& main) override;
    QStringList sub_categories(const QString& main, const QString& middle) override;
    QStringList districts(const QString& province) override;
    void pause(int ms) override;

private:
    browser::Page& page_;
};

// The case-number search's steps in a browser of its own: the site's result rows of
// case {year}타경{number} at the court (possibly none). Throws SearchError when the
// court is not in the site's list, the search does not answer, or the site blocks
// this computer or refuses the request.
platform::Json case_no_rows(const QString& court, const QString& year, const QString& number);

// Several case-number searches in one browser: the rows of each case, in the order
// asked. The form is opened and its court chosen once for each run of cases of one
// court (the caller orders them by court); each case then sets its year and number and
// searches. Throws as case_no_rows does, for the first case that fails. `progress`, when
// given, hears before each case which one it is: "2/5건 조회 중: 대구지방법원
// 2025타경41547".
struct CaseAsk {
    QString court, year, number;
};
std::vector<platform::Json> case_list_rows(
    const std::vector<CaseAsk>& cases, const std::function<void(const QString&)>& progress = {});

}  // namespace search
