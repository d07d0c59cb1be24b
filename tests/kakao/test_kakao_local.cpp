// Kakao local search of 카카오알림 against the simulator, over real HTTP on loopback.
// Expected values come from the simulator's world (the same generated country).
#include <QFileInfo>
#include <functional>
#include <map>
#include <memory>

#include "kakao/kakao_settings.h"
#include "kakao/local_search_p.h"
#include "platform/debug_log.h"
#include "platform/http_client.h"
#include "platform/json_file.h"
#include "sim/world.h"
#include "tests/kakao/kakao_sandbox.h"
#include "tests/support/sim_process.h"

namespace {

using platform::Json;

constexpr const char* KEY = "sim-rest-key-4471";

// Picks and district pointers throughout the tests point into this world, so they rely on it
// staying alive and unmoved for the whole run.
const sim::World& world() {
    return sim::World::get(testsupport::bin_dir().toStdString());
}

// A district whose sigungu repeats its sido is written once, so "X" and "X" give "X" and not "X
// X".
std::string prefix(const sim::District& d) {
    return d.sigungu == d.sido ? d.sido : d.sido + " " + d.sigungu;
}

// Kakao's own short province names, as its documents write them.
std::string kakao_short(const std::string& sido) {
    // Only names whose short form needs spelling out are listed, and the rest fall through to
    // World::short_sido. "충청북도" becomes "충북", which cutting after two syllables ("충청") would miss.
    static const std::map<std::string, std::string> forms = {
        {"서울특별시", "서울"}, {"부산광역시", "부산"}, {"대구광역시", "대구"},
        {"인천광역시", "인천"}, {"광주광역시", "광주"}, {"대전광역시", "대전"},
        {"울산광역시", "울산"}, {"경기도", "경기"},     {"충청북도", "충북"},
        {"충청남도", "충남"},   {"경상북도", "경북"},   {"경상남도", "경남"}};
    const auto it = forms.find(sido);
    return it != forms.end() ? it->second : sim::World::short_sido(sido);
}

// Shortens only the province: "경기도" with "수원시 영통구" gives "경기 수원시 영통구". The expected address_name
// values are built on this form.
std::string short_prefix(const sim::District& d) {
    const std::string s = kakao_short(d.sido);
    return d.sigungu == d.sido ? s : s + " " + d.sigungu;
}

// Does not own what it points to. The complex is one of the district's own, and the two pointers
// are either both set or both null.
struct Pick {
    const sim::District* d;
    const sim::Complex* c;
};

// Apartment complexes whose road address and lot are their own in the district, so
// that an address names exactly one complex.
std::vector<Pick> distinct_apartments() {
    std::vector<Pick> out;
    for (const auto& d : world().districts()) {
        for (const auto& c : d.complexes) {
            if (c.kind != sim::BuildingKind::Apartment) continue;
            // The inner loop runs over the whole district and so also meets the complex itself. A
            // count of 1 therefore means that no other building, of whatever kind, shares its road
            // address or its lot.
            int same = 0;
            for (const auto& o : d.complexes)
                if ((o.road_name == c.road_name && o.road_no == c.road_no) ||
                    (o.dong == c.dong && o.bonbun == c.bonbun && o.bubun == c.bubun))
                    ++same;
            if (same == 1) out.push_back({&d, &c});
        }
    }
    return out;
}

// Takes the first match in world order, so the same condition gives the same complex again.
// Without a match it records a failure and returns null pointers, because a gtest ASSERT cannot be
// used in a function that returns a value.
Pick apartment_where(const std::function<bool(const Pick&)>& pred) {
    for (const Pick& p : distinct_apartments())
        if (pred(p)) return p;
    ADD_FAILURE() << "the world has no such complex";
    return {nullptr, nullptr};
}

// Adds unit, dong and complex name behind the road address, so the lookup has to cope with text
// after the house number. The name put in is the world's name and not kakao_name, which lets a
// test tell a building name from the reply from one copied out of the query.
std::string court_road_address(const Pick& p) {
    return prefix(*p.d) + " " + p.c->road_name + " " + std::to_string(p.c->road_no) +
           ", 101동 12층1203호 (" + p.c->dong + "," + p.c->name + ")";
}

// Dropping single bytes works on UTF-8 here, since the bytes of a Korean syllable are all 0x80 or
// above and cannot equal a blank.
std::string squeeze(const std::string& s) {
    std::string out;
    for (char ch : s)
        if (ch != ' ') out += ch;
    return out;
}

// One simulator process serves the whole suite, and each test starts by resetting it and storing
// the key afresh. Tests then change its scenario or the settings file and compare the module's
// answer with the world or with the raw reply.
class KakaoLocal : public kakaotest::Sandbox {
protected:
    static void SetUpTestSuite() { sim_ = std::make_unique<testsupport::SimProcess>(); }
    static void TearDownTestSuite() { sim_.reset(); }

