// The fault and shape switches of the simulated court site.
#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "tests/sim/court_client.h"

using namespace courttest;

namespace {

// Starts from the site's default conditions and overrides three fields, so whatever the site fills
// in, the sale period included, stays as it came. Codes are looked up by name, which keeps the
// tests free of code numbers.
Json gangnam(CourtSite& site) {
    Json c = site.conditions();
    c["cortStDvs"] = "2";
    c["rprsAdongSdCd"] = site.province_code("서울특별시");
    c["rprsAdongSggCd"] = site.district_code("서울특별시", "강남구");
    return c;
}

// Uses the steady clock, so a change of the system time during a test cannot distort the wait. The
// cast drops fractions: 700.9 ms counts as 700.
long long elapsed_ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 since)
        .count();
}

}  // namespace

TEST(CourtScenario, NonJsonBodyForEveryOrOnePage) {
    CourtSite site;
    const Json c = gangnam(site);
    // With true the switch applies whichever page is asked for. The status stays 200, so a client
    // can tell this answer only by its content type or by failing to parse the body.
    site.sim().set_scenario({{"court_non_json", true}});
    Answer a = site.search(c);
    EXPECT_EQ(a.status, 200);
    EXPECT_TRUE(a.json.is_null()) << a.body.substr(0, 80);
    EXPECT_NE(a.content_type.find("text/html"), std::string::npos);
    EXPECT_NE(a.body.find("<html"), std::string::npos);

    // A number in place of true picks one page. Pages 1 and 3 are asked for as well, to show that
    // the neighbours on both sides still answer JSON.
    site.sim().set_scenario({{"court_non_json", 2}});
    EXPECT_TRUE(site.search(c, 1).json.is_object());
    EXPECT_TRUE(site.search(c, 2).json.is_null());
    EXPECT_TRUE(site.search(c, 3).json.is_object());
    site.sim().reset();
    EXPECT_TRUE(site.search(c, 2).json.is_object());
}

TEST(CourtScenario, FailingPageAnswers500OrAsManyTimesAsAsked) {
    CourtSite site;
    const Json c = gangnam(site);
    // No fail count is given here, so page 3 goes on failing however often it is tried; the loop
    // asks three times to tell this from a single failure.
    site.sim().set_scenario({{"court_fail_page", 3}});
    EXPECT_EQ(site.search(c, 2).status, 200);
    for (int i = 0; i < 3; ++i) {
        const Answer a = site.search(c, 3);
        EXPECT_EQ(a.status, 500);
        EXPECT_TRUE(a.json.is_null());
    }
    EXPECT_EQ(site.search(c, 4).status, 200);

    // Only the first request for the page fails: a retry gets it.
    site.sim().set_scenario({{"court_fail_page", 2}, {"court_fail_count", 1}});
    EXPECT_EQ(site.search(c, 2).status, 500);
    const Answer retry = site.search(c, 2);
    EXPECT_EQ(retry.status, 200);
    EXPECT_EQ(retry.json["data"]["dlt_srchResult"].size(), 10u);
    // Changing the page starts the count again.
    site.sim().set_scenario({{"court_fail_page", 4}});
    // The count of 1 is not repeated in this call, yet it still holds: set_scenario adds to the
    // switches already set and does not replace the whole set. Without the kept count the second
    // request would also get 500, as page 3 did above.
    EXPECT_EQ(site.search(c, 4).status, 500);
    EXPECT_EQ(site.search(c, 4).status, 200);
}

TEST(CourtScenario, HangingPageGivesNoAnswerUntilTheSwitchGoes) {
    CourtSite site;
    const Json c = gangnam(site);
    site.sim().set_scenario({{"court_fail_page", 2}, {"court_fail_mode", "hang"}});
    // The third argument is how long the client waits, in milliseconds. Status 0 means that no
    // HTTP answer came in that time, as opposed to an error status sent by the server.
    const Answer hung = site.search(c, 2, 1500);
    EXPECT_EQ(hung.status, 0) << "no answer within the client's wait";
    EXPECT_EQ(site.search(c, 1).status, 200) << "other pages answer meanwhile";
    // A bounded hang ends with a gateway time-out.
    site.sim().set_scenario({{"court_hang_ms", 300}});
    // The failing page and the hang mode are still set from before; this call adds just the limit
    // of 300 ms. The wait of 10000 ms is far longer, so the 504 must come from the server and
    // cannot be the client giving up, which would give 0.
    const Answer ended = site.search(c, 2, 10000);
    EXPECT_EQ(ended.status, 504);
    site.sim().reset();
    EXPECT_EQ(site.search(c, 2).status, 200);
}

