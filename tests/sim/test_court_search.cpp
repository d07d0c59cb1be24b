// The simulated court site's search: the envelope, the rows, the filters, the
// paging and the case-number search, over real HTTP.
#include <gtest/gtest.h>

#include <QDir>
#include <map>
#include <regex>
#include <set>

#include "tests/sim/court_client.h"
#include "tests/support/program_folder.h"

using namespace courttest;

namespace {

// Reads the expected names from the option list in the folder of the test binaries, under a key
// such as "건물>주거용건물". The pair has to exist in that file, as there is no fallback for a missing
// one.
std::vector<std::string> subs_of(const std::string& main, const std::string& middle) {
    const Json options = platform::read_json_file(
        QDir(testsupport::bin_dir()).filePath(QStringLiteral("지역_용도_목록.json")));
    return options["subcategories"][main + ">" + middle].get<std::vector<std::string>>();
}

// Sets the region by name and leaves the default period in place. Tests that need another period,
// a category or a price change the returned copy.
Json district_search(CourtSite& site, const std::string& sido, const std::string& sigungu) {
    Json c = site.conditions();
    c["cortStDvs"] = "2";
    c["rprsAdongSdCd"] = site.province_code(sido);
    c["rprsAdongSggCd"] = site.district_code(sido, sigungu);
    return c;
}

// Compares whole strings, so a name that is merely part of a listed one does not count.
bool contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace

TEST(CourtSearch, DistrictSearchAnswersTheSitesEnvelopeWithFullRows) {
    CourtSite site;
    const Answer a = site.search(district_search(site, "서울특별시", "강남구"));
    ASSERT_EQ(a.status, 200);
    EXPECT_NE(a.content_type.find("application/json"), std::string::npos);
    ASSERT_TRUE(a.json.is_object());
    EXPECT_EQ(a.json["status"], 200);
    EXPECT_TRUE(a.json["message"].is_string());
    const Json& data = a.json["data"];
    EXPECT_EQ(data["ipcheck"], true);
    const Json& info = data["dma_pageInfo"];
    // Numbers may come as text or as numbers, so they are read through num() and not compared
    // directly.
    EXPECT_EQ(num(info["pageNo"]), 1);
    EXPECT_EQ(num(info["pageSize"]), 10);
    EXPECT_GT(num(info["totalCnt"]), 100) << "the big district needs splitting";
    // Asserted, not just expected: with an empty list the loop over the rows would check nothing
    // and the test would pass.
    ASSERT_EQ(data["dlt_srchResult"].size(), 10u);

    // Accepts one case number, or two joined by " / " for a merged case, such as "2024타경123 /
    // 2024타경456".
    const std::regex case_no(R"(^\d{4}타경\d+( / \d{4}타경\d+)?$)");
    const std::vector<std::string> courts = site.page_config()["courts"].is_array()
                                                ? [&] {
                                                      std::vector<std::string> v;
                                                      for (const auto& c : site.page_config()["courts"])
                                                          v.push_back(c["name"].get<std::string>());
                                                      return v;
                                                  }()
                                                : std::vector<std::string>{};
    for (const auto& r : data["dlt_srchResult"]) {
        for (const char* key : {"srnSaNo",     "printSt",     "dspslUsgNm",
                                "gamevalAmt",  "minmaePrice", "notifyMinmaePriceRate1",
                                "maeGiil",     "jiwonNm",     "jpDeptNm",
                                "yuchalCnt",   "docid",       "pjbBuldList",
                                "minArea",     "maxArea",     "buldList",
                                "daepyoLotno", "boCd",        "saNo",
                                "maemulSer",   "mokmulSer",   "hjguSido",
                                "hjguSigu",    "hjguDong",    "tel",
                                "mulBigo",     "lclsUtilCd",  "mclsUtilCd",
                                "sclsUtilCd",  "wgs84Xcordi", "wgs84Ycordi"})
            EXPECT_TRUE(r.contains(key)) << key << " in " << r.dump();
        EXPECT_TRUE(std::regex_match(r["srnSaNo"].get<std::string>(), case_no)) << r["srnSaNo"];
        // rfind with position 0 looks for the text at the very start, so this is a test for a
        // prefix. The trailing space keeps a longer district name from matching.
        EXPECT_EQ(r["printSt"].get<std::string>().rfind("서울특별시 강남구 ", 0), 0u);
        EXPECT_EQ(r["hjguSido"], "서울특별시");
        EXPECT_EQ(r["hjguSigu"], "강남구");
        EXPECT_EQ(r["jiwonNm"], "서울중앙지방법원");
        // The court's name must be one that the page's own configuration offers. If no list could
        // be read, courts is empty and this fails instead of passing unnoticed.
        EXPECT_TRUE(contains(courts, r["jiwonNm"].get<std::string>()));
        EXPECT_TRUE(std::regex_match(r["jpDeptNm"].get<std::string>(), std::regex(R"(경매\d+계)")));
        const std::string date = r["maeGiil"].get<std::string>();
        // The length is checked first because the comparisons below are of text, and text order
        // equals date order only when both sides have eight digits.
        ASSERT_EQ(date.size(), 8u);
        EXPECT_GE(date, ymd(0));
        EXPECT_LE(date, ymd(13));
        const long long appraisal = num(r["gamevalAmt"]), minimum = num(r["minmaePrice"]);
        const long long misses = num(r["yuchalCnt"]);
        EXPECT_GT(appraisal, 0);
        // Works the minimum price out again from the appraisal: 1000000000 with two failed sales
        // gives 800000000, then 640000000. The multiplication comes before the division and the
        // fraction is dropped in each round, so the result has to match to the last digit. The
        // rate belongs to this court; others can lower by a different share.
        long long expected = appraisal;
        for (long long k = 0; k < misses; ++k)
            expected = expected * 8 / 10;  // 서울중앙: 20% a round
        EXPECT_EQ(minimum, expected) << r.dump();
        // The rate is a whole percentage, so it may lie up to half a point from the exact value:
        // three failed sales give 51.2, shown as 51. The extra 0.01 covers floating-point error.
        EXPECT_NEAR(static_cast<double>(num(r["notifyMinmaePriceRate1"])),
                    100.0 * minimum / appraisal, 0.51);
        const std::string docid = r["docid"].get<std::string>();
        // A docid begins with the court code followed by the internal case number:
        // B0003102024013001464711 starts with B000310 and 20240130014647. What follows these sets
        // apart the rows of one case.
        EXPECT_EQ(docid.rfind(r["boCd"].get<std::string>() + r["saNo"].get<std::string>(), 0), 0u)
            << docid;
        // The printed address holds the listed one (the detail click looks for it).
        EXPECT_NE(r["printSt"].get<std::string>().find(r["buldList"].get<std::string>()),
                  std::string::npos);
    }
}

TEST(CourtSearch, RowsOfEachKindCarryTheirAreasAndAddressesInTheCourtsStyle) {
    CourtSite site;
    // Goes through all pages, as the ten rows of a single page need not include each kind tested
    // below.
    const std::vector<Json> rows = site.all_rows(district_search(site, "서울특별시", "강남구"));
    // Street address, then building, floor and unit, then the neighbourhood and the building's
    // name in brackets, as in "서울특별시 강남구 가나로 12, 101동 5층502호 (역삼동,한빛)". One space at the end is
    // allowed.
    const std::regex apartment(
        R"(^서울특별시 강남구 \S+ \d+, \d{3}동 \d+층\d+호 \(\S+동,\S+\) ?$)");
    // These addresses stop at the lot number, which may have 산 in front and a second part behind,
    // as in "역삼동 산12-3". Text after the lot, such as a unit number, makes the match fail.
    const std::regex lot(R"(^서울특별시 강남구 \S+동 (산)?\d+(-\d+)? ?$)");
    const std::regex area(R"(^\S+ ([0-9.]+)㎡)");
    int apartments = 0, lots = 0, with_area = 0;
    for (const auto& r : rows) {
        const std::string usage = r["dspslUsgNm"].get<std::string>();
        const std::string print = r["printSt"].get<std::string>();
        if (usage == "아파트") {
            ++apartments;
            EXPECT_TRUE(std::regex_match(print, apartment)) << print;
            // Searching for the comma, the name and the closing bracket together makes sure the
            // name stands last inside the brackets.
            EXPECT_NE(print.find("," + r["buldNm"].get<std::string>() + ")"), std::string::npos)
                << print;
        }
        if (usage == "대지" || usage == "근린생활시설" || usage == "단독주택") {
            ++lots;
            EXPECT_TRUE(std::regex_match(print, lot)) << print;
        }
        // Kept in a variable of its own because the match results point into this string; it has
        // to live as long as m is used.
        const std::string pjb = r["pjbBuldList"].get<std::string>();
        std::smatch m;
        if (r["lclsUtilCd"] == site.usage_code("건물")) {
            // Has to succeed before m[1] is read below. The first number followed by ㎡ is taken as
            // the area.
            ASSERT_TRUE(std::regex_search(pjb, m, std::regex(R"(([0-9.]+)㎡)"))) << pjb;
            const double a = std::stod(m[1]);
            // The numeric field holds the area without its fraction: 84.95㎡ in the text means 84
            // here.
            EXPECT_EQ(num(r["minArea"]), static_cast<long long>(a));
            ++with_area;
        } else {
            // Rows outside the building category have no area text. Their area is in maxArea, and
            // minArea either repeats it or is 0.
            EXPECT_EQ(pjb, "");
            EXPECT_GT(num(r["maxArea"]), 0);
            EXPECT_TRUE(num(r["minArea"]) == 0 || num(r["minArea"]) == num(r["maxArea"]));
        }
    }
    // The checks in the loop apply to rows of certain kinds, so these counts prove that enough of
    // them came up.
    EXPECT_GT(apartments, 30);
    EXPECT_GT(lots, 3);
    EXPECT_GT(with_area, 100);
}

TEST(CourtSearch, FiltersByPeriodRegionCategoryPriceAndCourt) {
    CourtSite site;
    // Period: the default two weeks hold fewer than the open period; a later window
    // holds the rest.
    Json c = district_search(site, "경기도", "화성시");
    int in_period = 0, open = 0, later = 0;
    site.all_rows(c, &in_period);
    // Empty dates lift the period condition, which makes this the full count for the district.
    c["bidBgngYmd"] = "";
    c["bidEndYmd"] = "";
    const auto all = site.all_rows(c, &open);
    // A copy, so that c keeps its open period. The window starts on day 14, right after the
    // default one ends on day 13: no item falls in both or between them, and the two counts must
    // add up to the open total.
    Json l = c;
    l["bidBgngYmd"] = ymd(14);
    l["bidEndYmd"] = ymd(27);
    for (const auto& r : site.all_rows(l, &later)) {
        EXPECT_GE(r["maeGiil"].get<std::string>(), ymd(14));
        EXPECT_LE(r["maeGiil"].get<std::string>(), ymd(27));
    }
    EXPECT_GT(in_period, 100);
    EXPECT_GT(later, 0);
    EXPECT_EQ(in_period + later, open);
    // Compares the rows really delivered with the total the site announced, so a page that is lost
    // or short shows up.
    EXPECT_EQ(static_cast<int>(all.size()), open);
    // The simulator's own item list serves as a second source for the count, independent of the
    // search and its paging.
    EXPECT_EQ(open, static_cast<int>(
                        site.items("sido=" + enc("경기도") + "&sigungu=" + enc("화성시")).size()));

    // Region: a province alone.
    Json p = site.conditions();
    // The district is left at its default, so rows from the whole province may come back.
    p["rprsAdongSdCd"] = site.province_code("제주특별자치도");
    int jeju = 0;
    for (const auto& r : site.all_rows(p, &jeju)) EXPECT_EQ(r["hjguSido"], "제주특별자치도");
    EXPECT_GT(jeju, 0);

    // Category: main, middle, sub.
    Json m = district_search(site, "서울특별시", "강남구");
    // The same conditions are narrowed step by step: main and middle category here, the sub
    // category further down. Each step needs the ones above it, since a code is looked up by its
    // full path.
    m["lclDspslGdsLstUsgCd"] = site.usage_code("건물");
    m["mclDspslGdsLstUsgCd"] = site.usage_code("건물", "주거용건물");
    int residential = 0;
    const auto homes = subs_of("건물", "주거용건물");
    for (const auto& r : site.all_rows(m, &residential))
        EXPECT_TRUE(contains(homes, r["dspslUsgNm"].get<std::string>()));
    EXPECT_GT(residential, 100) << "a middle category with more than a hundred in one district";
    m["sclDspslGdsLstUsgCd"] = site.usage_code("건물", "주거용건물", "아파트");
    int flats = 0;
    for (const auto& r : site.all_rows(m, &flats)) EXPECT_EQ(r["dspslUsgNm"], "아파트");
    EXPECT_GT(flats, 0);
    // Strictly fewer: if the sub category were ignored, both counts would be equal.
    EXPECT_LT(flats, residential);
    Json land = district_search(site, "경기도", "화성시");
    land["lclDspslGdsLstUsgCd"] = site.usage_code("토지");
    const auto land_subs = subs_of("토지", "토지");
    int lands = 0;
    for (const auto& r : site.all_rows(land, &lands))
        EXPECT_TRUE(contains(land_subs, r["dspslUsgNm"].get<std::string>()));
    EXPECT_GT(lands, 10);

    // Price: the minimum price lies within the steps' amounts.
    Json pr = district_search(site, "서울특별시", "강남구");
    // Amounts are given as text, the way the form sends them. Both ends count as inside the range.
    pr["lwsDspslPrcMin"] = "300000000";
    pr["lwsDspslPrcMax"] = "700000000";
    int priced = 0;
    for (const auto& r : site.all_rows(pr, &priced)) {
        EXPECT_GE(num(r["minmaePrice"]), 300000000);
        EXPECT_LE(num(r["minmaePrice"]), 700000000);
    }
    EXPECT_GT(priced, 0);
    // Emptying the upper bound removes it, so items above 700000000 join and the count has to
    // grow. An equal count would mean that the bound was never applied.
    pr["lwsDspslPrcMax"] = "";
    int above = 0;
    site.all_rows(pr, &above);
    EXPECT_GT(above, priced);
    pr["lwsDspslPrcMin"] = 1000000000;  // a number works as well as text
    // The lower bound is now above the upper one. Such a range is no error; it simply matches
    // nothing.
    pr["lwsDspslPrcMax"] = 10000000;
    EXPECT_EQ(num(site.search(pr).json["data"]["dma_pageInfo"]["totalCnt"]), 0);

    // Court.
    Json ct = site.conditions();
    // The court is the one condition added here, with no region set, so the province in the rows
    // follows from the court alone.
    ct["cortOfcCd"] = site.court_code("천안지원");
    int cheonan = 0;
    for (const auto& r : site.all_rows(ct, &cheonan)) {
        EXPECT_EQ(r["jiwonNm"], "천안지원");
        EXPECT_EQ(r["hjguSido"], "충청남도");
    }
    EXPECT_GT(cheonan, 0);
}

TEST(CourtSearch, PagesComeTenAtATimeInTheSitesOrderWithoutRepeats) {
    CourtSite site;
    const Json c = district_search(site, "서울특별시", "강남구");
    const Answer first = site.search(c, 1);
    const long long total = num(first.json["data"]["dma_pageInfo"]["totalCnt"]);
    // Rounds up: 281 rows need 29 pages and 280 need 28.
    const int pages = static_cast<int>((total + 9) / 10);
    std::set<std::string> docids;
    // Declared outside the page loop, so the first row of a page is also compared with the last
    // row of the page before.
    std::string last_key;
    for (int page = 1; page <= pages; ++page) {
        const Answer a = site.search(c, page);
        ASSERT_EQ(a.status, 200);
        EXPECT_EQ(num(a.json["data"]["dma_pageInfo"]["pageNo"]), page);
        EXPECT_EQ(num(a.json["data"]["dma_pageInfo"]["totalCnt"]), total)
            << "the same total on every page";
        const Json& rows = a.json["data"]["dlt_srchResult"];
        // Full pages have ten rows and the last one has the rest: with a total of 281 that is 281
        // - 280 = 1. With 280 it is 280 - 270 = 10, so an exact multiple ends on a full page and
        // not an empty one.
        EXPECT_EQ(static_cast<long long>(rows.size()),
                  page < pages ? 10 : total - 10LL * (pages - 1));
        for (const auto& r : rows) {
            EXPECT_TRUE(docids.insert(r["docid"].get<std::string>()).second) << r["docid"];
            const std::string key = r["maeGiil"].get<std::string>();
            EXPECT_GE(key, last_key) << "sale dates never go back";
            last_key = key;
        }
    }
    // Together with the check for repeats this shows that nothing was skipped: the number of
    // different docids equals the announced total.
    EXPECT_EQ(static_cast<long long>(docids.size()), total);
    // One page past the end gives an empty list and not an error.
    EXPECT_TRUE(site.search(c, pages + 1).json["data"]["dlt_srchResult"].empty());
    // The same request gives the same page.
    EXPECT_EQ(site.search(c, 3).json["data"]["dlt_srchResult"],
              site.search(c, 3).json["data"]["dlt_srchResult"]);
}

TEST(CourtSearch, CaseNumberSearchNeedsTheCourtAndFindsEveryPropertyOfTheCase) {
    CourtSite site;
    // A case with several properties.
    std::map<std::string, std::vector<Json>> cases;
    // Groups the items by court code and case number together, since both are needed to name a
    // case. Each group keeps the order in which the items were listed.
    for (const auto& r : site.items())
        cases[r["boCd"].get<std::string>() + r["saNo"].get<std::string>()].push_back(r);
    // Points into the map, as does merged further down, so cases must not be changed after this.
    const std::vector<Json>* several = nullptr;
    for (const auto& [k, rows] : cases)
        if (rows.size() >= 2 &&
            rows.front()["srnSaNo"].get<std::string>().find('/') == std::string::npos) {
            // Takes the first case with two or more properties. Merged cases are passed over
            // because their printed number holds two numbers; they are tested separately below.
            several = &rows;
            break;
        }
    ASSERT_NE(several, nullptr);
    const Json& one = several->front();
    Json c = site.conditions();
    c["cortOfcCd"] = one["boCd"];
    c["csNo"] = one["saNo"];
    c["bidBgngYmd"] = ymd(40);  // the period of the form is not used with a case number
    c["bidEndYmd"] = ymd(41);
    const Answer a = site.search(c);
    ASSERT_EQ(a.status, 200);
    const Json& rows = a.json["data"]["dlt_srchResult"];
    // The sizes must agree: a shorter answer means a property is missing, a longer one that rows
    // of another case came in.
    ASSERT_EQ(rows.size(), several->size());
    std::set<std::string> docids;
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]["srnSaNo"], one["srnSaNo"]);
        // The properties are numbered from 1 in the order of the rows, so row 0 carries number 1.
        EXPECT_EQ(num(rows[i]["maemulSer"]), static_cast<long long>(i + 1));
        docids.insert(rows[i]["docid"].get<std::string>());
    }
    EXPECT_EQ(docids.size(), rows.size());

    // Another court: nothing.
    c["cortOfcCd"] =
        site.court_code(one["jiwonNm"] == "천안지원" ? "서울중앙지방법원" : "천안지원");
    // The chosen court must differ from the case's own, hence the swap above when that is already
    // 천안지원. An unknown pair of court and number is an empty result, while a missing court is a
    // refusal.
    EXPECT_TRUE(site.search(c).json["data"]["dlt_srchResult"].empty());
    // No court: the site refuses.
    c["cortOfcCd"] = "";
    const Answer refused = site.search(c);
    EXPECT_EQ(refused.status, 400);
    EXPECT_TRUE(refused.json["errors"]["errorMessage"].is_string());

    // A merged case is found by either of its numbers.
    const Json* merged = nullptr;
    // There is no break, so the last merged case in key order is the one used; any would do.
    for (const auto& [k, list] : cases)
        if (list.front()["srnSaNo"].get<std::string>().find(" / ") != std::string::npos)
            merged = &list.front();
    ASSERT_NE(merged, nullptr);
    // Skips the three characters of " / ", which leaves the second number. The second is the one
    // worth testing, as it is the less obvious way to find the case.
    const std::string second = (*merged)["srnSaNo"].get<std::string>().substr(
        (*merged)["srnSaNo"].get<std::string>().find(" / ") + 3);
    // A position in bytes, not characters. Each Hangul syllable takes three bytes in UTF-8, so the
    // digits begin six bytes after it.
    const size_t ta = second.find("타경");
    char sa[32];
    // Builds the internal form from the printed one: "2025타경41547" has 타경 at byte 4 and its digits
    // from byte 10, which gives "20250130041547". The padding to six digits matters, since the
    // site's own numbers have that width.
    std::snprintf(sa, sizeof sa, "%s0130%06d", second.substr(0, 4).c_str(),
                  std::stoi(second.substr(ta + 6)));
    Json mc = site.conditions();
    mc["cortOfcCd"] = (*merged)["boCd"];
    mc["csNo"] = sa;
    const Answer found = site.search(mc);
    ASSERT_FALSE(found.json["data"]["dlt_srchResult"].empty()) << sa;
    // Finding the same docid shows that the second number leads to the same item and not to a
    // separate copy of it.
    EXPECT_EQ(found.json["data"]["dlt_srchResult"][0]["docid"], (*merged)["docid"]);
}