    void SetUp() override {
        Sandbox::SetUp();
        // The process is shared, so without this reset the exact request counts in the tests would
        // include requests of earlier tests.
        sim_->reset();
        sim_->point(folder_);
        kakao::setup_rest_api_key(KEY);
    }

    // Local-search requests that reached the simulator.
    static Json local_requests() {
        // Starts as an array so that no matching request gives [] and not null, which the tests
        // compare with Json::array().
        Json out = Json::array();
        for (const Json& r : sim_->requests())
            if (r.value("path", std::string()).rfind("/v2/local/", 0) == 0) out.push_back(r);
        return out;
    }
    // The simulator's raw answer, to see what the module chose from.
    static Json raw(const char* path, const std::string& query) {
        // This request bypasses the module but lands in the same request log, so it counts in
        // local_requests() as well. A test that looks at the module's own request has to call
        // raw() first and take the last entry.
        const auto r = platform::http_get(sim_->base_url().toStdString() + path, {{"query", query}},
                                          {{"Authorization", std::string("KakaoAK ") + KEY}});
        EXPECT_TRUE(r.ok && r.status == 200) << r.status << " " << r.error;
        return platform::parse_json(r.body);
    }

    static std::unique_ptr<testsupport::SimProcess> sim_;
};

std::unique_ptr<testsupport::SimProcess> KakaoLocal::sim_;

// The test's own rule for a wanted hit: the category names 아파트 and holds neither 관리 nor 상가. "부동산 >
// 주거시설 > 아파트" passes, while a document without a category reads as an empty text and fails.
bool preferred(const Json& doc) {
    const std::string cat = doc.value("category_name", std::string());
    return cat.find("아파트") != std::string::npos && cat.find("관리") == std::string::npos &&
           cat.find("상가") == std::string::npos;
}

}  // namespace

TEST_F(KakaoLocal, CourtRoadAddressGivesTheComplexDistrictDongAndBuildingName) {
    // A Seoul district, a district of two words (수원시 영통구 style) and a county or city
    // elsewhere.
    const Pick picks[] = {
        apartment_where([](const Pick& p) { return p.d->sido == "서울특별시"; }),
        apartment_where([](const Pick& p) { return p.d->sigungu.find(' ') != std::string::npos; }),
        apartment_where(
            [](const Pick& p) { return p.d->sido == "경상남도" && p.c->name != p.c->kakao_name; }),
    };
    for (const Pick& p : picks) {
        // Ends the test before a null pick is dereferenced.
        ASSERT_NE(p.c, nullptr);
        const std::string address = court_road_address(p);
        const auto rec = kakao::local_search::geocode_lawd(address);
        ASSERT_TRUE(rec.has_value()) << address;
        // The district code is the first five digits of the dong's b_code. It is checked against
        // that prefix and against the district's own code, so the two sources in the world must
        // agree too.
        EXPECT_EQ(rec->lawd_cd, p.d->b_code(p.c->dong).substr(0, 5)) << address;
        EXPECT_EQ(rec->lawd_cd, p.d->lawd_cd) << address;
        EXPECT_EQ(rec->umd_nm, p.c->dong) << address;
        ASSERT_TRUE(rec->building_name.has_value()) << address;
        // The third pick was chosen with name and kakao_name differing and the query holds only
        // the former, so this value can come only from the reply.
        EXPECT_EQ(*rec->building_name, p.c->kakao_name)
            << address;  // as received, blanks and suffix included
        EXPECT_TRUE(rec->complex_candidates.empty());
    }
}