TEST(CourtScenario, ForcedTotalServesThatManyMatchingRows) {
    CourtSite site;
    Json c = gangnam(site);
    // The category and the lowest price narrow the search, so that the loop below can check that
    // the rows added to reach the forced total obey each condition too.
    c["lclDspslGdsLstUsgCd"] = site.usage_code("건물");
    c["mclDspslGdsLstUsgCd"] = site.usage_code("건물", "상업용및업무용건물");
    c["lwsDspslPrcMin"] = "100000000";
    site.sim().set_scenario({{"court_force_total", 281}});
    std::set<std::string> docids;
    int total = 0;
    const auto rows = site.all_rows(c, &total);
    EXPECT_EQ(total, 281);
    EXPECT_EQ(rows.size(), 281u);
    // At ten rows a page, 281 rows fill 28 pages and leave one row for page 29.
    const Answer last = site.search(c, 29);
    EXPECT_EQ(last.json["data"]["dlt_srchResult"].size(), 1u);
    // Starts empty because an empty string sorts before any date, so the first row passes the
    // order check. Equal dates on neighbouring rows are allowed.
    std::string previous;
    for (const auto& r : rows) {
        // insert() reports false in second when the docid is already in the set, so a row repeated
        // on two pages fails here. The set is needed again after the reset.
        EXPECT_TRUE(docids.insert(r["docid"].get<std::string>()).second);
        EXPECT_EQ(r["hjguSigu"], "강남구");
        EXPECT_EQ(r["mclsUtilCd"], c["mclDspslGdsLstUsgCd"]);
        EXPECT_GE(num(r["minmaePrice"]), 100000000);
        // Dates are eight digits, year first, so comparing them as text gives the order of the
        // days. Day 0 to day 13 is the default period of the form.
        EXPECT_GE(r["maeGiil"].get<std::string>(), ymd(0));
        EXPECT_LE(r["maeGiil"].get<std::string>(), ymd(13));
        EXPECT_GE(r["maeGiil"].get<std::string>(), previous);
        previous = r["maeGiil"].get<std::string>();
    }
    // The same query gives the same rows, and the real matches are among them.
    EXPECT_EQ(site.search(c, 5).json, site.search(c, 5).json);
    // Back to the real matches, while docids still holds the forced rows. Each real row must be
    // found there: forcing a higher total adds rows and must not swap out the real ones.
    site.sim().reset();
    int real = 0;
    for (const auto& r : site.all_rows(c, &real))
        EXPECT_TRUE(docids.count(r["docid"].get<std::string>()));
    // Makes sure that 281 was above the real count; otherwise the checks above would have tested a
    // shortened list and no added rows.
    EXPECT_LT(real, 281);

    // A forced total below the real count cuts the list.
    site.sim().set_scenario({{"court_force_total", 7}});
    int cut = 0;
    // Uses the plain district conditions, without the category and price set on c, so there are
    // more than seven real rows to cut from.
    EXPECT_EQ(site.all_rows(gangnam(site), &cut).size(), 7u);
    EXPECT_EQ(cut, 7);
}

