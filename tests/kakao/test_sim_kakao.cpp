// The simulator's Kakao local search: answers shaped like the real service's,
// taken from the world, with its errors and scenario switches.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <memory>

#include "platform/http_client.h"
#include "platform/json_file.h"
#include "sim/world.h"
#include "tests/support/program_folder.h"
#include "tests/support/sim_process.h"

namespace {

using platform::Json;

// Sends address and keyword searches over HTTP to a running simulator and compares its answers
// with the world data that the test process loads itself. One simulator serves the whole suite and
// is reset before each test, so that scenario switches do not carry over. Most queries are built
// from a district and a complex of the world, and the names, lot numbers and codes in the answer
// must match them; this works only while both sides hold the same world. Other tests turn on
// refusals, delays or broken answers and look at the raw response.
const sim::World& world() {
    return sim::World::get(testsupport::bin_dir().toStdString());
}

// Both paths are appended directly to the base URL, so they need their leading slash.
constexpr const char* ADDRESS = "/v2/local/search/address.json";
constexpr const char* KEYWORD = "/v2/local/search/keyword.json";

class SimKakao : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sim_ = std::make_unique<testsupport::SimProcess>(); }
    // This resets the pointer and so destroys the simulator object, while the call with an arrow
    // in SetUp resets the state of a simulator that goes on living.
    static void TearDownTestSuite() { sim_.reset(); }
    void SetUp() override { sim_->reset(); }

    // The default header carries an arbitrary key, which the simulator accepts until a scenario
    // lists the valid ones. Tests of the refusals pass their own headers, and an empty set means
    // no key is sent.
    static platform::HttpResponse get(const char* path, const platform::Params& query,
                                      const platform::Headers& headers = {{"Authorization",
                                                                           "KakaoAK any-key"}},
                                      const platform::HttpOptions& options = {}) {
        return platform::http_get(sim_->base_url().toStdString() + path, query, headers, options);
    }
    // A function that returns a value cannot use the ASSERT macros, so a bad answer is recorded as
    // a failure and the function goes on. A body without documents gives an empty array, but the
    // test that expects an empty array still fails through the check above it.
    static Json documents(const char* path, const std::string& query) {
        const auto r = get(path, {{"query", query}});
        EXPECT_TRUE(r.ok && r.status == 200) << r.status << r.error;
        const Json body = platform::parse_json(r.body);
        EXPECT_TRUE(body.contains("documents")) << r.body;
        return body.value("documents", Json::array());
    }
    static std::unique_ptr<testsupport::SimProcess> sim_;
};

// The static member needs this definition outside the class; it stays null until SetUpTestSuite
// fills it.
std::unique_ptr<testsupport::SimProcess> SimKakao::sim_;

// The names come in the order of iteration. The test of the top-level members relies on that
// order, the others sort the result first.
std::vector<std::string> keys_of(const Json& o) {
    std::vector<std::string> out;
    for (auto it = o.begin(); it != o.end(); ++it) out.push_back(it.key());
    return out;
}

void expect_all_strings(const Json& o, const std::string& where) {
    for (auto it = o.begin(); it != o.end(); ++it)
        EXPECT_TRUE(it.value().is_string()) << where << "." << it.key();
}

// These lists are compared sorted, so they fix the exact set of members and not the order: one
// missing and one additional name both fail.
const std::vector<std::string> ADDRESS_KEYS = {"address_name",
                                               "region_1depth_name",
                                               "region_2depth_name",
                                               "region_3depth_name",
                                               "region_3depth_h_name",
                                               "h_code",
                                               "b_code",
                                               "mountain_yn",
                                               "main_address_no",
                                               "sub_address_no",
                                               "x",
                                               "y"};
// A road address has no b_code member; the region code is found only in the address part of the
// same document.
const std::vector<std::string> ROAD_KEYS = {"address_name",
                                            "region_1depth_name",
                                            "region_2depth_name",
                                            "region_3depth_name",
                                            "road_name",
                                            "underground_yn",
                                            "main_building_no",
                                            "sub_building_no",
                                            "building_name",
                                            "zone_no",
                                            "x",
                                            "y"};
// A place has no region code either, so a caller must look up its address to learn the district.
const std::vector<std::string> PLACE_KEYS = {"id",
                                             "phone",
                                             "address_name",
                                             "road_address_name",
                                             "x",
                                             "y",
                                             "place_url",
                                             "distance",
                                             "place_name",
                                             "category_name",
                                             "category_group_code",
                                             "category_group_name"};