TEST_F(KakaoLocal, RequestCarriesTheQueryAndTheKakaoAkHeader) {
    const Pick p = apartment_where([](const Pick&) { return true; });
    const std::string address = court_road_address(p);
    ASSERT_TRUE(kakao::local_search::_geocode_raw(address).has_value());
    const Json reqs = local_requests();
    // Exactly one request: the first answer is used, with no second try in another spelling.
    ASSERT_EQ(reqs.size(), 1u) << reqs.dump();
    EXPECT_EQ(reqs[0]["method"], "GET");
    EXPECT_EQ(reqs[0]["path"], "/v2/local/search/address.json");
    // The address travels whole, unit and bracketed part included, so the module does not trim it
    // before asking.
    EXPECT_EQ(reqs[0]["query"]["query"], address);
    EXPECT_EQ(reqs[0]["headers"]["Authorization"], std::string("KakaoAK ") + KEY);
}

TEST_F(KakaoLocal, RawGeocodeIsTheFirstAddressDocument) {
    // A lot with a sub number is chosen so that sub_address_no is compared with a real number.
    const Pick p = apartment_where([](const Pick& q) { return q.c->bubun != 0; });
    const std::string lot = short_prefix(*p.d) + " " + p.c->dong + " " + p.c->jibun();
    const auto doc = kakao::local_search::_geocode_raw(lot);
    ASSERT_TRUE(doc.has_value()) << lot;
    // The same question is asked again directly, and comparing whole documents shows that the
    // module passes the first one on unchanged.
    EXPECT_EQ(*doc, raw("/v2/local/search/address.json", lot)["documents"][0]);
    EXPECT_EQ((*doc)["address"]["b_code"], p.d->b_code(p.c->dong));
    // Kakao's documents carry lot numbers as text, hence the conversion of the world's integers.
    EXPECT_EQ((*doc)["address"]["main_address_no"], std::to_string(p.c->bonbun));
    EXPECT_EQ((*doc)["address"]["sub_address_no"], std::to_string(p.c->bubun));
    EXPECT_EQ((*doc)["road_address"]["building_name"], p.c->kakao_name);
}

TEST_F(KakaoLocal, LotAddressWithTheShortProvinceName) {
    const Pick p = apartment_where([](const Pick& q) { return q.d->sido == "부산광역시"; });
    // The short province, the complex name and the unit are all mixed into a lot address, and the
    // codes must still be those of the full 부산광역시 district.
    const std::string lot = "부산 " + p.d->sigungu + " " + p.c->dong + " " + p.c->jibun() + " " +
                            p.c->name + " 103동 5층 502호";
    const auto rec = kakao::local_search::geocode_lawd(lot);
    ASSERT_TRUE(rec.has_value()) << lot;
    EXPECT_EQ(rec->lawd_cd, p.d->lawd_cd);
    EXPECT_EQ(rec->umd_nm, p.c->dong);
    EXPECT_EQ(rec->building_name, std::optional<std::string>(p.c->kakao_name));
}

TEST_F(KakaoLocal, ParcelWithoutBuildingHasNoBuildingName) {
    const sim::District* district = nullptr;
    const sim::LandParcel* parcel = nullptr;
    for (const auto& d : world().districts()) {
        for (const auto& lp : d.parcels) {
            // A parcel counts as built when a complex of any kind has the same dong, main number
            // and sub number. The first one without such a complex is taken.
            bool built = false;
            for (const auto& c : d.complexes)
                built =
                    built || (c.dong == lp.dong && c.bonbun == lp.bonbun && c.bubun == lp.bubun);
            if (!built) {
                district = &d;
                parcel = &lp;
                break;
            }
        }
        // The inner break leaves only the parcel loop, so this one stops the search before a later
        // district replaces the find.
        if (parcel) break;
    }
    ASSERT_NE(parcel, nullptr);
    const std::string lot = district->lot_address(parcel->dong, parcel->bonbun, parcel->bubun);
    const auto rec = kakao::local_search::geocode_lawd(lot);
    ASSERT_TRUE(rec.has_value()) << lot;
    EXPECT_EQ(rec->lawd_cd, district->lawd_cd);
    EXPECT_EQ(rec->umd_nm, parcel->dong);
    // The lookup itself succeeds; a lot without a building is told apart only by the missing value
    // here.
    EXPECT_FALSE(rec->building_name.has_value());
}