TEST(CourtScenario, NumberStylesBlockedClientAndSlowAnswers) {
    CourtSite site;
    const Json c = gangnam(site);
    // Without this switch the site mixes both forms by row and by answer. Setting a style makes
    // the total and the numeric row fields uniform, so each field can be checked for one type.
    site.sim().set_scenario({{"court_number_style", "strings"}});
    Answer a = site.search(c);
    EXPECT_TRUE(a.json["data"]["dma_pageInfo"]["totalCnt"].is_string());
    for (const auto& r : a.json["data"]["dlt_srchResult"])
        for (const char* k : {"gamevalAmt", "minmaePrice", "yuchalCnt", "minArea", "maxArea",
                              "notifyMinmaePriceRate1"})
            EXPECT_TRUE(r[k].is_string()) << k;
    site.sim().set_scenario({{"court_number_style", "numbers"}});
    a = site.search(c);
    // Asks for an integer and not just a number: a value sent as 80.0 would fail here.
    EXPECT_TRUE(a.json["data"]["dma_pageInfo"]["totalCnt"].is_number_integer());
    for (const auto& r : a.json["data"]["dlt_srchResult"])
        for (const char* k : {"gamevalAmt", "minmaePrice", "yuchalCnt", "minArea", "maxArea",
                              "notifyMinmaePriceRate1"})
            EXPECT_TRUE(r[k].is_number_integer()) << k;

    // A blocked client still gets status 200 and valid JSON. What marks the block is ipcheck being
    // false together with the message.
    site.sim().set_scenario({{"court_block_ip", true}});
    a = site.search(c);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.json["data"]["ipcheck"], false);
    EXPECT_EQ(a.json["message"], "해당 IP는 비정상적인 접속으로 보안정책에의하여 차단되었습니다.");
    // The row list is missing altogether, not empty, so a blocked answer cannot be mistaken for a
    // search without matches.
    EXPECT_FALSE(a.json["data"].contains("dlt_srchResult"));

    // Switches stay set between calls, so the block has to be taken off by passing null; otherwise
    // the delay would be measured on a blocked answer.
    site.sim().set_scenario({{"court_block_ip", nullptr}, {"court_search_delay_ms", 700}});
    const auto started = std::chrono::steady_clock::now();
    a = site.search(c);
    EXPECT_EQ(a.status, 200);
    // The bound is 10 ms under the delay of 700, which leaves room for timer rounding.
    EXPECT_GE(elapsed_ms(started), 690);
}

TEST(CourtScenario, PeriodLimitAndTheSearchLog) {
    CourtSite site;
    site.sim().set_scenario({{"court_period_limit_days", 7}});
    // The limit is also published in the page's configuration, so a client that reads it there
    // sees the same value that the search enforces.
    EXPECT_EQ(site.page_config()["periodLimitDays"], 7);
    Json c = site.conditions();
    EXPECT_EQ(site.search(c).status, 400) << "13 days are now too long";
    // Exactly seven days after the start: the limit itself is still accepted.
    c["bidEndYmd"] = ymd(7);
    EXPECT_EQ(site.search(c).status, 200);

    // The log holds both searches, the refused one first, so a request is recorded even when it
    // gets a 400. The size is asserted because the next lines index into the list.
    const Json log = site.get("/__sim/court/searches").json;
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1]["body"]["dma_srchGdsDtlSrchInfo"]["bidEndYmd"], ymd(7));
    EXPECT_EQ(log[1]["body"]["dma_pageInfo"]["pageNo"], 1);
    const long long seq = log[0]["seq"].get<long long>();
    // since leaves out the entry it names: given the number of the first search, it returns just
    // the second.
    EXPECT_EQ(site.get("/__sim/court/searches?since=" + std::to_string(seq)).json.size(), 1u);
    site.post("/__sim/court/searches/clear", std::string());
    EXPECT_TRUE(site.get("/__sim/court/searches").json.empty());
    // The simulator's request log names the search path too.
    bool logged = false;
    // This is a different log from the one cleared above, which is why the search path can still
    // be found in it.
    for (const auto& r : site.sim().requests())
        logged = logged || r["path"] == "/pgj/pgjsearch/searchControllerMain.on";
    EXPECT_TRUE(logged);
}

TEST(CourtScenario, LandSearchCanLetBuildingRowsIn) {
    CourtSite site;
    Json c = site.conditions();
    c["cortStDvs"] = "2";
    c["rprsAdongSdCd"] = site.province_code("경기도");
    c["rprsAdongSggCd"] = site.district_code("경기도", "화성시");
    c["lclDspslGdsLstUsgCd"] = site.usage_code("토지");
    int land = 0;
    for (const auto& r : site.all_rows(c, &land))
        EXPECT_EQ(r["lclsUtilCd"], c["lclDspslGdsLstUsgCd"]);
    // The loop above passes without checking anything if no row comes back, so the count has to be
    // above zero. It is also the base for the total expected below.
    ASSERT_GT(land, 0);

    site.sim().set_scenario({{"court_land_extra_buildings", 5}});
    int mixed = 0;
    std::set<std::string> kinds;
    for (const auto& r : site.all_rows(c, &mixed)) {
        // Land rows were checked above; from here on just the extra building rows are looked at.
        // They break the category condition but must keep to the district and the period.
        if (r["lclsUtilCd"] == c["lclDspslGdsLstUsgCd"]) continue;
        kinds.insert(r["dspslUsgNm"].get<std::string>());
        EXPECT_EQ(r["hjguSigu"], "화성시");
        EXPECT_GE(r["maeGiil"].get<std::string>(), ymd(0));
        EXPECT_LE(r["maeGiil"].get<std::string>(), ymd(13));
    }
    // The extra rows are counted in the total as well, so a client that pages by the total reaches
    // them.
    EXPECT_EQ(mixed, land + 5);
    // Five extra rows and five different names: each added row is of another kind.
    EXPECT_EQ(kinds, (std::set<std::string>{"아파트", "근린생활시설", "주거및상업용건물",
                                            "다세대주택", "공장"}));
    // Other searches are untouched.
    Json b = c;
    b["lclDspslGdsLstUsgCd"] = site.usage_code("건물");
    // The count without the switch has to be taken first, so the switch is cleared here and set
    // again before the same building search is repeated.
    site.sim().reset();
    int buildings = 0;
    site.all_rows(b, &buildings);
    site.sim().set_scenario({{"court_land_extra_buildings", 5}});
    int again = 0;
    site.all_rows(b, &again);
    EXPECT_EQ(again, buildings);
}

