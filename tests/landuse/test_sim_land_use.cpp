// The simulated land-use site over plain HTTP on loopback: the lists that refill the
// form's selects, the county's town with its villages, the result page and the
// permission fragment with its marks, and the switches.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QByteArray>
#include <memory>

#include "platform/json_file.h"
#include "sim/world.h"
#include "tests/support/program_folder.h"
#include "tests/support/sim_process.h"

namespace {

using platform::Json;

// The tests read the same world from the program's data folder, so expected lists come from it and
// not from literals that would have to follow the data.
const sim::World& world() {
    return sim::World::get(testsupport::bin_dir().toStdString());
}

// Sizes here are bytes: 군 takes three in UTF-8, so the last three bytes are compared, and a name
// must be longer than the suffix alone. With no match it throws, which fails the calling test
// instead of handing back a dangling reference.
const sim::District& first_county() {
    for (const sim::District& d : world().districts())
        if (d.sigungu.size() > 3 && d.sigungu.compare(d.sigungu.size() - 3, 3, "군") == 0) return d;
    throw std::runtime_error("no county");
}

class SimLandUseTest : public ::testing::Test {
protected:
    // One simulator process serves the whole suite. SetUp resets it before each test, so that a
    // scenario set by one test does not reach the next.
    static void SetUpTestSuite() { sim_ = new testsupport::SimProcess(); }
    static void TearDownTestSuite() { delete sim_; }
    void SetUp() override { sim_->reset(); }

    // Only values are percent-encoded; paths and keys are sent as they stand and must already be
    // plain ASCII. The separator is '?' once and '&' afterwards, so sgg and bobn=12 give
    // "?sgg=...&bobn=12", and an empty query leaves the path alone. A failed request or another
    // status is recorded without stopping the test; with no response the body is an empty string.
    static std::string get(const std::string& path,
                           const std::vector<std::pair<std::string, std::string>>& query) {
        std::string url = path;
        char sep = '?';
        for (const auto& [k, v] : query) {
            url += sep + k + "=" + QByteArray::fromStdString(v).toPercentEncoding().toStdString();
            sep = '&';
        }
        httplib::Client client("127.0.0.1", sim_->port());
        auto res = client.Get(url);
        EXPECT_TRUE(res && res->status == 200) << url;
        return res ? res->body : std::string();
    }
    static std::vector<std::string> list(
        const std::string& path, const std::vector<std::pair<std::string, std::string>>& query) {
        std::vector<std::string> out;
        // The parsed answer needs a name: the loop walks a reference into it, and a temporary
        // would be gone before the first pass.
        const Json answer = platform::parse_json(get(path, query));
        for (const Json& n : answer["list"]) out.push_back(n.get<std::string>());
        return out;
    }