TEST_F(KakaoLocal, DistrictOnlyGivesAnEmptyDong) {
    const sim::District* d = nullptr;
    // A sigungu of two words is wanted because its code belongs to both words together, so a
    // lookup that stopped at the first would not give this district's code.
    for (const auto& x : world().districts())
        if (x.sigungu.find(' ') != std::string::npos) {
            d = &x;
            break;
        }
    ASSERT_NE(d, nullptr);
    const auto rec = kakao::local_search::geocode_lawd(prefix(*d));
    ASSERT_TRUE(rec.has_value()) << prefix(*d);
    EXPECT_EQ(rec->lawd_cd, d->lawd_cd);
    // The two absent parts are reported differently: the dong as an empty text, the building name
    // as no value. Callers have to test each in its own way.
    EXPECT_EQ(rec->umd_nm, "");
    EXPECT_FALSE(rec->building_name.has_value());
}

TEST_F(KakaoLocal, DongOnlyGivesThatDong) {
    const sim::District& d = world().districts().at(3);
    // With several dongs in the district, taking the last one shows up an answer that merely fell
    // back to the first.
    const std::string dong = d.dongs.back();
    const auto rec = kakao::local_search::geocode_lawd(prefix(d) + " " + dong);
    ASSERT_TRUE(rec.has_value());
    EXPECT_EQ(rec->lawd_cd, d.lawd_cd);
    EXPECT_EQ(rec->umd_nm, dong);
    EXPECT_FALSE(rec->building_name.has_value());
}

TEST_F(KakaoLocal, UnknownAddressGivesNothing) {
    EXPECT_FALSE(kakao::local_search::_geocode_raw("서울특별시 없는구 아무로 1").has_value());
    EXPECT_FALSE(kakao::local_search::geocode_lawd("서울특별시 없는구 아무로 1").has_value());
    EXPECT_FALSE(kakao::local_search::geocode_address("서울특별시 없는구 아무로 1").has_value());
    // Three functions asked about the same address and three requests arrived, so an empty answer
    // is not remembered from one call to the next.
    EXPECT_EQ(local_requests().size(), 3u);  // asked, and the empty answer became null
}

TEST_F(KakaoLocal, GeocodeAddressGivesLatitudeThenLongitudeAsNumbers) {
    const Pick p = apartment_where([](const Pick& q) { return q.d->sido == "서울특별시"; });
    const std::string address = court_road_address(p);
    const auto ll = kakao::local_search::geocode_address(address);
    ASSERT_TRUE(ll.has_value());
    const Json doc = raw("/v2/local/search/address.json", address)["documents"][0];
    // Kakao gives coordinates as text, with y the latitude and x the longitude, so the pair is in
    // the opposite order to x, y.
    EXPECT_DOUBLE_EQ(ll->first, std::stod(doc["y"].get<std::string>()));
    EXPECT_DOUBLE_EQ(ll->second, std::stod(doc["x"].get<std::string>()));
    // The two ranges, 33 to 39 and 124 to 132, do not overlap, so swapped values fail here
    // whatever the reply said.
    EXPECT_GT(ll->first, 33.0);  // latitude of Korea, not a longitude
    EXPECT_LT(ll->first, 39.0);
    EXPECT_GT(ll->second, 124.0);
    EXPECT_LT(ll->second, 132.0);
}

TEST_F(KakaoLocal, ShortOrMissingBCodeGivesNoDistrict) {
    const Pick p = apartment_where([](const Pick&) { return true; });
    const std::string address = court_road_address(p);
    // Four digits are one short of a district code. The document is otherwise intact, so the raw
    // lookup and the coordinates still work and only geocode_lawd refuses.
    sim_->set_scenario({{"kakao_b_code", "1168"}});
    EXPECT_TRUE(kakao::local_search::_geocode_raw(address).has_value());
    EXPECT_TRUE(kakao::local_search::geocode_address(address).has_value());
    EXPECT_FALSE(kakao::local_search::geocode_lawd(address).has_value());
    sim_->set_scenario({{"kakao_b_code", ""}});
    EXPECT_FALSE(kakao::local_search::geocode_lawd(address).has_value());
    // Five digits are the shortest code accepted: "1168" gave nothing, while "11680" is returned
    // as it stands.
    sim_->set_scenario({{"kakao_b_code", "11680"}});
    const auto rec = kakao::local_search::geocode_lawd(address);
    ASSERT_TRUE(rec.has_value());
    EXPECT_EQ(rec->lawd_cd, "11680");
}