TEST(CourtScenario, RefusedRequestsAndABlockThatStartsAtAPage) {
    CourtSite site;
    const Json c = gangnam(site);
    ASSERT_GE(site.search(c).json["data"]["dma_pageInfo"].contains("totalCnt"), true);

    // A refusal has status 400 and an errors object in place of data, unlike a block, which
    // answers 200 with data.
    site.sim().set_scenario({{"court_refuse", true}});
    Answer a = site.search(c);
    EXPECT_EQ(a.status, 400);
    EXPECT_EQ(a.json["errors"]["errorMessage"],
              "요청하신 검색 조건으로 조회할 수 없습니다. 잠시 후 다시 시도하여 주십시오.");
    EXPECT_EQ(a.json["errors"]["errorCode"], "PGJ403");
    EXPECT_FALSE(a.json.contains("data"));

    // Only page 2.
    site.sim().set_scenario({{"court_refuse", 2}});
    EXPECT_EQ(site.search(c, 1).status, 200);
    EXPECT_EQ(site.search(c, 2).status, 400);
    EXPECT_EQ(site.search(c, 3).status, 200);

    // A block from page 2 on.
    site.sim().set_scenario({{"court_refuse", nullptr}, {"court_block_ip", 2}});
    // A number means different things to the two switches: court_refuse takes just that page,
    // while court_block_ip starts there and goes on. Page 3 in the loop below is what shows the
    // difference.
    a = site.search(c, 1);
    EXPECT_EQ(a.json["data"]["ipcheck"], true);
    EXPECT_EQ(a.json["data"]["dlt_srchResult"].size(), 10u);
    for (int page : {2, 3}) {
        a = site.search(c, page);
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(a.json["data"]["ipcheck"], false) << page;
        EXPECT_EQ(a.json["message"],
                  "해당 IP는 비정상적인 접속으로 보안정책에의하여 차단되었습니다.");
    }
}

namespace {

// Built the same way as gangnam, for a county with so few items that the test can write out the
// state of each one in full.
Json chungdo(CourtSite& site) {
    Json c = site.conditions();
    c["cortStDvs"] = "2";
    c["rprsAdongSdCd"] = site.province_code("경상북도");
    c["rprsAdongSggCd"] = site.district_code("경상북도", "청도군");
    return c;
}

// "srnSaNo maeGiil minmaePrice yuchalCnt status" of each row.
std::vector<std::string> states_of(const std::vector<Json>& rows) {
    // Keeps the order of the rows, so comparing the result also checks the sorting. num() reads
    // both number forms, which makes the text independent of the number style, and a row without a
    // status gets a dash.
    std::vector<std::string> out;
    out.reserve(rows.size());
    for (const Json& r : rows)
        out.push_back(r["srnSaNo"].get<std::string>() + " " + r["maeGiil"].get<std::string>() +
                      " " + std::to_string(num(r["minmaePrice"])) + " " +
                      std::to_string(num(r["yuchalCnt"])) + " " + r.value("mulStatNm", "-"));
    return out;
}

}  // namespace