    static testsupport::SimProcess* sim_;
};

testsupport::SimProcess* SimLandUseTest::sim_ = nullptr;

TEST_F(SimLandUseTest, TheListsFollowTheWorldAndACountyHasItsTown) {
    const std::vector<std::string> seoul = list("/web/am/sggList.do", {{"sido", "서울특별시"}});
    EXPECT_NE(std::find(seoul.begin(), seoul.end(), "강남구"), seoul.end());
    // A province without districts still has to answer with status 200 and a list, only an empty
    // one.
    EXPECT_TRUE(list("/web/am/sggList.do", {{"sido", "광주광역시"}}).empty());

    const sim::District* gangnam = world().find("서울특별시", "강남구");
    ASSERT_NE(gangnam, nullptr);
    EXPECT_EQ(list("/web/am/umdList.do", {{"sido", "서울특별시"}, {"sgg", "강남구"}}),
              gangnam->dongs);

    const sim::District& c = first_county();
    // The town is the county's name with its last three bytes replaced: 청도군 gives 청도읍. The
    // comparisons below are ordered, so the town must come last, after the county's own dongs. The
    // same dongs are then expected again as the villages of the town, while a dong picked directly
    // has none.
    const std::string town = c.sigungu.substr(0, c.sigungu.size() - 3) + "읍";
    std::vector<std::string> umds = c.dongs;
    umds.push_back(town);
    EXPECT_EQ(list("/web/am/umdList.do", {{"sido", c.sido}, {"sgg", c.sigungu}}), umds);
    EXPECT_EQ(list("/web/am/riList.do", {{"sido", c.sido}, {"sgg", c.sigungu}, {"umd", town}}),
              c.dongs);
    EXPECT_TRUE(
        list("/web/am/riList.do", {{"sido", c.sido}, {"sgg", c.sigungu}, {"umd", c.dongs[0]}})
            .empty());

    const std::string home = get("/web/am/amMain.jsp", {});
    for (const char* part :
         {"id=\"selSido\"", "id=\"selSgg\"", "id=\"selUmd\"", "id=\"selRi\"", "id=\"landGbn\"",
          "<option value=\"2\">산</option>", "id=\"bobn\"", "id=\"bubn\"", ">열람</a>",
          "<option value=\"서울특별시\">서울특별시</option>"})
        EXPECT_NE(home.find(part), std::string::npos) << part;
    // This text belongs to a result, so its absence shows that the bare form carries none. The
    // tests below use it as the sign of a found parcel.
    EXPECT_EQ(home.find("행위가능여부"), std::string::npos);
}

TEST_F(SimLandUseTest, ResultPageAndTableForAParcelWithItsZones) {
    const std::string dong = world().find("서울특별시", "강남구")->dongs.at(0);
    // The key must match what the simulator builds from the form's fields: landGbn 2 puts 산 before
    // the lot, and bobn 12 with bubn 3 becomes 12-3.
    const std::string key = "서울특별시 강남구 " + dong + " 산12-3";
    sim_->set_scenario({{"land_use_zones", {{key, {"제2종일반주거지역", "자연환경보전지역"}}}}});
    const std::vector<std::pair<std::string, std::string>> q = {
        {"sido", "서울특별시"}, {"sgg", "강남구"}, {"umd", dong}, {"ri", ""},
        {"landGbn", "2"},       {"bobn", "12"},    {"bubn", "3"}};
    const std::string page = get("/web/ar/lu/luLandDet.jsp", q);
    EXPECT_NE(page.find("<span>「국토의 계획 및 이용에 관한 법률」에 따른 지역ㆍ지구등</span></td>"
                        "<td>제2종일반주거지역, 자연환경보전지역</td>"),
              std::string::npos);
    EXPECT_NE(page.find(">행위가능여부 확인</a>"), std::string::npos);

    const std::string table = get("/web/ar/lu/luActList.do", q);
    const std::string image = "<td class=\"mb\"><img src=\"data:image/gif;base64,";
    // 주차장: an image in 제2종일반주거지역, "X" in 자연환경보전지역.
    const size_t parking = table.find("<td class=\"left\">주차장</td>");
    ASSERT_NE(parking, std::string::npos);
    // The comparison starts right behind the name cell, so the image has to be the first mark, in
    // the order of the zones. Only the opening of the cell is compared; the encoded picture may
    // differ.
    EXPECT_EQ(table.compare(parking + std::string("<td class=\"left\">주차장</td>").size(),
                            image.size(), image),
              0);
    // The search for X is cut off at the end of this row, since a mark in a later row would
    // otherwise satisfy it.
    const size_t row_end = table.find("</tr>", parking);
    EXPECT_NE(table.substr(parking, row_end - parking).find("<td class=\"mb\">X</td>"),
              std::string::npos);
    EXPECT_NE(table.find("<table id=\"resultTb\">"), std::string::npos);

    // The same lot without 산 is another parcel, with zones of its own.
    std::vector<std::pair<std::string, std::string>> plain = q;
    // Index 4 is landGbn, so this relies on the order of q. Changing 2 to 1 makes the lot 12-3
    // without 산, which the scenario's key does not cover.
    plain[4].second = "1";
    EXPECT_EQ(get("/web/ar/lu/luLandDet.jsp", plain).find("제2종일반주거지역, 자연환경보전지역"),
              std::string::npos);
}

TEST_F(SimLandUseTest, UnknownPlacesUnknownParcelsAndATableThatNeverComes) {
    const std::string dong = world().find("서울특별시", "강남구")->dongs.at(0);
    // bubn is left out, so lot 9 is keyed as plain "9" with no dash.
    const auto query = [&](const std::string& sgg, const std::string& umd, const std::string& lot) {
        return std::vector<std::pair<std::string, std::string>>{
            {"sido", "서울특별시"}, {"sgg", sgg}, {"umd", umd}, {"landGbn", "1"}, {"bobn", lot}};
    };
    // Each query spoils one part only: the district, the dong, then the lot number. All three are
    // still answered with status 200, so the page's text alone tells the failure.
    for (const auto& q :
         {query("없는구", dong, "1"), query("강남구", "없는동", "1"), query("강남구", dong, "")}) {
        const std::string page = get("/web/ar/lu/luLandDet.jsp", q);
        EXPECT_NE(page.find("찾을 수 없습니다"), std::string::npos);
        EXPECT_EQ(page.find("행위가능여부"), std::string::npos);
    }
    sim_->set_scenario(
        {{"land_use_unknown_parcel", Json::array({"서울특별시 강남구 " + dong + " 9"})}});
    EXPECT_EQ(get("/web/ar/lu/luLandDet.jsp", query("강남구", dong, "9")).find("행위가능여부"),
              std::string::npos);
    // Lot 10 in the same dong is still found, so the scenario hides the named parcel and not its
    // neighbours.
    EXPECT_NE(get("/web/ar/lu/luLandDet.jsp", query("강남구", dong, "10")).find("행위가능여부"),
              std::string::npos);

    sim_->set_scenario({{"land_use_no_table", true}});
    // The fragment arrives with status 200 but holds only the loading text, so a caller has to
    // look for the table itself.
    const std::string fragment = get("/web/ar/lu/luActList.do", query("강남구", dong, "10"));
    EXPECT_EQ(fragment.find("resultTb"), std::string::npos);
    EXPECT_NE(fragment.find("불러오는 중"), std::string::npos);
}

}  // namespace