TEST_F(KakaoLocal, WithoutAKeyNothingIsSent) {
    const Pick p = apartment_where([](const Pick&) { return true; });
    const std::string address = court_road_address(p);
    for (const char* file :
         {"{}", R"({"rest_api_key": ""})", R"({"rest_api_key": null, "refresh_token": "R"})"}) {
        // SetUp has already stored a valid key, so this also shows that the settings file is
        // consulted again after a change and an earlier key is not kept in memory.
        write_bytes(shared_file(), file);
        EXPECT_FALSE(kakao::local_search::_geocode_raw(address).has_value()) << file;
        EXPECT_FALSE(kakao::local_search::geocode_address(address).has_value()) << file;
        EXPECT_FALSE(kakao::local_search::geocode_lawd(address).has_value()) << file;
        EXPECT_FALSE(
            kakao::local_search::search_apartment_place(p.c->dong + " " + p.c->name).has_value())
            << file;
    }
    // An empty log separates this case from a refused key: the module gives up before it sends
    // anything.
    EXPECT_EQ(local_requests(), Json::array());
}

TEST_F(KakaoLocal, AKeyWithALineBreakIsNotUsed) {
    // The escapes are resolved by the JSON parser, so the key holds a real line break. In an HTTP
    // header that would end the line and begin a second header, hence such a key must stop the
    // request altogether.
    write_bytes(shared_file(), R"({"rest_api_key": "abc\r\nX-Injected: 1"})");
    EXPECT_FALSE(kakao::local_search::geocode_lawd("서울특별시 종로구").has_value());
    EXPECT_EQ(local_requests(), Json::array());
}

TEST_F(KakaoLocal, RefusedKeyGivesNothing) {
    const Pick p = apartment_where([](const Pick&) { return true; });
    const std::string address = court_road_address(p);
    sim_->set_scenario({{"kakao_valid_keys", {"another-key"}}});
    EXPECT_FALSE(kakao::local_search::geocode_lawd(address).has_value());
    EXPECT_FALSE(kakao::local_search::search_apartment_place(p.c->name).has_value());
    // One request for each call: the refusal comes from the service, and the module does not try
    // again.
    EXPECT_EQ(local_requests().size(), 2u);
    // With the key now in the accepted list the same address works, so an earlier refusal leaves
    // nothing behind that blocks later calls.
    sim_->set_scenario({{"kakao_valid_keys", {"another-key", KEY}}});
    EXPECT_TRUE(kakao::local_search::geocode_lawd(address).has_value());
}

TEST_F(KakaoLocal, AppWithoutTheLocalProductGivesNothing) {
    const Pick p = apartment_where([](const Pick&) { return true; });
    const std::string address = court_road_address(p);
    sim_->set_scenario({{"kakao_local_disabled", true}});
    EXPECT_FALSE(kakao::local_search::_geocode_raw(address).has_value());
    EXPECT_FALSE(kakao::local_search::geocode_address(address).has_value());
    EXPECT_FALSE(kakao::local_search::geocode_lawd(address).has_value());
    EXPECT_FALSE(
        kakao::local_search::search_apartment_place(p.c->dong + " " + p.c->name).has_value());
    // Each of the four calls reached the service once, so the missing product is found out from
    // the reply and is not remembered.
    EXPECT_EQ(local_requests().size(), 4u);
}

TEST_F(KakaoLocal, BodyThatIsNotJsonGivesNothing) {
    const Pick p = apartment_where([](const Pick&) { return true; });
    // The reply arrives but cannot be parsed; both the address and the keyword search must turn
    // that into no value and not let a parse error out.
    sim_->set_scenario({{"kakao_non_json", true}});
    EXPECT_FALSE(kakao::local_search::geocode_lawd(court_road_address(p)).has_value());
    EXPECT_FALSE(
        kakao::local_search::search_apartment_place(p.c->dong + " " + p.c->name).has_value());
    EXPECT_EQ(local_requests().size(), 2u);
}

