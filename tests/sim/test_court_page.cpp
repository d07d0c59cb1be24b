// The simulated court site's entry page and the drop-down lists of its form.
#include <gtest/gtest.h>

#include <QDir>
#include <chrono>

#include "tests/sim/court_client.h"
#include "tests/support/program_folder.h"

using namespace courttest;

namespace {

// The file name holds Korean letters, so it is converted explicitly from UTF-8 before it is joined
// to the program folder's path.
Json data_file(const char* name) {
    return platform::read_json_file(QDir(testsupport::bin_dir()).filePath(QString::fromUtf8(name)));
}

// Takes one member from each entry and keeps the list's order, so the comparisons below check the
// order as well as the labels.
std::vector<std::string> names(const Json& list, const char* key) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e[key].get<std::string>());
    return out;
}

}  // namespace

TEST(CourtPage, RootSendsToTheEntryPage) {
    CourtSite site;
    const Answer a = site.get("/");
    // httplib does not follow redirects unless told to, so the 302 itself is visible here and the
    // entry page needs its own request.
    EXPECT_EQ(a.status, 302);
    const Answer page = site.get("/pgj/index.on");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.content_type.find("text/html"), std::string::npos);
}

TEST(CourtPage, CarriesTheFormElementsPopupsAndTheExactLink) {
    CourtSite site;
    const std::string page = site.get("/pgj/index.on").body;
    // The ids are sought without the mf_wfm_mainFrame_ prefix, whose script variable is checked
    // separately after the loop. Those ending in an underscore are only the beginning of an id, so
    // any ending satisfies them.
    for (const char* id :
         {"cal_rletPerdStr_input", "cal_rletPerdEnd_input", "rad_rletSrchBtn_input_",
          "sbx_rletAdongSdS", "sbx_rletAdongSggS", "sbx_rletLclLst", "sbx_rletMclLst",
          "sbx_rletSclLst", "sbx_rletLwsDspslMin", "sbx_rletLwsDspslMax", "sbx_rletCortOfc",
          "sbx_rletCsYear", "ibx_rletCsNo", "btn_gdsDtlSrch", "pgl_gdsDtlSrchPage_",
          "wframe_btn_confirm"})
        EXPECT_NE(page.find(id), std::string::npos) << id;
    EXPECT_NE(page.find("var P = 'mf_wfm_mainFrame_'"), std::string::npos);
    // The link that opens the form, with its exact text, and near misses around it.
    EXPECT_NE(page.find("id=\"mf_lnb_gdsDtlSrch\" class=\"js_gdsDtlSrch\">물건상세검색</a>"),
              std::string::npos);
    EXPECT_NE(page.find(">물건상세검색 안내</a>"), std::string::npos);
    // The near miss must come first in the page: code that takes the first link merely containing
    // 물건상세검색 then lands on the wrong one, and only a comparison of the whole text finds the form.
    const size_t near_miss = page.find(">물건상세검색 안내</a>");
    EXPECT_LT(near_miss, page.find("id=\"mf_lnb_gdsDtlSrch\""));
    // Modal notices with both kinds of close control, and the site's alert.
    EXPECT_NE(page.find("setAttribute('role', 'dialog')"), std::string::npos);
    EXPECT_NE(page.find("setAttribute('aria-modal', 'true')"), std::string::npos);
    EXPECT_NE(page.find("class=\"w2window_close\""), std::string::npos);
    EXPECT_NE(page.find("value=\"닫기\""), std::string::npos);
    EXPECT_NE(page.find("/pgj/pgjsearch/searchControllerMain.on"), std::string::npos);
}