// Throwing makes the calling test fail with a clear reason, where a null result would have to be
// checked in each test. The province is compared in its full form, as the world stores it.
const sim::District& seoul_district() {
    for (const auto& d : world().districts())
        if (d.sido == "서울특별시") return d;
    throw std::runtime_error("no Seoul district");
}

const sim::Complex& first_apartment(const sim::District& d) {
    for (const auto& c : d.complexes)
        if (c.kind == sim::BuildingKind::Apartment) return c;
    throw std::runtime_error("no apartment");
}

// The list is taken by value, so sorting leaves the shared key lists as they are.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

TEST_F(SimKakao, MissingOrUnknownKeyIsRefusedLikeKakao) {
    const Json refused =
        Json::parse(R"({"errorType":"AccessDeniedError","message":"cannot find appkey"})");
    // The four forms are no header, the right scheme with an empty key, another scheme, and a bare
    // word without a scheme.
    for (const platform::Headers& h :
         std::vector<platform::Headers>{{},
                                        {{"Authorization", "KakaoAK "}},
                                        {{"Authorization", "Bearer abc"}},
                                        {{"Authorization", "abc"}}}) {
        const auto r = get(ADDRESS, {{"query", "서울특별시"}}, h);
        // ok says that an HTTP answer arrived, not that the request was accepted, so it holds for
        // a 401 too.
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.status, 401);
        EXPECT_EQ(platform::parse_json(r.body), refused);
    }
    // Once valid keys are listed, a well-formed but unlisted key is refused as well; before that,
    // the default any-key would pass.
    sim_->set_scenario({{"kakao_valid_keys", {"good"}}});
    EXPECT_EQ(get(KEYWORD, {{"query", "래미안"}}, {{"Authorization", "KakaoAK bad"}}).status, 401);
    EXPECT_EQ(get(KEYWORD, {{"query", "래미안"}}, {{"Authorization", "KakaoAK good"}}).status, 200);
}

TEST_F(SimKakao, DisabledLocalProductAnswers403) {
    sim_->set_scenario({{"kakao_local_disabled", true}});
    for (const char* path : {ADDRESS, KEYWORD}) {
        const auto r = get(path, {{"query", "서울특별시"}});
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.status, 403);
        EXPECT_EQ(
            platform::parse_json(r.body),
            Json::parse(
                R"({"errorType":"NotAuthorizedError","message":"App(NAME) disabled OPEN_MAP_AND_LOCAL service."})"));
    }
    // A missing key is still refused first.
    EXPECT_EQ(get(ADDRESS, {{"query", "서울특별시"}}, {}).status, 401);
}

TEST_F(SimKakao, NonJsonSwitchSendsAPage) {
    sim_->set_scenario({{"kakao_non_json", true}});
    const auto r = get(ADDRESS, {{"query", "서울특별시"}});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.status, 200);
    // The status is 200, so only the body shows that something is wrong. parse_json answers null
    // for text that is not JSON and does not throw.
    EXPECT_TRUE(platform::parse_json(r.body).is_null());
    EXPECT_NE(r.body.find("<html>"), std::string::npos);
}

TEST_F(SimKakao, DelaySwitchHoldsTheAnswer) {
    sim_->set_scenario({{"kakao_delay_ms", 3000}});
    platform::HttpOptions quick;
    // The client gives up after 200 ms, far below the 3000 ms for which the answer is held, so the
    // request ends without a response.
    quick.timeout = std::chrono::milliseconds(200);
    EXPECT_FALSE(
        get(ADDRESS, {{"query", "서울특별시"}}, {{"Authorization", "KakaoAK k"}}, quick).ok);
    // A null value turns the switch off again. The same 200 ms limit must now be enough, which
    // shows that the delay caused the failure.
    sim_->set_scenario({{"kakao_delay_ms", nullptr}});
    EXPECT_TRUE(
        get(ADDRESS, {{"query", "서울특별시"}}, {{"Authorization", "KakaoAK k"}}, quick).ok);
}

TEST_F(SimKakao, MissingQueryIs400) {
    // The default key header is still sent, so the request passes the key check and is refused for
    // its missing query.
    const auto r = get(ADDRESS, {});
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(platform::parse_json(r.body)["errorType"], "MissingParameter");
}

