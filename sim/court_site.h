// The court auction information site as the simulator serves it: the entry page,
// its notice popups, the detail search form ("물건상세검색") with its drop-downs,
// the site's alert, the result grid with its page buttons, and the JSON search
// response, all answering from the auction items generated out of sim::World.
//
// Paths
//   GET  /                                      302 to /pgj/index.on
//   GET  /pgj/index.on                          the entry page (HTML with inline script)
//   POST /pgj/pgjsearch/searchControllerMain.on the search (JSON body, JSON answer)
//   POST /pgj/pgjComm/selectRletAdongSggLst.on  districts of a province, for the form
//        body {"dma_srchInfo":{"adongSdCd":"11"}}
//        →
//        {"status":200,"message":"","data":{"dlt_adongSggLst":[{"adongSggCd":"680","adongSggNm":"강남구"},…]}}
//   POST /pgj/pgjComm/selectDspslUsgLst.on      middle or sub usages, for the form
//        body {"dma_srchInfo":{"upperUsgCd":"20000"}}
//        →
//        {"status":200,"message":"","data":{"dlt_usgLst":[{"usgCd":"20100","usgNm":"주거용건물"},…]}}
//
// Control paths (tests and the demo; not logged in /__sim/requests)
//   GET  /__sim/court/summary          counts of the generated items: total, within the
//                                      coming two weeks, by province, district, main,
//                                      "main>middle" and sub category, several-property
//                                      cases, merged cases
//   GET  /__sim/court/items            the generated rows as they stand on the site's day
//                                      (court_today) in the site's order, as the
//                                      search sends them (numbers as numbers); filters:
//                                      sido, sigungu, docid, case (a srnSaNo part), court
//   GET  /__sim/court/searches         the search bodies received: [{"seq","body"}…]
//                                      (newest last; ?since=SEQ gives the later ones)
//   POST /__sim/court/searches/clear   forget them
//
// The search request, as the form's search button and page buttons send it:
//   {"dma_pageInfo":{"pageNo":1,"pageSize":10,"bfPageNo":"","startRowNo":1,"totalCnt":"",
//                    "totalYn":"Y","groupTotalCount":""},
//    "dma_srchGdsDtlSrchInfo":{
//        "cortStDvs":"1"|"2",            search choice: 1 court (default), 2 region
//        "bidBgngYmd":"20250310","bidEndYmd":"20250323",   sale period ("" = open)
//        "rprsAdongSdCd":"11","rprsAdongSggCd":"680",        province, district codes
//        "lclDspslGdsLstUsgCd":"20000","mclDspslGdsLstUsgCd":"20100","sclDspslGdsLstUsgCd":"20104",
//        "lwsDspslPrcMin":"100000000","lwsDspslPrcMax":"",   minimum-price range in won
//        "cortOfcCd":"B000210",          court code ("" = all)
//        "csNo":"20240130012345",        case: year + "0130" + number in six digits
//        … and the site's other members, sent empty }}
//   Codes: province = the first two digits of the world's district code, district =
//   its last three; main usage 10000 토지 / 20000 건물, middle x0100.., sub middle+nn,
//   in the order of the options file; court codes as in the court drop-down.
//   With csNo the court is required and only court and case select (period, region,
//   usage and price are ignored). Without csNo every given condition filters.
//
// The answer: {"status":200,"message":"정상 처리되었습니다.","data":{"dma_pageInfo":{"pageNo",
//   "pageSize","bfPageNo","startRowNo","totalCnt","totalYn","groupTotalCount"},
//   "dlt_srchResult":[rows],"ipcheck":true}}, ten rows a page (the request's pageSize,
//   1..40), in the site's order: sale date, then court (in the court list's order), then
//   case year and number, then property number. totalCnt is a string in some answers
//   (the same for every page of one search), and in each row some numbers are strings.
//   A request that is no JSON, a case number without a court or a sale period longer
//   than two weeks gets HTTP 400 {"errors":{"errorMessage","errorCode","errorType"}}.
//
// The page's behaviour that the court search relies on
//   - Notice popups: div[role="dialog"][aria-modal="true"] windows with an ✕ button of
//     class "w2window_close", a "닫기" input button, or both; one modal layer under all
//     of them blocks the page while any is open. Late ones appear after a delay, each
//     a little further down and right, while the front page is shown.
//   - The first link named exactly "물건상세검색" (the side menu's) opens the form, and
//     every click opens it afresh with its defaults. An earlier link of that name in
//     the (closed) top menu is hidden; "물건상세검색 안내" and others are near misses.
//   - Search choice radios #mf_wfm_mainFrame_rad_rletSrchBtn_input_0 (법원) and _1
//     (소재지): visually hidden inputs under their labels, so only a forced click
//     reaches them (the label takes the click and checks the radio). 소재지 enables the
//     province and district drop-downs and disables court, year and case number.
//   - Province → district and main → middle → sub drop-downs are emptied to "전체" at
//     once and refilled by script from the two form paths above.
//   - The search button checks the sale period on the page: an end after today + 14
//     days (the simulator's today), a start after the end or a period over 14 days
//     raises the site's alert (a modal with #mf_wfm_mainFrame_wframe_btn_confirm "확인")
//     and sends nothing; so does a case number without a court, or one with non-digits.
//     A hidden confirm button of an earlier alert frame stays in the page before it
//     (#mf_wfm_wframe_btn_confirm_old), as WebSquare leaves them.
//   - Page buttons #mf_wfm_mainFrame_pgl_gdsDtlSrchPage_page_{n}, ten at a time, repost
//     the last search's conditions for page n; a failed page leaves the grid as it was
//     with an inline message (no modal), so the button can be clicked again.
//
// Scenario switches (POST /__sim/scenario), all optional:
//   court_popups                 notice popups open at load (default 2).
//   court_late_popups            popups that open later (default 1).
//   court_late_popup_delay_ms    delay of the first late popup after load (default 1000).
//   court_late_popup_interval_ms delay between late popups (default 400).
//   court_missing_district       "서울특별시 강남구" (province, blank, district label), or an
//                                array of such: left out of the district drop-down.
//   court_dropdown_delay_ms      delay of the drop-down refill answers (default 300).
//   court_search_delay_ms        delay before every search answer (default 0).
//   court_fail_page              page number n whose search requests fail.
//   court_fail_mode              "500" (default): HTTP 500 with an HTML error page;
//                                "hang": no answer until court_hang_ms has passed
//                                (default 60000) or the switch is cleared, then 504.
//   court_fail_count             how many requests for that page fail before it works
//                                again (default: all); counting restarts when
//                                court_fail_page is cleared or changed.
//   court_non_json               true: every search answer is an HTML page (HTTP 200,
//                                text/html); a number n: only the answers for page n.
//   court_force_total            N: every search has exactly N matching rows: the
//                                generated matches first, then rows made up for the
//                                query (its district, usage, period and price), in the
//                                site's order; totalCnt N.
//   court_land_extra_buildings   N: a search for the main usage 토지 also answers N building
//                                rows (아파트, 근린생활시설, 주거및상업용건물, 다세대주택, 공장 in
//                                turn, made up for the query's region and period), counted
//                                in totalCnt: the site's land search lets buildings in.
//   court_number_style           "mixed" (default), "numbers" or "strings": how the
//                                numeric members of rows and page info are written.
//   court_form_popup_delay_ms    D: one more notice that opens over the detail search
//                                form, D ms after load or when the form first opens
//                                if that is later (unset: none).
//   court_popup_after_form_ms    D: a notice opens D ms after the detail search form has
//                                opened, every time it opens, over the form (unset: none).
//   court_popup_after_list_ms    D: a notice opens D ms after a search answer with rows
//                                has filled the result list, every time (unset: none).
//   court_block_ip               true: the blocked-client answer, HTTP 200 with message
//                                "해당 IP는 비정상적인 접속으로 보안정책에의하여 차단되었습니다."
//                                and "ipcheck":false, no rows; a number n: the answer
//                                for page n and every later page (a block that starts
//                                in the middle of a search).
//   court_refuse                 true: every search is refused with HTTP 400 and the
//                                site's envelope {"errors":{"errorMessage","errorCode",
//                                "errorType"}}; a number n: only the requests for page n.
//   court_period_limit_days      days after today that the sale period may reach (14).
//   court_hidden_docids          a list of docids: those rows are left out of every
//                                search answer, as if not yet published (removing the
//                                switch later lets them appear as new items).
//   court_today                  "YYYY-MM-DD": the site's day, from which each item's state
//                                follows (unset: the start date, every item as generated).
//                                The items stay those generated for the start date; what
//                                happens to them by the site's day follows from each one's
//                                docid (item_on). The page's period check counts from it.
//   court_item_events            {"docid": [{"on": "YYYY-MM-DD", "kind": "postponed" |
//                                "failed" | "withdrawn" | "sold" | "stopped" | "resumed",
//                                "to": "YYYY-MM-DD"}…]}: the named items follow these events
//                                alone (from their "on" day; "to" is the new sale date of a
//                                postponed or failed one, default 28 days later).
//   court_detail_mode            "hang": the detail answer does not come until court_hang_ms
//                                (default 60000) has passed or the switch is cleared, then
//                                504; "odd": the detail answers with dspslGdsDxdyInfo as a
//                                list (a shape the site never sends).
//
// Item detail (court_detail.cpp)
//   POST /pgj/pgjsearch/selectAuctnCsSrchRslt.on   body {"dma_srchGdsDtlSrch":{"docid":"…"}},
//        sent by a click on an item's address in the result grid (a.w2grid_link); the
//        page then shows the detail view in place of the form. Answer:
//        {"status":200,"message":…,"data":{"dma_result":{
//            "csBaseInfo":{"cortOfcNm","csNo","userCsNo","csNm","cortAuctnJdbnNm","csRcptYmd"},
//            "dspslGdsDxdyInfo":{"dspslGdsSeq","rprsLtnoAddr","aeeEvlAmt","fstPbancLwsDspslPrc",
//                                "dspslDxdyYmd","tprtyRnkHypthcStngDts","gdsSpcfcRmk"},
//            "gdsDspslDxdyLst":[{"dxdyYmd","dxdyKndNm","dxdyRslt",…}…],
//            "dstrtDemnInfo":[{"dstrtDemnLstprdYmd"}…]}},      (absent, [] or 1–2 entries)
//         "sim_statement":"visible"|"hidden"|"none"}           (for the page script)
//        An unknown docid gets HTTP 400 with the site's error envelope.
//   GET  /pgj/pgjview/dspslGdsSpcfc.on?docid=…    the statement's viewer window (HTML)
//   GET  /__sim/court/details                     per item (filters sido, sigungu, docid,
//        case): docid, srnSaNo, jiwonNm, printSt, buldList, maeGiil, the answer and the
//        forms: statement; rights_form several | spaced | one | invalid | nodate | empty |
//        missing; remark_form none | quiet | land | lien | jesioe | tenant; demand_form
//        absent | empty | one | two. Each form is one fixed text (court_detail.cpp); an
//        item whose row remark names 제시외 has remark_form jesioe.
//   The detail view holds a.w2trigger "매각물건명세서" (visible, or display:none when
//   not yet published, or missing), a visible a.w2trigger "현황조사서" and a plain note
//   that mentions 매각물건명세서; the visible button opens the viewer with window.open.
#pragma once

