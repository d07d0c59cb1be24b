// The land-use check's pure parts: address parsing over the forms court addresses
// take, the option matching of the site's selects, the worker's job contract, and an
// unrecognised address ending before any browser starts.
#include <gtest/gtest.h>

#include <optional>

#include <QFile>
#include "jobs/exit_status.h"
#include "landuse/land_use.h"
#include "landuse/land_use_job.h"
#include "landuse/land_use_p.h"
#include "tests/kakao/kakao_sandbox.h"
#include "tests/support/program_folder.h"

namespace {

using namespace landuse;
using platform::Json;

QString q(const char* s) {
    return QString::fromUtf8(s);
}

struct ParseCase {
    const char* address;
    std::optional<AddressParts> expected;
};

AddressParts parts(const char* sido, const char* sigungu, const char* dong,
                   std::optional<const char*> ri, bool san, const char* bonbun, const char* bubun) {
    AddressParts p;
    p.sido = q(sido);
    p.sigungu_raw = q(sigungu);
    p.dong = q(dong);
    if (ri) p.ri = q(*ri);
    p.is_san = san;
    p.bonbun = q(bonbun);
    p.bubun = q(bubun);
    return p;
}

TEST(ParseAddress, TableOfAddressForms) {
    const std::vector<ParseCase> cases = {
        // short province: the short word stays in the district part
        {"서울 강남구 역삼동 123-45",
         parts("서울특별시", "서울 강남구", "역삼동", std::nullopt, false, "123", "45")},
        {"서울특별시 강남구 역삼동 123-45",
         parts("서울특별시", "강남구", "역삼동", std::nullopt, false, "123", "45")},
        {"부산 해운대구 우동 1408",
         parts("부산광역시", "부산 해운대구", "우동", std::nullopt, false, "1408", "")},
        {"전남광주통합 광산구 수완동 1100", parts("전남광주통합특별시", "전남광주통합 광산구",
                                                  "수완동", std::nullopt, false, "1100", "")},
        {"전남광주통합특별시 여수시 학동 5-1",
         parts("전남광주통합특별시", "여수시", "학동", std::nullopt, false, "5", "1")},
        // a 동 inside the district's name is no neighbourhood
        {"인천 남동구 구월동 1133",
         parts("인천광역시", "인천 남동구", "구월동", std::nullopt, false, "1133", "")},
        // a city with a ward
        {"경기도 수원시 영통구 매탄동 810-3",
         parts("경기도", "수원시 영통구", "매탄동", std::nullopt, false, "810", "3")},
        // town and village first, mountain lot with and without a blank
        {"경기도 양평군 양평읍 도곡리 산 12",
         parts("경기도", "양평군", "양평읍", "도곡리", true, "12", "")},
        {"경기도 가평군 상면 임초리 산7-2",
         parts("경기도", "가평군", "상면", "임초리", true, "7", "2")},
        {"경상북도 청도군 매전리 345",
         parts("경상북도", "청도군", "매전리", std::nullopt, false, "345", "")},
        {"충청남도 공주시 우성면 123",
         parts("충청남도", "공주시", "우성면", std::nullopt, false, "123", "")},
        {"  강원특별자치도 춘천시 효자동 산12-3  ",
         parts("강원특별자치도", "춘천시", "효자동", std::nullopt, true, "12", "3")},
        // a neighbourhood ending in 가, and lots followed by units or a comma
        {"서울특별시 중구 을지로3가 123",
         parts("서울특별시", "중구", "을지로3가", std::nullopt, false, "123", "")},
        {"서울특별시 강남구 역삼동 123-4, 102동 1503호",
         parts("서울특별시", "강남구", "역삼동", std::nullopt, false, "123", "4")},
        {"경기도 수원시 영통구 매탄동 810-3 에이동 제3층 301호",
         parts("경기도", "수원시 영통구", "매탄동", std::nullopt, false, "810", "3")},
        {"부산광역시 강서구 대저동 2300번지",
         parts("부산광역시", "강서구", "대저동", std::nullopt, false, "2300", "")},
        // the district ends where the neighbourhood begins as a word of its own, not at
        // the 일산동 inside 일산동구
        {"경기도 고양시 일산동구 일산동 123",
         parts("경기도", "고양시 일산동구", "일산동", std::nullopt, false, "123", "")},
        // Sejong: no district level
        {"세종특별자치시 보람동 12",
         parts("세종특별자치시", "", "보람동", std::nullopt, false, "12", "")},
        {"세종특별자치시 조치원읍 45-6",
         parts("세종특별자치시", "", "조치원읍", std::nullopt, false, "45", "6")},
        {"세종특별자치시 연기면 세종리 산 3",
         parts("세종특별자치시", "", "연기면", "세종리", true, "3", "")},
        // not recognised: building and unit words are never the neighbourhood
        {"서울특별시 강남구 테헤란로 123, 101동 12층1203호 (역삼동,래미안역삼)", std::nullopt},
        {"서울특별시 강남구 역삼동 102동 15층1503호", std::nullopt},
        {"서울특별시 강남구 테헤란로 45, 3층301호 (역삼동,그린빌)", std::nullopt},
        {"서울특별시 강남구 에이동 101", std::nullopt},
        {"서울특별시 강남구 제3동 101", std::nullopt},
        // not recognised
        {"광주광역시 서구 치평동 1200", std::nullopt},
        {"전라남도 목포시 용해동 1", std::nullopt},
        {"경기 수원시 영통구 매탄동 1", std::nullopt},
        {"세종 어진동 1", std::nullopt},
        {"서울특별시 역삼동 12", std::nullopt},  // no district part outside Sejong
        {"서울특별시 강남구 테헤란로 123", std::nullopt},
        {"경기도 양평군 양평읍 도곡리", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
    };
    for (const ParseCase& c : cases) {
        const std::optional<AddressParts> got = parse_address(q(c.address));
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.address;
        if (!got) continue;
        EXPECT_EQ(got->sido, c.expected->sido) << c.address;
        EXPECT_EQ(got->sigungu_raw, c.expected->sigungu_raw) << c.address;
        EXPECT_EQ(got->dong, c.expected->dong) << c.address;
        EXPECT_EQ(got->ri, c.expected->ri) << c.address;
        EXPECT_EQ(got->is_san, c.expected->is_san) << c.address;
        EXPECT_EQ(got->bonbun, c.expected->bonbun) << c.address;
        EXPECT_EQ(got->bubun, c.expected->bubun) << c.address;
    }
}

TEST(ParseAddress, TheRoadNamePartOfAnAddressUpToItsBuildingNumber) {
    struct Case {
        const char* address;
        std::optional<const char*> road;
    };
    const std::vector<Case> cases = {
        {"서울특별시 강남구 테헤란로 123, 101동 12층1203호 (역삼동,래미안역삼)",
         "서울특별시 강남구 테헤란로 123"},
        {"경기도 고양시 일산동구 중앙로12길 34-5 (장항동)",
         "경기도 고양시 일산동구 중앙로12길 34-5"},
        {"  부산 강서구 공항로123번길 7  ", "부산 강서구 공항로123번길 7"},
        {"세종특별자치시 한누리대로 2130", "세종특별자치시 한누리대로 2130"},
        {"서울특별시 강남구 테헤란로 3층301호", std::nullopt},  // no building number
        {"서울특별시 강남구 테헤란로", std::nullopt},
        {"서울특별시 강남구 역삼동 123", std::nullopt},
        {"광주광역시 서구 상무대로 1", std::nullopt},  // no province of ours
    };
    for (const Case& c : cases) {
        const std::optional<QString> got = road_address_part(q(c.address));
        EXPECT_EQ(got, c.road ? std::optional(q(*c.road)) : std::nullopt) << c.address;
    }
}

TEST(ParseAddress, TheLotAddressFromKakaosPartsUnderTheAddresssProvince) {
    struct Case {
        kakao::local_search::LotAddress lot;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {{"강남구", "역삼동", false, "123", "4"}, "서울특별시 강남구 역삼동 123-4"},
        {{"고양시 일산동구", "일산동", false, "7", ""}, "서울특별시 고양시 일산동구 일산동 7"},
        {{"", "보람동", false, "12", ""}, "서울특별시 보람동 12"},
        {{"양평군", "양평읍 도곡리", true, "5", "1"}, "서울특별시 양평군 양평읍 도곡리 산5-1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lot_address_text(q("서울특별시"), c.lot), q(c.expected)) << c.expected;
    // Kakao's lot form of a road address parses as a lot address.
    const auto parsed = parse_address(lot_address_text(q("경기도"), cases[3].lot));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->dong, q("양평읍"));
    EXPECT_EQ(parsed->ri, q("도곡리"));
    EXPECT_TRUE(parsed->is_san);
}

TEST(ParseAddress, ProvinceListHasSixteenEntriesWithoutTheOldRegionNames) {
    EXPECT_EQ(SIDO_LIST.size(), 16u);
    for (const char* s : SIDO_LIST) {
        EXPECT_NE(q(s), q("광주광역시"));
        EXPECT_NE(q(s), q("전라남도"));
    }
}

TEST(SiteOptions, CleaningAndMatching) {
    EXPECT_EQ(
        clean_options({q(" 시군구 "), q(""), q("  "), q(" 강남구 "), q("강동구")}, q("시군구")),
        (QStringList{q("강남구"), q("강동구")}));

    struct Case {
        QStringList options;
        const char* raw;
        std::optional<QString> expected;
    };
    const QStringList busan = {q("중구"), q("서구"), q("동구"), q("강서구"), q("해운대구")};
    const QStringList goyang = {q("고양시 덕양구"), q("고양시 일산동구"), q("고양시 일산서구")};
    const std::vector<Case> cases = {
        // the exact name first, also listed after a name inside it
        {busan, "강서구", q("강서구")},
        {{q("중구"), q("서구"), q("달서구")}, "달서구", q("달서구")},
        {goyang, "고양시 일산동구", q("고양시 일산동구")},
        {{q("수원시 장안구"), q("수원시 영통구")}, "수원시영통구", q("수원시 영통구")},
        // then the longest option standing as whole words in the part
        {busan, "부산 강서구", q("강서구")},
        {{q("동구"), q("남동구")}, "인천 남동구", q("남동구")},
        {{q("강동구"), q("강남구")}, "서울 강남구", q("강남구")},
        // never a shorter name inside a longer word
        {{q("서구"), q("동구")}, "부산 강서구", std::nullopt},
        {{q("동구")}, "인천 남동구", std::nullopt},
        // the one option that holds the part's words; several: no guess
        {{q("창원시 마산합포구"), q("창원시 의창구")}, "의창구", q("창원시 의창구")},
        {goyang, "고양시", std::nullopt},
        {{q("강동구"), q("강서구")}, "없는구", std::nullopt},
        {{}, "강남구", std::nullopt},
        {{q("강남구")}, "", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(pick_sigungu(c.options, q(c.raw)), c.expected) << c.raw;

    EXPECT_EQ(pick_exact({q("역삼동"), q("역삼1동")}, q("역삼1동")), q("역삼1동"));
    EXPECT_EQ(pick_exact({q("역삼동")}, q("역삼")), std::nullopt);
}

TEST(CheckFacility, UnlistedFacilityMessageNamesItAndNearNames) {
    const QStringList table = {q("단독주택"), q("주차장"), q("자동차관련시설"), q("공장")};
    EXPECT_EQ(unlisted_facility_message(q("주차"), table),
              q("'주차' 항목이 토지이음의 행위가능여부 표에 없어 확인을 멈췄습니다. 시설 이름을 "
                "표에 나온 그대로 입력해주세요(예: 주차장). 비슷한 항목: 주차장"));
    EXPECT_EQ(unlisted_facility_message(q("주차장 건물"), table),
              q("'주차장 건물' 항목이 토지이음의 행위가능여부 표에 없어 확인을 멈췄습니다. 시설 "
                "이름을 표에 나온 그대로 입력해주세요(예: 주차장). 비슷한 항목: 주차장"));
    EXPECT_EQ(unlisted_facility_message(q("수영장"), table),
              q("'수영장' 항목이 토지이음의 행위가능여부 표에 없어 확인을 멈췄습니다. 시설 이름을 "
                "표에 나온 그대로 입력해주세요(예: 주차장)."));
}

// Without a Kakao key (a folder and a LOCALAPPDATA of their own, no settings file):
// a road-name address says why it cannot be looked up, before any browser starts.
class ResolveWithoutKakaoKey : public kakaotest::Sandbox {};

TEST_F(ResolveWithoutKakaoKey, ARoadNameAddressSaysItNeedsTheKey) {
    const QString road = q("서울특별시 강남구 테헤란로 123, 101동 12층1203호 (역삼동,래미안역삼)");
    const ResolvedAddress r = resolve_address(road);
    EXPECT_FALSE(r.parts);
    EXPECT_EQ(r.error, q("도로명 주소는 카카오 키가 있어야 지번으로 바꿔 조회할 수 있습니다"));
    const FacilityResult checked = check_facility(road);
    EXPECT_EQ(checked.error, r.error);

    // A lot address needs no key; neither form: the address message.
    const ResolvedAddress lot = resolve_address(q("서울특별시 강남구 역삼동 123-4, 102동 1503호"));
    ASSERT_TRUE(lot.parts);
    EXPECT_EQ(lot.parts->dong, q("역삼동"));
    EXPECT_EQ(lot.lot_address, QString());
    EXPECT_EQ(resolve_address(q("서울특별시 강남구 역삼동 102동 1503호")).error,
              q("주소를 인식하지 못했습니다: 서울특별시 강남구 역삼동 102동 1503호"));
}

TEST(CheckFacility, UnrecognisedAddressEndsAtOnceWithItsMessage) {
    // No browser may start for it: no Chrome setting is needed and none is looked for.
    const FacilityResult r = check_facility(q("광주광역시 서구 치평동 1200"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, q("주소를 인식하지 못했습니다: 광주광역시 서구 치평동 1200"));
    EXPECT_EQ(
        to_json(r),
        Json::parse(
            R"({"ok":false,"error":"주소를 인식하지 못했습니다: 광주광역시 서구 치평동 1200"})"));
}

TEST(FacilityResultJson, SuccessAndFailureForms) {
    FacilityResult ok;
    ok.ok = true;
    ok.용도지역 = QStringList{q("제2종일반주거지역"), q("자연녹지지역")};
    ok.시설 = q("주차장");
    ok.가능여부 = q("가능");
    const Json j = to_json(ok);
    EXPECT_EQ(
        j,
        Json::parse(
            R"({"ok":true,"error":null,"용도지역":["제2종일반주거지역","자연녹지지역"],"시설":"주차장","가능여부":"가능"})"));
    EXPECT_EQ(facility_result_from_json(j), ok);

    FacilityResult missing = FacilityResult::failure(q("'주차' 항목을 표에서 찾지 못했습니다."));
    missing.용도지역 = QStringList{};
    EXPECT_EQ(to_json(missing),
              Json::parse(
                  R"({"ok":false,"error":"'주차' 항목을 표에서 찾지 못했습니다.","용도지역":[]})"));
    EXPECT_EQ(facility_result_from_json(to_json(missing)), missing);
    // "ok" counts only when it is true
    EXPECT_FALSE(facility_result_from_json(Json::parse(R"({"ok":"true","가능여부":"가능"})")).ok);

    // The lot address a road-name address was looked up by.
    FacilityResult road = ok;
    road.지번주소 = q("서울특별시 강남구 역삼동 123-4");
    EXPECT_EQ(to_json(road)["지번주소"], "서울특별시 강남구 역삼동 123-4");
    EXPECT_EQ(facility_result_from_json(to_json(road)), road);
    // A result of another form is a failure naming the member, never a verdict: a
    // verdict that is a number would otherwise read as "" and count as declined.
    const struct {
        const char* json;
        const char* member;
    } broken[] = {
        {R"({"ok":true,"시설":"주차장","가능여부":12345})", "가능여부"},
        {R"({"ok":true,"시설":12345,"가능여부":"가능"})", "시설"},
        {R"({"ok":1,"가능여부":"가능"})", "ok"},
        {R"({"ok":false,"error":12345})", "error"},
        {R"({"ok":true,"용도지역":"자연녹지지역","가능여부":"가능"})", "용도지역"},
        {R"({"ok":true,"용도지역":[1],"가능여부":"가능"})", "용도지역"},
        {R"(12345)", "(result)"},
    };
    for (const auto& c : broken) {
        SCOPED_TRACE(c.json);
        const FacilityResult r = facility_result_from_json(Json::parse(c.json));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, QStringLiteral("행위가능여부 확인 결과의 형식이 올바르지 않습니다 (%1)")
                               .arg(QString::fromUtf8(c.member)));
    }
}

TEST(WorkerContract, AnInputWithMembersOfTheWrongTypeIsNamed) {
    using landuse::worker::request_problem;
    const struct {
        const char* input;
        const char* member;
    } cases[] = {
        {R"({"주소_목록":["a"],"시설":"주차장"})", ""},
        {R"({})", ""},
        {R"({"주소_목록":"a"})", "주소_목록"},
        {R"({"주소_목록":["a", 3]})", "주소_목록"},
        {R"({"주소_목록":["a"],"시설":5})", "시설"},
        {R"({"browser_per_address":"yes"})", "browser_per_address"},
        {R"([])", "(input)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(request_problem(Json::parse(c.input)), QString::fromUtf8(c.member)) << c.input;
}

// The worker itself ends with InputUnreadable for such an input, before any browser.
TEST(WorkerContract, TheWorkerRefusesAnInputOfTheWrongTypes) {
    testsupport::ProgramFolder folder;
    const QString in = folder.file(QStringLiteral("in.json"));
    const QString out = folder.file(QStringLiteral("out.json"));
    folder.write_text(QStringLiteral("in.json"),
                      R"({"주소_목록":"서울 강남구 역삼동 1","시설":5})");
    const auto r = testsupport::run_program(
        folder.executable(),
        {QStringLiteral("--worker"), QStringLiteral("토지이용계획_워커"), in, out},
        folder.environment(), folder.path(), 30000);
    EXPECT_EQ(r.exit_code, jobs::exit_code(jobs::ExitStatus::InputUnreadable));
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_TRUE(folder.read_text(QStringLiteral("_debug.log")).contains("input member 주소_목록"));
}

TEST(WorkerContract, RequestDefaultsAndMembersOfTheWrongType) {
    using landuse::worker::request_from_json;
    struct Case {
        const char* input;
        QStringList addresses;
        const char* facility;
        int timeout_ms;
    };
    const std::vector<Case> cases = {
        {R"({})", {}, "주차장", 60000},
        {R"({"주소_목록":["a", 3, null, "b"],"시설":"창고시설"})",
         {q("a"), q("b")},
         "창고시설",
         60000},
        {R"({"주소_목록":"a","시설":5,"timeout_ms":"9"})", {}, "주차장", 60000},
        {R"({"주소_목록":["a"],"timeout_ms":2500})", {q("a")}, "주차장", 2500},
        {R"({"timeout_ms":-1})", {}, "주차장", 60000},
        {R"({"timeout_ms":2.5})", {}, "주차장", 60000},
    };
    for (const Case& c : cases) {
        const auto r = request_from_json(Json::parse(c.input));
        EXPECT_EQ(r.주소_목록, c.addresses) << c.input;
        EXPECT_EQ(r.시설, q(c.facility)) << c.input;
        EXPECT_EQ(r.timeout_ms, c.timeout_ms) << c.input;
        EXPECT_FALSE(r.browser_per_address) << c.input;
    }
    EXPECT_EQ(request_from_json(Json::array()).주소_목록, QStringList{});

    landuse::worker::Request r;
    r.주소_목록 = {q("서울 강남구 역삼동 1")};
    r.시설 = q("공장");
    EXPECT_EQ(landuse::worker::to_json(r),
              Json::parse(R"({"주소_목록":["서울 강남구 역삼동 1"],"시설":"공장"})"));
    r.browser_per_address = true;
    EXPECT_EQ(request_from_json(landuse::worker::to_json(r)), r);
}

TEST(WorkerContract, OutputKeepsTheOrderOfTheResults) {
    landuse::worker::Output o;
    o.results.emplace_back(q("나 주소"), FacilityResult::failure(q("x")));
    o.results.emplace_back(q("가 주소"), FacilityResult::failure(q("y")));
    const Json j = landuse::worker::to_json(o);
    EXPECT_EQ(
        j.dump(),
        R"({"done":false,"results":{"나 주소":{"ok":false,"error":"x"},"가 주소":{"ok":false,"error":"y"}}})");
    EXPECT_EQ(landuse::worker::output_from_json(j), o);
    EXPECT_FALSE(landuse::worker::output_from_json(Json::parse(R"({"results":[]})")).done);
    // A run that stopped early says why.
    o.done = true;
    o.error = q("'주차' 항목이 …");
    EXPECT_EQ(landuse::worker::to_json(o)["error"], "'주차' 항목이 …");
    EXPECT_EQ(landuse::worker::output_from_json(landuse::worker::to_json(o)), o);
    EXPECT_EQ(landuse::worker::output_from_json(Json::parse(R"({"error":5})")).error, std::nullopt);
    EXPECT_TRUE(landuse::worker::output_from_json(Json::parse(R"({"done":true})")).results.empty());
}

}  // namespace