TEST(CourtSearch, RefusesBadBodiesAndLongPeriods) {
    CourtSite site;
    // Sent as plain text, past the client's JSON building, so that the server's own parsing is
    // tested. It has to answer with an error object and not just drop the request.
    const Answer junk =
        site.post("/pgj/pgjsearch/searchControllerMain.on", std::string("not json"));
    EXPECT_EQ(junk.status, 400);
    EXPECT_TRUE(junk.json["errors"]["errorCode"].is_string());
    Json c = site.conditions();
    c["bidEndYmd"] = ymd(20);
    EXPECT_EQ(site.search(c).status, 400);
    // The start stays at day 0, so an end 14 days later is accepted while 20 days is refused.
    c["bidEndYmd"] = ymd(14);
    EXPECT_EQ(site.search(c).status, 200);
}

TEST(CourtSearch, NumbersComeAsNumbersOrStringsByRowAndByAnswer) {
    CourtSite site;
    int text_totals = 0, number_totals = 0, text_amounts = 0, number_amounts = 0;
    // The form of the total varies from answer to answer, so several searches are needed to see
    // both; eight provinces give eight answers.
    for (const char* sido : {"서울특별시", "부산광역시", "대구광역시", "인천광역시", "경기도",
                             "충청남도", "경상북도", "제주특별자치도"}) {
        Json c = site.conditions();
        c["rprsAdongSdCd"] = site.province_code(sido);
        const Answer a = site.search(c);
        const Json& total = a.json["data"]["dma_pageInfo"]["totalCnt"];
        (total.is_string() ? text_totals : number_totals)++;
        // Amounts are counted row by row, because rows within one answer may differ from each
        // other and from the total.
        for (const auto& r : a.json["data"]["dlt_srchResult"])
            (r["gamevalAmt"].is_string() ? text_amounts : number_amounts)++;
    }
    // Asks just that each form turns up at least once; the share of either is left open. Other
    // tests rely on this mix when they read values through num().
    EXPECT_GT(text_totals, 0);
    EXPECT_GT(number_totals, 0);
    EXPECT_GT(text_amounts, 0);
    EXPECT_GT(number_amounts, 0);
}