TEST(CourtPage, ListsEqualTheDataFilesAndThePriceSteps) {
    CourtSite site;
    const Json& cfg = site.page_config();
    const Json options = data_file("지역_용도_목록.json");
    const Json courts = data_file("법원_목록.json");
    // The checks stop here if a data file did not load as expected, since the loops and
    // conversions below rely on an object and an array.
    ASSERT_TRUE(options.is_object());
    ASSERT_TRUE(courts.is_array());

    std::vector<std::string> provinces;
    for (auto it = options["regions"].begin(); it != options["regions"].end(); ++it)
        provinces.push_back(it.key());
    // The province, court and main usage lists must match in order too, because whole vectors are
    // compared.
    EXPECT_EQ(names(cfg["provinces"], "name"), provinces);
    EXPECT_EQ(names(cfg["courts"], "name"), courts.get<std::vector<std::string>>());
    std::vector<std::string> mains;
    for (auto it = options["categories"].begin(); it != options["categories"].end(); ++it)
        mains.push_back(it.key());
    EXPECT_EQ(names(cfg["mains"], "name"), mains);

    // After the first three entries the labels rise by 5천만원 from 1억원 to 10억원, which makes 19 steps
    // and 22 labels in all. Index 3 is therefore 1억원, or 100000000, and index 21 is 10억원, or
    // 1000000000. The first label, 전체, sets no bound and has an empty amount.
    const std::vector<std::string> steps = {
        "전체",       "1천만원", "5천만원",    "1억원", "1억5천만원", "2억원",
        "2억5천만원", "3억원",   "3억5천만원", "4억원", "4억5천만원", "5억원",
        "5억5천만원", "6억원",   "6억5천만원", "7억원", "7억5천만원", "8억원",
        "8억5천만원", "9억원",   "9억5천만원", "10억원"};
    EXPECT_EQ(names(cfg["prices"], "label"), steps);
    EXPECT_EQ(cfg["prices"][0]["amount"], "");
    EXPECT_EQ(cfg["prices"][3]["amount"], "100000000");
    EXPECT_EQ(cfg["prices"][21]["amount"], "1000000000");

    // 2025 down to 1995 with both ends counted is 31 years. The size is asserted first because the
    // last entry is read by its index.
    ASSERT_EQ(cfg["years"].size(), 31u);
    EXPECT_EQ(cfg["years"][0], "2025");
    EXPECT_EQ(cfg["years"][30], "1995");
    EXPECT_EQ(cfg["today"], "2025.03.10");
    EXPECT_EQ(cfg["defaultStart"], "2025.03.10");
    // The 13th day after 10 March, so the default period covers 14 days when both ends are
    // counted.
    EXPECT_EQ(cfg["defaultEnd"], "2025.03.23");
    EXPECT_EQ(cfg["periodLimitDays"], 14);
    EXPECT_EQ(cfg["popups"], 2);
    EXPECT_EQ(cfg["latePopups"], 1);
}

// Asks for the lists the way the form does, level by level, and compares each with the options
// file: the districts of a province, the middles of a main, and the subs of a middle. The posts
// are made directly because the code look-ups return a single code and not the whole list.
TEST(CourtPage, DistrictAndUsageListsFollowTheOptionsFile) {
    CourtSite site;
    const Json options = data_file("지역_용도_목록.json");
    for (auto it = options["regions"].begin(); it != options["regions"].end(); ++it) {
        const Answer a =
            site.post("/pgj/pgjComm/selectRletAdongSggLst.on",
                      Json{{"dma_srchInfo", {{"adongSdCd", site.province_code(it.key())}}}});
        ASSERT_EQ(a.status, 200);
        EXPECT_EQ(names(a.json["data"]["dlt_adongSggLst"], "adongSggNm"),
                  it.value().get<std::vector<std::string>>())
            << it.key();
    }
    for (auto m = options["categories"].begin(); m != options["categories"].end(); ++m) {
        const std::string main_code = site.usage_code(m.key());
        const Answer mids = site.post("/pgj/pgjComm/selectDspslUsgLst.on",
                                      Json{{"dma_srchInfo", {{"upperUsgCd", main_code}}}});
        EXPECT_EQ(names(mids.json["data"]["dlt_usgLst"], "usgNm"),
                  m.value().get<std::vector<std::string>>());
        for (const auto& middle : m.value()) {
            const std::string key = m.key() + ">" + middle.get<std::string>();
            // usage_code() already reads the main's list to find the middle's code; this request
            // goes one level deeper with that code. The expected subs are stored under the joined
            // "main>middle" key.
            const Answer subs = site.post(
                "/pgj/pgjComm/selectDspslUsgLst.on",
                Json{{"dma_srchInfo", {{"upperUsgCd", site.usage_code(m.key(), middle)}}}});
            EXPECT_EQ(names(subs.json["data"]["dlt_usgLst"], "usgNm"),
                      options["subcategories"][key].get<std::vector<std::string>>())
                << key;
        }
    }
    // An unknown province or usage gives an empty list.
    EXPECT_TRUE(site.post("/pgj/pgjComm/selectRletAdongSggLst.on",
                          Json{{"dma_srchInfo", {{"adongSdCd", "00"}}}})
                    .json["data"]["dlt_adongSggLst"]
                    .empty());
}