TEST_F(KakaoLocal, UnreachableServiceGivesNothing) {
    std::string closed;
    {
        // A second simulator is started only to obtain a port that was just in use. Its address is
        // copied out before the block ends, because the process stops with the object.
        testsupport::SimProcess other;
        closed = other.base_url().toStdString();
    }  // stopped: nothing listens there any more
    // Only the local search is redirected. A failed connection must come back as no value, in
    // contrast to kakao::send_to_me, which throws when the message endpoint cannot be reached.
    sim_->point(folder_, {{"kakao_local", closed}});
    EXPECT_FALSE(kakao::local_search::geocode_lawd("서울특별시 종로구").has_value());
    EXPECT_FALSE(kakao::local_search::search_apartment_place("래미안").has_value());
}

TEST_F(KakaoLocal, KeywordHitPrefersTheComplexOverItsOfficeAndArcade) {
    // Complexes for which the simulated ranking lists the office or the arcade first.
    int checked = 0;
    for (const Pick& p : distinct_apartments()) {
        if (checked == 3) break;
        const std::string query = p.c->dong + " " + p.c->kakao_name;
        const Json docs = raw("/v2/local/search/keyword.json", query)["documents"];
        // Where the first raw document is already the wanted one, a module that blindly took the
        // first would pass as well, so such complexes prove nothing and are skipped.
        if (docs.empty() || preferred(docs[0])) continue;
        ++checked;
        const auto hit = kakao::local_search::search_apartment_place(query);
        ASSERT_TRUE(hit.has_value()) << query;
        EXPECT_EQ((*hit)["category_name"], "부동산 > 주거시설 > 아파트") << query;
        EXPECT_EQ((*hit)["place_name"], p.c->kakao_name) << query;
        // The hit's address uses the short province name, unlike the full one that prefix()
        // writes.
        EXPECT_EQ((*hit)["address_name"], short_prefix(*p.d) + " " + p.c->dong + " " + p.c->jibun())
            << query;
        // The first preferred document, not just any.
        for (const Json& d : docs)
            if (preferred(d)) {
                EXPECT_EQ(*hit, d);
                break;
            }
        // The log also holds the raw() requests of this loop. The module was called after raw(),
        // so its request is the last.
        const Json reqs = local_requests();
        ASSERT_FALSE(reqs.empty());
        EXPECT_EQ(reqs.back()["path"], "/v2/local/search/keyword.json");
        EXPECT_EQ(reqs.back()["query"]["query"], query);
    }
    // Guards against passing by skipping: three complexes must really have had another document in
    // front.
    EXPECT_EQ(checked, 3);
}

TEST_F(KakaoLocal, KeywordWithoutAnApartmentHitGivesTheFirstDocument) {
    const sim::District* district = nullptr;
    const sim::Complex* offi = nullptr;
    for (const auto& d : world().districts()) {
        for (const auto& c : d.complexes)
            if (c.kind == sim::BuildingKind::Officetel) {
                // An officetel whose name fits no apartment anywhere.
                bool clash = false;
                // Names are compared without blanks and in both directions, so "가나" clashes with
                // "가나 2차" whichever of them is the officetel. Both names of the apartment are
                // tried, since a search could hit on either.
                for (const auto& d2 : world().districts())
                    for (const auto& o : d2.complexes)
                        if (o.kind == sim::BuildingKind::Apartment &&
                            (squeeze(o.kakao_name).find(squeeze(c.name)) != std::string::npos ||
                             squeeze(c.name).find(squeeze(o.kakao_name)) != std::string::npos ||
                             squeeze(o.name).find(squeeze(c.name)) != std::string::npos ||
                             squeeze(c.name).find(squeeze(o.name)) != std::string::npos))
                            clash = true;
                if (!clash) {
                    district = &d;
                    offi = &c;
                    break;
                }
            }
        if (offi) break;
    }
    ASSERT_NE(offi, nullptr);
    const std::string query = offi->dong + " " + offi->name;
    const Json docs = raw("/v2/local/search/keyword.json", query)["documents"];
    ASSERT_FALSE(docs.empty());
    // Checks the precondition on the actual reply: with no wanted document in it, the fallback to
    // the first is all that is left to test.
    for (const Json& d : docs) ASSERT_FALSE(preferred(d)) << d.dump();
    const auto hit = kakao::local_search::search_apartment_place(query);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(*hit, docs[0]);
    EXPECT_EQ((*hit)["category_name"], "부동산 > 주거시설 > 오피스텔");
    EXPECT_EQ((*hit)["address_name"],
              short_prefix(*district) + " " + offi->dong + " " + offi->jibun());
}