TEST_F(SimKakao, RoadAddressDocumentHasKakaosShape) {
    const sim::District& d = seoul_district();
    const sim::Complex& c = first_apartment(d);
    // The query adds a building, a unit and a bracketed note to the road address. The search must
    // ignore them: the document found below is named by road and number only.
    const auto r = get(
        ADDRESS, {{"query", d.road_address(c) + ", 101동 1203호 (" + c.dong + "," + c.name + ")"}});
    ASSERT_EQ(r.status, 200);
    // A missing header gives an empty text, in which the search yields -1 and the check fails.
    // Searching within the value leaves room for a charset after the type.
    EXPECT_NE(platform::qs([&] {
                  for (const auto& [k, v] : r.headers)
                      if (k == "Content-Type") return v;
                  return std::string();
              }())
                  .indexOf("application/json"),
              -1);
    const Json body = platform::parse_json(r.body);
    // Not sorted on purpose: meta has to come before documents.
    EXPECT_EQ(keys_of(body), (std::vector<std::string>{"meta", "documents"}));
    EXPECT_EQ(body["meta"], Json::parse(R"({"total_count":1,"pageable_count":1,"is_end":true})"));
    ASSERT_EQ(body["documents"].size(), 1u);
    const Json& doc = body["documents"][0];
    EXPECT_EQ(sorted(keys_of(doc)),
              sorted({"address_name", "address_type", "x", "y", "address", "road_address"}));
    EXPECT_EQ(doc["address_type"], "ROAD_ADDR");
    // The answer uses the short province name, although the query was built with the full one.
    EXPECT_EQ(doc["address_name"],
              "서울 " + d.sigungu + " " + c.road_name + " " + std::to_string(c.road_no));
    EXPECT_EQ(sorted(keys_of(doc["address"])), sorted(ADDRESS_KEYS));
    EXPECT_EQ(sorted(keys_of(doc["road_address"])), sorted(ROAD_KEYS));
    expect_all_strings(doc["address"], "address");
    expect_all_strings(doc["road_address"], "road_address");
    EXPECT_TRUE(doc["x"].is_string() && doc["y"].is_string());
    EXPECT_EQ(doc["address"]["region_1depth_name"], "서울");
    EXPECT_EQ(doc["address"]["region_2depth_name"], d.sigungu);
    EXPECT_EQ(doc["address"]["region_3depth_name"], c.dong);
    EXPECT_EQ(doc["address"]["b_code"], d.b_code(c.dong));
    // For h_code only the form of ten digits is checked, whereas b_code is compared with the
    // world's own value.
    EXPECT_TRUE(QRegularExpression("^\\d{10}$")
                    .match(platform::qs(doc["address"]["h_code"].get<std::string>()))
                    .hasMatch());
    EXPECT_EQ(doc["address"]["main_address_no"], std::to_string(c.bonbun));
    // A lot without a second number has bubun 0, which is sent as an empty text and not as "0".
    EXPECT_EQ(doc["address"]["sub_address_no"], c.bubun ? std::to_string(c.bubun) : std::string());
    EXPECT_EQ(doc["road_address"]["building_name"], c.kakao_name);
    EXPECT_EQ(doc["road_address"]["road_name"], c.road_name);
    EXPECT_EQ(doc["road_address"]["main_building_no"], std::to_string(c.road_no));
    EXPECT_TRUE(QRegularExpression("^\\d{5}$")
                    .match(platform::qs(doc["road_address"]["zone_no"].get<std::string>()))
                    .hasMatch());
}

TEST_F(SimKakao, ProvinceShortAndFullFormsGiveTheSameDocument) {
    const sim::District& d = seoul_district();
    const sim::Complex& c = first_apartment(d);
    const Json full = documents(ADDRESS, d.lot_address(c.dong, c.bonbun, c.bubun));
    // This query differs from the first in the short province name and in the suffix after the lot
    // number; neither may change the document.
    const Json shortened =
        documents(ADDRESS, "서울 " + d.sigungu + " " + c.dong + " " + c.jibun() + "번지");
    ASSERT_EQ(full.size(), 1u);
    EXPECT_EQ(full, shortened);
    // The type follows the way of asking: a lot address gives REGION_ADDR, a road address
    // ROAD_ADDR. The road part is filled in both cases.
    EXPECT_EQ(full[0]["address_type"], "REGION_ADDR");
    EXPECT_EQ(full[0]["road_address"]["building_name"], c.kakao_name);
}