// The site's day moves; the items made for the start date follow their course from the
// world: a sale date that passed without a buyer comes back 28 days later at the lower
// minimum, a sold item is left out of the condition search and shown with its status by
// the case-number search. Named events override an item's course.
TEST(CourtScenario, ItemsFollowTheirCourseAsTheSiteDayMoves) {
    // The start day is fixed because the expected texts below contain real dates.
    CourtSite site("2026-03-16", Json{{"court_dropdown_delay_ms", 0}});
    const std::string chungdo_items = "sido=경상북도&sigungu=청도군";
    EXPECT_EQ(states_of(site.items(chungdo_items)),
              (std::vector<std::string>{
                  "2024타경14647 20260317 1391000000 0 -", "2024타경31917 20260317 150000000 0 -",
                  "2025타경41547 20260325 162680000 2 -", "2024타경2692 20260326 107000000 0 -",
                  "2025타경40793 20260326 303000000 0 -"}));
    // Two weeks on, one item is sold and keeps its date and price. The others failed once: 17
    // March plus 28 days is 14 April, and 1391000000 less 30 percent is 973700000, with the count
    // of failed sales going from 0 to 1.
    site.sim().set_scenario({{"court_today", "2026-03-30"}});
    EXPECT_EQ(states_of(site.items(chungdo_items)),
              (std::vector<std::string>{
                  "2025타경41547 20260325 162680000 2 매각", "2024타경14647 20260414 973700000 1 -",
                  "2024타경31917 20260414 105000000 1 -", "2024타경2692 20260423 74900000 1 -",
                  "2025타경40793 20260423 212100000 1 -"}));
    Json period = chungdo(site);
    period["bidBgngYmd"] = "20260330";
    period["bidEndYmd"] = "20260412";
    EXPECT_EQ(states_of(site.all_rows(period)),
              (std::vector<std::string>{}));  // the sold item is no longer for sale
    // Moves the window on by two weeks, to 13 to 26 April, which takes in both new sale dates, the
    // 14th and the 23rd. Like the one before, it spans 13 days and so stays within the period
    // limit.
    period["bidBgngYmd"] = "20260413";
    period["bidEndYmd"] = "20260426";
    EXPECT_EQ(states_of(site.all_rows(period)),
              (std::vector<std::string>{
                  "2024타경14647 20260414 973700000 1 -", "2024타경31917 20260414 105000000 1 -",
                  "2024타경2692 20260423 74900000 1 -", "2025타경40793 20260423 212100000 1 -"}));
    Json case_no = site.conditions();
    case_no["cortOfcCd"] = site.court_code("대구지방법원");
    // The number is written as the year, 0130 and the case number padded to six digits, so
    // 2025타경41547 becomes 20250130041547.
    case_no["csNo"] = "20250130041547";
    EXPECT_EQ(states_of(site.all_rows(case_no)),
              (std::vector<std::string>{"2025타경41547 20260325 162680000 2 매각"}));

    // Named: postponed on the 18th, failed on the 22nd of April, then withdrawn.
    site.sim().set_scenario(
        {{"court_today", "2026-03-17"},
         {"court_item_events",
          {{"B0003102024013001464711",
            Json::array({{{"on", "2026-03-18"}, {"kind", "postponed"}, {"to", "2026-04-21"}},
                         {{"on", "2026-04-22"}, {"kind", "failed"}, {"to", "2026-05-19"}},
                         {{"on", "2026-05-01"}, {"kind", "withdrawn"}}})}}}});
    case_no["cortOfcCd"] = site.court_code("대구지방법원");
    case_no["csNo"] = "20240130014647";
    // One row for the day before the events and one for each event. Postponing moves the date but
    // leaves price and count alone; the failed sale lowers the price and raises the count;
    // withdrawal keeps both and adds the status.
    const struct {
        const char* day;
        const char* state;
    } days[] = {{"2026-03-17", "2024타경14647 20260317 1391000000 0 -"},
                {"2026-03-18", "2024타경14647 20260421 1391000000 0 -"},
                {"2026-04-22", "2024타경14647 20260519 973700000 1 -"},
                {"2026-05-01", "2024타경14647 20260519 973700000 1 취하"}};
    for (const auto& d : days) {
        SCOPED_TRACE(d.day);
        // Changes the day alone, so the named events stay in force. The day went back from 30 to
        // 17 March before this loop, so a state has to follow from the current day and not from
        // the days already visited.
        site.sim().set_scenario({{"court_today", d.day}});
        EXPECT_EQ(states_of(site.all_rows(case_no)), (std::vector<std::string>{d.state}));
    }
}