TEST_F(KakaoLocal, KeywordWithoutHitsGivesNothing) {
    EXPECT_FALSE(
        kakao::local_search::search_apartment_place("역삼동 존재하지않는단지명").has_value());
    // A search without hits is not repeated with a shorter or altered query.
    EXPECT_EQ(local_requests().size(), 1u);
}

TEST_F(KakaoLocal, KeywordHitInAnotherDistrictLeadsThere) {
    // A complex searched together with a dong of a district that has no complex of
    // that name: the hit lies elsewhere, and the district of its address is the hit's.
    const Pick p = apartment_where([](const Pick&) { return true; });
    const std::string wanted = squeeze(p.c->name);
    // A complex fits when one of its two names contains the wanted name or is contained in it,
    // blanks ignored. The rule is deliberately loose, because a keyword search may return a
    // similarly named complex.
    auto fits = [&](const sim::Complex& o) {
        for (const std::string& m : {squeeze(o.name), squeeze(o.kakao_name)})
            if (m.find(wanted) != std::string::npos || wanted.find(m) != std::string::npos)
                return true;
        return false;
    };
    const sim::District* elsewhere = nullptr;
    for (const auto& d : world().districts()) {
        bool has = false;
        for (const auto& o : d.complexes) has = has || fits(o);
        if (!has) {
            elsewhere = &d;
            break;
        }
    }
    ASSERT_NE(elsewhere, nullptr);
    // The query names a full district and dong that do not hold the complex, so the place in the
    // text and the place of the hit must differ.
    const std::string query = prefix(*elsewhere) + " " + elsewhere->dongs.front() + " " + p.c->name;
    const auto hit = kakao::local_search::search_apartment_place(query);
    ASSERT_TRUE(hit.has_value()) << query;
    // The address of the hit goes into the geocoder unchanged, which shows that the output of one
    // search is usable as the input of the other.
    const auto rec = kakao::local_search::geocode_lawd((*hit)["address_name"].get<std::string>());
    ASSERT_TRUE(rec.has_value()) << (*hit)["address_name"];
    EXPECT_NE(rec->lawd_cd, elsewhere->lawd_cd);
    // The world has this very complex at that place.
    const sim::District* there = world().by_lawd(rec->lawd_cd);
    ASSERT_NE(there, nullptr);
    // The hit need not be the complex picked at the start, as others may share its name. It must
    // match a single complex of that district in dong, place name, building name and full lot
    // address at once.
    bool found = false;
    for (const auto& o : there->complexes)
        if (o.dong == rec->umd_nm && o.kakao_name == (*hit)["place_name"] && fits(o) &&
            rec->building_name == std::optional<std::string>(o.kakao_name) &&
            (*hit)["address_name"] == short_prefix(*there) + " " + o.dong + " " + o.jibun())
            found = true;
    EXPECT_TRUE(found) << hit->dump();
}

TEST_F(KakaoLocal, TheKeyNeverReachesTheDebugLog) {
    platform::append_debug_log("test", "start");  // the log exists, so a write would show
    // Two kinds of failure are provoked, a refusal by the service and then a failed connection,
    // since failures are where a module tends to log its request.
    sim_->set_scenario({{"kakao_local_disabled", true}});
    kakao::local_search::geocode_lawd("서울특별시 종로구");
    sim_->point(folder_, {{"kakao_local", "http://127.0.0.1:1"}});
    kakao::local_search::search_apartment_place("래미안");
    const QByteArray log = read_bytes(platform::debug_log_path());
    // Proves that the log was really read; an empty or missing file would satisfy the next check
    // by itself.
    EXPECT_TRUE(log.contains("start"));
    EXPECT_FALSE(log.contains(KEY));
}