#include <QDate>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/sim.h"

namespace sim::court {

struct Court {
    std::string name;   // as the court drop-down shows it, e.g. "서울중앙지방법원"
    std::string code;   // the site's court code, e.g. "B000210"
    std::string phone;  // area code and exchange, e.g. "02-530"
    int departments = 4;
    double reduction = 0.8;  // minimum price factor per sale date without a buyer
};

struct Usage {
    std::string code;               // "20104"
    std::string main, middle, sub;  // labels; middle/sub empty for a main or middle entry
};

// One property of one case, as the search finds it.
struct Item {
    QDate sale;
    int court = 0;  // index into Catalog::courts
    int case_year = 0, case_no = 0, property = 1;
    const District* district = nullptr;
    std::string sd_cd, sgg_cd;  // province and district codes
    std::string lcl, mcl, scl;  // usage codes
    int64_t appraisal = 0, minimum = 0;
    std::vector<std::string> sa_nos;  // the case's saNo (several for a merged case)
    bool synthetic = false;           // made up for a forced total
    Json row;                         // the site's row, numbers as numbers
};

struct Province {
    std::string code, name;
    std::vector<std::pair<std::string, std::string>> districts;  // (code, label)
};

struct Catalog {
    QDate today;
    std::vector<Court> courts;
    std::vector<Province> provinces;
    std::vector<Usage> usages;  // mains, middles, subs, in file order
    std::vector<Item> items;    // in the site's order