TEST_F(SimKakao, RegionDocumentsForDistrictDongAndMountainLots) {
    const sim::District* d = nullptr;
    for (const auto& x : world().districts())
        if (x.sido == "경기도" && x.sigungu.find(' ') != std::string::npos) {
            d = &x;
            break;
        }
    ASSERT_NE(d, nullptr);
    const Json district = documents(ADDRESS, d->sido + " " + d->sigungu);
    ASSERT_EQ(district.size(), 1u);
    EXPECT_EQ(district[0]["address_type"], "REGION");
    EXPECT_TRUE(district[0]["road_address"].is_null());
    EXPECT_EQ(district[0]["address"]["region_3depth_name"], "");
    EXPECT_EQ(district[0]["address"]["region_1depth_name"], "경기");
    EXPECT_EQ(district[0]["address"]["region_2depth_name"], d->sigungu);
    // The district code has five digits, and five zeros in place of a dong fill it up to the ten
    // of a b_code.
    EXPECT_EQ(district[0]["address"]["b_code"], d->lawd_cd + "00000");
    expect_all_strings(district[0]["address"], "address");

    const Json dong = documents(ADDRESS, "경기 " + d->sigungu + " " + d->dongs[1]);
    ASSERT_EQ(dong.size(), 1u);
    EXPECT_EQ(dong[0]["address_type"], "REGION");
    EXPECT_EQ(dong[0]["address"]["region_3depth_name"], d->dongs[1]);
    EXPECT_EQ(dong[0]["address"]["b_code"], d->b_code(d->dongs[1]));

    // The word before the number marks a mountain lot. "산 12-3" is split into the flag Y, the main
    // number 12 and the second number 3.
    const Json mountain =
        documents(ADDRESS, d->sido + " " + d->sigungu + " " + d->dongs[0] + " 산 12-3");
    ASSERT_EQ(mountain.size(), 1u);
    EXPECT_EQ(mountain[0]["address"]["mountain_yn"], "Y");
    EXPECT_EQ(mountain[0]["address"]["main_address_no"], "12");
    EXPECT_EQ(mountain[0]["address"]["sub_address_no"], "3");
    EXPECT_TRUE(mountain[0]["road_address"].is_null());
}

TEST_F(SimKakao, UnknownPlacesFindNothing) {
    const sim::District& d = seoul_district();
    const sim::Complex& c = first_apartment(d);
    // The road exists but has no such number. The search must answer with nothing and not fall
    // back to the road or its district.
    EXPECT_EQ(documents(ADDRESS, d.sido + " " + d.sigungu + " " + c.road_name + " 9999"),
              Json::array());
    EXPECT_EQ(documents(ADDRESS, "화성 어딘가"), Json::array());
    EXPECT_EQ(documents(KEYWORD, "존재하지않는이름"), Json::array());
}

TEST_F(SimKakao, KeywordFindsTheComplexWithItsOfficeAndAPlaceShape) {
    const sim::District& d = seoul_district();
    const sim::Complex& c = first_apartment(d);
    // A complex can be found by its world name with or without the dong, and by the name Kakao
    // lists it under, which may differ.
    for (const std::string& q : {c.dong + " " + c.name, c.name, c.dong + " " + c.kakao_name}) {
        const Json docs = documents(KEYWORD, q);
        ASSERT_FALSE(docs.empty()) << q;
        bool self = false, office = false;
        for (const Json& p : docs) {
            EXPECT_EQ(sorted(keys_of(p)), sorted(PLACE_KEYS)) << p.dump();
            expect_all_strings(p, "place");
            // Other places can match the same words, so only entries at the lot of this complex
            // are judged; the shape was already checked for each one.
            if (p["address_name"] != "서울 " + d.sigungu + " " + c.dong + " " + c.jibun()) continue;
            if (p["place_name"] == c.kakao_name &&
                p["category_name"] == "부동산 > 주거시설 > 아파트")
                self = true;
            // The management office is a place of its own at the same lot, told apart by its name
            // suffix and a category one level deeper.
            if (p["place_name"] == c.kakao_name + " 관리사무소" &&
                p["category_name"] == "부동산 > 주거시설 > 아파트 > 관리사무소")
                office = true;
        }
        EXPECT_TRUE(self) << q;
        EXPECT_TRUE(office) << q;
    }
}