TEST(CourtPage, SwitchesShapeThePageAndTheLists) {
    CourtSite site;
    // The switches are set on a simulator that is already running, and the page is fetched afresh
    // below, so its text has to show the new values.
    site.sim().set_scenario({{"court_popups", 4},
                             {"court_late_popups", 3},
                             {"court_late_popup_delay_ms", 2500},
                             {"court_late_popup_interval_ms", 700},
                             {"court_missing_district", "서울특별시 강남구"},
                             {"court_dropdown_delay_ms", 600},
                             {"court_form_popup_delay_ms", 4000}});
    const std::string page = site.get("/pgj/index.on").body;
    EXPECT_NE(page.find("\"formPopupDelay\":4000"), std::string::npos);
    EXPECT_NE(page.find("\"popups\":4"), std::string::npos);
    EXPECT_NE(page.find("\"latePopups\":3"), std::string::npos);
    EXPECT_NE(page.find("\"lateDelay\":2500"), std::string::npos);
    EXPECT_NE(page.find("\"lateInterval\":700"), std::string::npos);

    // The measured time includes province_code(), which fetches the entry page on its first call.
    // That can only lengthen the wait, and only a lower bound is checked, with 10 ms of slack
    // below the 600 ms asked for.
    const auto started = std::chrono::steady_clock::now();
    const Answer a =
        site.post("/pgj/pgjComm/selectRletAdongSggLst.on",
                  Json{{"dma_srchInfo", {{"adongSdCd", site.province_code("서울특별시")}}}});
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    EXPECT_GE(waited.count(), 590);
    // The list is read by a direct post; district_code() would throw for the district that is left
    // out.
    const auto seoul = names(a.json["data"]["dlt_adongSggLst"], "adongSggNm");
    // Seoul has 25 districts, so 24 means that exactly one is gone. The next two checks show that
    // it is the named one and that another is still there.
    EXPECT_EQ(seoul.size(), 24u);
    EXPECT_EQ(std::find(seoul.begin(), seoul.end(), "강남구"), seoul.end());
    EXPECT_NE(std::find(seoul.begin(), seoul.end(), "서초구"), seoul.end());

    // A list of labels; the same label in another province stays.
    site.sim().set_scenario(
        {{"court_missing_district", Json::array({"부산광역시 중구", "경기도 수원시 영통구"})},
         {"court_dropdown_delay_ms", 0}});
    const auto busan =
        names(site.post("/pgj/pgjComm/selectRletAdongSggLst.on",
                        Json{{"dma_srchInfo", {{"adongSdCd", site.province_code("부산광역시")}}}})
                  .json["data"]["dlt_adongSggLst"],
              "adongSggNm");
    EXPECT_EQ(std::find(busan.begin(), busan.end(), "중구"), busan.end());
    const auto gyeonggi =
        names(site.post("/pgj/pgjComm/selectRletAdongSggLst.on",
                        Json{{"dma_srchInfo", {{"adongSdCd", site.province_code("경기도")}}}})
                  .json["data"]["dlt_adongSggLst"],
              "adongSggNm");
    // In "경기도 수원시 영통구" the province is the first word and the district's label is the remaining
    // two. The next check shows that another district of the same city stays, so the whole label
    // counts and not just the city.
    EXPECT_EQ(std::find(gyeonggi.begin(), gyeonggi.end(), "수원시 영통구"), gyeonggi.end());
    EXPECT_NE(std::find(gyeonggi.begin(), gyeonggi.end(), "수원시 장안구"), gyeonggi.end());
    // Seoul is read once more for two reasons: its own 중구 must survive although the one in 부산광역시
    // is left out, and 강남구 must be back because the new value replaced the earlier one.
    const auto seoul2 =
        names(site.post("/pgj/pgjComm/selectRletAdongSggLst.on",
                        Json{{"dma_srchInfo", {{"adongSdCd", site.province_code("서울특별시")}}}})
                  .json["data"]["dlt_adongSggLst"],
              "adongSggNm");
    EXPECT_NE(std::find(seoul2.begin(), seoul2.end(), "중구"), seoul2.end());
    EXPECT_NE(std::find(seoul2.begin(), seoul2.end(), "강남구"), seoul2.end());
}

TEST(CourtPage, AHiddenLeftoverConfirmButtonLiesBeforeTheAlertAndNoFormNoticeByDefault) {
    CourtSite site;
    const std::string page = site.get("/pgj/index.on").body;
    const size_t leftover = page.find("id=\"mf_wfm_wframe_btn_confirm_old\"");
    // Asserted, because the searches and comparisons below use this position and would mean
    // nothing if the button were not found.
    ASSERT_NE(leftover, std::string::npos);
    // Hidden by its frame, in the page body, before the script that appends the alert.
    const size_t frame = page.find("id=\"mf_wfm_wframe_alert_old\" style=\"display:none\"");
    ASSERT_NE(frame, std::string::npos);
    EXPECT_LT(frame, leftover);
    // Both searches must reach the same closing tag, so no div closes between the frame's start
    // and the button. With the frame at 100 and the button at 150, both give 200; had the frame
    // closed at 120, they would give 120 and 200.
    EXPECT_EQ(page.find("</div>", frame), page.find("</div>", leftover))
        << "the button lies inside that frame";
    // The leftover button is part of the page's own markup ahead of the first script, so a search
    // in document order meets it before anything that script appends to the end of the body.
    EXPECT_LT(leftover, page.find("<script>"));
    // Without the switch the delay is -1; the test above sets it to 4000 and finds that number in
    // the same place.
    EXPECT_NE(page.find("\"formPopupDelay\":-1"), std::string::npos);
}