    const Usage* usage(const std::string& code) const;
    const Usage* usage_by_labels(const std::string& main, const std::string& middle,
                                 const std::string& sub) const;
    std::vector<const Usage*> children(const std::string& upper_code) const;  // "" → the mains
    int court_index(const std::string& code) const;                           // -1 when unknown
    const Court* court_of(const District& d) const;
};

// The whole catalogue for the world and the date; the court list and the usages
// come from 법원_목록.json and 지역_용도_목록.json in the world's data folder.
Catalog build_catalog(const World& world, QDate today);

// Conditions of one search request.
struct Query {
    QDate from, to;             // invalid: open
    std::string sd_cd, sgg_cd;  // "" = any
    std::string lcl, mcl, scl;
    int64_t price_min = -1, price_max = -1;
    std::string court_code;
    std::string cs_no;  // saNo form; with it only court and case select
};

bool matches(const Item& item, const Query& q, const Catalog& catalog);

// Rows made up for a query so that a forced total can be reached: count items that
// satisfy q, deterministic for the query's key.
std::vector<Item> synthetic_items(const Catalog& catalog, const Query& q, int count, uint64_t key);

// The item as it stands on `day` (the catalogue was made on catalog.today). From the
// start date on, an item's sale date either passes without a buyer (유찰: the minimum
// times the court's factor, one more 유찰, the sale 28 days later, again and again) or
// sells (status 매각), and a few are postponed (변경: the sale 28 days later) or
// withdrawn (취하) a day to four days before a sale date; which, and when, follows from
// the docid alone. An item named in `named` (court_item_events) follows those events
// only. The row shows the state: maeGiil, minmaePrice, notifyMinmaePrice1,
// notifyMinmaePriceRate1, yuchalCnt, and for an item whose sale ended or stopped
// mulStatcd with the status in mulStatNm ("취하", "매각", "정지"). The condition search
// leaves those out; the case-number search shows them.
Item item_on(const Catalog& catalog, const Item& item, QDate day, const Json& named);
// True when the row's item is no longer for sale (its mulStatNm is given).
bool off_sale(const Item& item);

// Site order: sale date, court, case year, case number, property number.
bool site_order(const Item& a, const Item& b);

// The entry page.
std::string index_page(const Catalog& catalog, const Json& config);

// An item's detail (court_detail.cpp): the site's answer to the click on the item and
// which forms its texts take (the names of "Item detail" above).
struct Detail {
    Json answer;
    std::string statement;  // "visible", "hidden" or "none"
    std::string rights_form, remark_form, demand_form;
};
Detail item_detail(const Catalog& catalog, const Item& item);
// The page script of the detail view, added to the entry page.
std::string detail_script();
// The detail, the statement viewer and /__sim/court/details.
void register_court_detail(httplib::Server& server, Context& context, const Catalog& catalog);
// The sale statistics by usage and /__sim/court/stats (court_stats.cpp, whose header
// comment holds their contract and switches).
void register_court_stats(httplib::Server& server, Context& context, const Catalog& catalog);

}  // namespace sim::court