TEST_F(SimKakao, SomeComplexesListTheirOfficeOrArcadeFirst) {
    // A client must not take the first hit for the complex itself. The world has to offer both
    // orders often enough for that to be tested, hence the lower bounds at the end.
    int office_first = 0, arcade_seen = 0, complex_first = 0;
    for (const auto& d : world().districts()) {
        for (const auto& c : d.complexes) {
            if (c.kind != sim::BuildingKind::Apartment) continue;
            const Json docs = documents(KEYWORD, c.dong + " " + c.kakao_name);
            if (docs.empty()) continue;
            const std::string cat = docs[0]["category_name"];
            // office_first counts offices and arcades alike, going by the category of the first
            // place only.
            if (cat.find("관리사무소") != std::string::npos ||
                cat.find("상가") != std::string::npos)
                ++office_first;
            else
                ++complex_first;
            // Here each arcade in the list counts, wherever it stands, so one complex can add more
            // than one.
            for (const Json& p : docs)
                if (p["category_name"].get<std::string>().find("상가") != std::string::npos)
                    ++arcade_seen;
        }
        // The search stops after the first district at which all three bounds are met, which saves
        // a request for each remaining apartment complex.
        if (office_first > 3 && complex_first > 3 && arcade_seen > 0) break;
    }
    EXPECT_GT(office_first, 3);
    EXPECT_GT(complex_first, 3);
    EXPECT_GT(arcade_seen, 0);
}

TEST_F(SimKakao, KeywordAddressesResolveBackToTheSameDistrict) {
    // A district from the middle of the list is used, so that the check does not depend on the
    // Seoul district of the other tests.
    const sim::District& d = world().districts().at(world().districts().size() / 2);
    const sim::Complex& c = first_apartment(d);
    const Json places = documents(KEYWORD, c.dong + " " + c.kakao_name);
    ASSERT_FALSE(places.empty());
    const Json back = documents(ADDRESS, places[0]["address_name"].get<std::string>());
    ASSERT_EQ(back.size(), 1u) << places[0]["address_name"];
    // The first five digits of a b_code are the district code, so this compares the district and
    // leaves the dong open.
    EXPECT_EQ(back[0]["address"]["b_code"].get<std::string>().substr(0, 5), d.lawd_cd);
    const Json road = documents(ADDRESS, places[0]["road_address_name"].get<std::string>());
    ASSERT_EQ(road.size(), 1u);
    // The lot address and the road address of one place must lead to the same full code, dong
    // included.
    EXPECT_EQ(road[0]["address"]["b_code"], back[0]["address"]["b_code"]);
}

TEST_F(SimKakao, KeywordPagingFollowsSizeAndPage) {
    const auto all = get(KEYWORD, {{"query", "래미안"}});
    const Json body = platform::parse_json(all.body);
    const int total = body["meta"]["total_count"];
    ASSERT_GT(total, 4);
    // Without a size parameter a page holds 15 places, and is_end is false because more of them
    // follow.
    EXPECT_EQ(body["documents"].size(), 15u);
    EXPECT_FALSE(body["meta"]["is_end"].get<bool>());
    const Json p2 = platform::parse_json(
        get(KEYWORD, {{"query", "래미안"}, {"size", "2"}, {"page", "2"}}).body);
    ASSERT_EQ(p2["documents"].size(), 2u);
    const Json p1 = platform::parse_json(get(KEYWORD, {{"query", "래미안"}, {"size", "4"}}).body);
    // Page 2 with size 2 covers the places at index 2 and 3, so it must equal the second half of a
    // first page of four. This also needs an order that stays the same between requests.
    EXPECT_EQ(p2["documents"][0], p1["documents"][2]);
    EXPECT_EQ(p2["documents"][1], p1["documents"][3]);
    // Values beyond the limits, here a size of 16 and a page 46, are refused with 400 and not cut
    // down to the largest allowed one.
    EXPECT_EQ(get(KEYWORD, {{"query", "래미안"}, {"size", "16"}}).status, 400);
    EXPECT_EQ(get(ADDRESS, {{"query", "서울특별시"}, {"page", "46"}}).status, 400);
}
