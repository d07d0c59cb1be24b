// The rights retrieval's rules in process: the case number, the date pattern, the
// risk words, the record made from a detail answer (hand-made answers), the choice of
// the item to open, the failure text's scrubbing, the viewer-address check, and the
// job contract's round trip.
#include <gtest/gtest.h>

#include "platform/paths.h"
#include "rights/case_rights.h"
#include "rights/case_rights_p.h"
#include "rights/rights_job.h"

namespace {

using namespace rights;
using platform::Json;

// The literals hold Korean text as UTF-8, so the conversion is spelled out here rather than left
// to a default.
QString u(const char* s) {
    return QString::fromUtf8(s);
}

// The year needs four digits and only blanks may stand before it. Blanks around the middle word
// are skipped, and what follows the number is ignored: "2023타경1234 / 2024타경567" gives 2023 and
// 1234, the first case alone.
TEST(CaseNumber, YearAndNumberAtTheStart) {
    const struct {
        const char* text;
        // Empty means that the text is not accepted as a case number, which is different from a
        // CaseNo with empty parts.
        std::optional<CaseNo> want;
    } cases[] = {
        {"2008타경25092", CaseNo{u("2008"), u("25092")}},
        {"2008 타경 25092", CaseNo{u("2008"), u("25092")}},
        {"  2008타경 25092(1)", CaseNo{u("2008"), u("25092")}},
        {"2023타경1234 / 2024타경567", CaseNo{u("2023"), u("1234")}},
        // U+3000 (ideographic) and U+00A0 (no-break) blanks are white space too.
        {"\u30002008\u3000타경\u00a025092", CaseNo{u("2008"), u("25092")}},
        {"\u00a0\u00a02008타경\u300025092", CaseNo{u("2008"), u("25092")}},
        {"2008-25092", std::nullopt},
        {"08타경25092", std::nullopt},
        {"사건 2008타경25092", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(_parse_case_no(u(c.text)), c.want);
    }
    // The message quotes the refused input as it was typed and adds an example of the accepted
    // form.
    EXPECT_EQ(_case_no_message(u("2008-25092")),
              u("사건번호 형식을 인식하지 못했습니다: '2008-25092' (예: 2008타경25092)"));
}

TEST(Dates, ThePatternSkipsWhatIsNoCalendarDate) {
    const struct {
        const char* text;
        // In the order of the text, not sorted: the first row gives 2003 before 2001. Picking the
        // earliest is left to the record.
        std::vector<QDate> want;
    } cases[] = {
        {"2003.05.23 근저당, 2001-1-7 가압류", {QDate(2003, 5, 23), QDate(2001, 1, 7)}},
        {"2003.02.30 근저당", {}},
        {"", {}},
        {"2015. 3. 4 근저당권, 2012 - 11 - 30 전세권", {QDate(2015, 3, 4), QDate(2012, 11, 30)}},
        {"2019-07.15 가압류", {QDate(2019, 7, 15)}},
        {"2019/07/15, 2019.7, 19.07.15", {}},
        {"접수 2020.1.2.", {QDate(2020, 1, 2)}},
        {"2015.\u30003.\u00a04 근저당권, 2012\u00a0-\u300011 - 30 전세권",
         {QDate(2015, 3, 4), QDate(2012, 11, 30)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(_extract_dates(u(c.text)), c.want);
    }
}

// Words match as parts of longer ones, so "토지별도등기" yields both "별도등기" and itself. The order is
// that of the list: a text naming 대항력 before 유치권 still gives 유치권 first.
TEST(RiskWords, InTheListsOrderAnywhereInTheText) {
    const struct {
        const char* text;
        std::vector<const char*> want;
    } cases[] = {
        {"토지별도등기 있음", {"별도등기", "토지별도등기"}},
        {"매수인인수조건", {"인수"}},
        {"대항력 있는 임차인, 유치권 신고", {"유치권", "대항력"}},
        {"일괄매각", {}},
        // Words the results table's tags know too: one list for both.
        {"선순위임차인 있음, 가처분 등기, 예고등기", {"선순위임차인", "가처분", "예고등기"}},
        {"공유지분 매각, 농지취득자격증명 필요", {"공유지분", "농지취득자격증명"}},
        {"", {}},
        {"맹지이며 무허가 건물, 법정지상권 성립 여지", {"법정지상권", "무허가", "맹지"}},
        // Every word, written in the reverse of the list: the answer keeps the list's
        // order, so two entries of the list that changed places show here.
        {"인수, 대항력, 토지별도등기, 맹지, 대지권미등기, 미준공, 무허가, 위반건축물, 제시외, "
         "지분매각, 별도등기, 분묘기지권, 법정지상권, 유치권",
         {"유치권", "법정지상권", "분묘기지권", "별도등기", "지분매각", "제시외", "위반건축물",
          "무허가", "미준공", "대지권미등기", "맹지", "토지별도등기", "대항력", "인수"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QStringList want;
        for (const char* w : c.want) want << u(w);
        // Comparing whole lists checks the order and the absence of extra words as well as the
        // words found.
        EXPECT_EQ(_find_risk_keywords(u(c.text)), want);
    }
}

// Wraps the facts in the envelope of a detail answer, data.dma_result. With with_demands false the
// deadline member is left out altogether and demands is ignored; that is a different input from an
// empty list.
Json answer(const Json& info, const Json& demands, bool with_demands = true) {
    Json result{{"csBaseInfo", {{"userCsNo", "2024타경1"}}}, {"dspslGdsDxdyInfo", info}};
    if (with_demands) result["dstrtDemnInfo"] = demands;
    return Json{{"status", 200}, {"data", {{"dma_result", result}}}};
}

TEST(RightsRecord, FieldByFieldFromTheDetailAnswer) {
    const Json info{{"aeeEvlAmt", 714000000},
                    {"fstPbancLwsDspslPrc", 571200000},
                    {"dspslDxdyYmd", "20260316"},
                    {"tprtyRnkHypthcStngDts", "  2003.05.23 근저당, 2001-1-7 가압류 "},
                    {"gdsSpcfcRmk", " 토지별도등기 있음 "}};
    // Two deadlines are given so that the choice shows: the first entry, 20251201, must win over
    // the "1" after it.
    const RightsInfo r = _rights_record(answer(
        info, Json::array({{{"dstrtDemnLstprdYmd", "20251201"}}, {{"dstrtDemnLstprdYmd", "1"}}})));
    EXPECT_TRUE(r.ok);
    // Amounts stay JSON values, so a missing one can remain null (see absent below) instead of
    // turning into 0.
    EXPECT_EQ(r.감정가, Json(714000000));
    EXPECT_EQ(r.최저매각가, Json(571200000));
    EXPECT_EQ(r.매각기일, u("20260316"));
    // Only the blanks at the ends go; the wording and the date formats inside are kept as the site
    // wrote them.
    EXPECT_EQ(r.선순위담보권_원문, u("2003.05.23 근저당, 2001-1-7 가압류"));
    // The estimate is the earliest date in the text. 2003-05-23 comes first there, but 2001-01-07
    // is older and is taken.
    EXPECT_EQ(r.선순위담보권_추정일, QDate(2001, 1, 7));
    EXPECT_EQ(r.배당요구종기, u("20251201"));
    EXPECT_EQ(r.물건특이사항, u("토지별도등기 있음"));
    EXPECT_EQ(r.위험키워드, (QStringList{u("별도등기"), u("토지별도등기")}));

    // No deadline list, an empty one, no dates, no facts at all: still ok.
    const RightsInfo absent =
        _rights_record(answer({{"tprtyRnkHypthcStngDts", "2003.02.30"}}, nullptr, false));
    EXPECT_TRUE(absent.ok);
    EXPECT_EQ(absent.배당요구종기, std::nullopt);
    // 2003.02.30 matches the pattern but is no calendar date, so there is nothing to estimate
    // from.
    EXPECT_EQ(absent.선순위담보권_추정일, std::nullopt);
    EXPECT_EQ(absent.감정가, Json());
    EXPECT_EQ(absent.매각기일, std::nullopt);
    const RightsInfo empty = _rights_record(answer(Json::object(), Json::array()));
    EXPECT_TRUE(empty.ok);
    EXPECT_EQ(empty.배당요구종기, std::nullopt);
    // A missing senior-rights text becomes an empty string, while a missing deadline or sale date
    // becomes nullopt. Callers have to test the two differently.
    EXPECT_EQ(empty.선순위담보권_원문, QString());
    EXPECT_TRUE(empty.위험키워드.isEmpty());
    // A null data member counts as no facts and stays ok. A string in the same place throws, as
    // the next test shows.
    EXPECT_TRUE(_rights_record(Json{{"data", nullptr}}).ok);
}

// Absence is accepted but a wrong type is not. The rows put a wrong type at each level in turn:
// the whole answer, data, dma_result, the facts, the deadline list, an entry of that list, and the
// remark text.
TEST(RightsRecord, AShapeTheSiteNeverSendsThrows) {
    const Json odd[] = {
        Json::array({1}),
        Json{{"data", "x"}},
        Json{{"data", {{"dma_result", Json::array()}}}},
        answer(Json::array({Json::object()}), Json::array()),
        answer(Json::object(), Json{{"dstrtDemnLstprdYmd", "20250101"}}),
        answer(Json::object(), Json::array({"20250101"})),
        answer(Json{{"gdsSpcfcRmk", Json::array()}}, Json::array()),
    };
    for (const Json& j : odd) {
        SCOPED_TRACE(j.dump());
        EXPECT_THROW(_rights_record(j), DetailShapeError);
    }
}

// A row is picked when the hint names its buldList, compared without the blanks around it; text
// after the address, such as "(역삼동)", does no harm. If no row fits, the first is taken. The third
// row's empty buldList must not count as a match, or a hint that names none would open that row.
TEST(ItemChoice, TheHintPicksAmongSeveralItems) {
    const Json rows =
        Json::array({{{"buldList", "서울 강남구 역삼동 10"}, {"daepyoLotno", "역삼동 10"}},
                     {{"buldList", " 서울 강남구 역삼동 12 "}, {"daepyoLotno", "역삼동 12"}},
                     {{"buldList", ""}, {"daepyoLotno", "역삼동 14"}}});
    const struct {
        const char* what;
        Json rows;
        std::optional<QString> hint;
        const char* want;
    } cases[] = {
        {"hint names the second", rows, u("서울 강남구 역삼동 12 (역삼동)"),
         "서울 강남구 역삼동 12"},
        {"hint names none", rows, u("부산 해운대구 우동 1"), "서울 강남구 역삼동 10"},
        {"no hint", rows, std::nullopt, "서울 강남구 역삼동 10"},
        {"a single item ignores the hint", Json::array({rows[1]}), u("서울 강남구 역삼동 10"),
         "서울 강남구 역삼동 12"},
        {"first without buldList: its lot", Json::array({rows[2], rows[0]}), std::nullopt,
         "역삼동 14"},
        {"nothing to read: the first # link", Json::array({Json::object()}), std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The chosen text comes back trimmed, as the second row's surrounding blanks show. An
        // empty text means that the item offers neither an address nor a lot to go by.
        EXPECT_EQ(_choose_item(c.rows, c.hint).text, u(c.want));
    }
}

// Paths under own stay readable and other local paths are replaced. The comparison ends at a
// folder boundary: "/opt/누리곰/경매2/x" begins with the same letters as own but lies outside it. The
// path of a web address is left alone. For secrets the name stays and only the value becomes ***,
// so "&b=2" after a key survives.
TEST(FailureText, NoForeignPathsAndNoSecrets) {
    const QString own = u("/opt/누리곰/경매");
    const struct {
        const char* text;
        const char* want;
    } cases[] = {
        {"LaunchError: no browser: /usr/bin/chromium, /home/kim/.local/bin/chrome",
         "LaunchError: no browser: <로컬 경로>, <로컬 경로>"},
        {"wrote /opt/누리곰/경매/_debug.log", "wrote /opt/누리곰/경매/_debug.log"},
        {"near /opt/누리곰/경매2/x", "near <로컬 경로>"},
        {"profile C:\\Users\\kim\\AppData\\Local\\Temp\\x", "profile <로컬 경로>"},
        {"page: http://127.0.0.1:8080/pgj/index.on", "page: http://127.0.0.1:8080/pgj/index.on"},
        {"GET https://x.kr/a?serviceKey=abc123&b=2", "GET https://x.kr/a?serviceKey=***&b=2"},
        {"Authorization: Bearer xyz.abc", "Authorization: ***"},
        {"token=t0k, password: hunter2", "token=***, password: ***"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(_scrub_for_user(u(c.text), own), u(c.want));
    }
    // The message comes first, then a blank line, the [상세] heading and the detail lines, each on a
    // line of its own with its indentation kept.
    const QString general = _general_failure(u("Timeout 10000ms exceeded."),
                                             {u("TimeoutError: x"), u("steps:"), u("  - search")});
    EXPECT_EQ(general, u("조회 중 오류가 발생했습니다: Timeout 10000ms exceeded.\n\n[상세]\n"
                         "TimeoutError: x\nsteps:\n  - search"));
}

// Scheme, host and port must all agree with the base. The host is compared without regard to case
// and as a whole, so a longer name that merely begins with it is refused, and so is an address
// with a user name in it.
TEST(ViewerAddress, OnlyHttpOnTheCourtSitesHost) {
    const QString base = u("https://www.courtauction.go.kr");
    const struct {
        const char* url;
        bool ok;
    } cases[] = {
        {"https://www.courtauction.go.kr/pgj/pgjview/dspslGdsSpcfc.on?docid=1", true},
        {"https://WWW.courtauction.go.kr/x", true},
        {"http://www.courtauction.go.kr/x", false},  // another port (80)
        {"https://www.courtauction.go.kr:8443/x", false},
        {"https://evil.example/x", false},
        {"https://www.courtauction.go.kr.evil.example/x", false},
        {"https://user@www.courtauction.go.kr/x", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"about:blank", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(viewer_address_allowed(u(c.url), base), c.ok);
    }
    // The base decides the port and whether plain http will do: with a base on port 5000 the same
    // port passes and 5001 does not.
    EXPECT_TRUE(
        viewer_address_allowed(u("http://127.0.0.1:5000/pgj/v.on"), u("http://127.0.0.1:5000")));
    EXPECT_FALSE(
        viewer_address_allowed(u("http://127.0.0.1:5001/pgj/v.on"), u("http://127.0.0.1:5000")));
}

// The address opened is the one checked, without the blanks or line breaks around it
// (a browser opens nothing for " https://…"); blanks never make a refused address pass.
TEST(ViewerAddress, TheTrimmedAddressIsCheckedAndOpened) {
    const QString base = u("https://www.courtauction.go.kr");
    const struct {
        const char* url;
        const char* opened;  // nullptr: refused
    } cases[] = {
        {"  https://www.courtauction.go.kr/pgj/v.on?docid=1 ",
         "https://www.courtauction.go.kr/pgj/v.on?docid=1"},
        {"\n\thttps://www.courtauction.go.kr/x\r\n", "https://www.courtauction.go.kr/x"},
        {"https://www.courtauction.go.kr/x", "https://www.courtauction.go.kr/x"},
        {"  https://evil.example/x  ", nullptr},
        {" javascript:alert(1)", nullptr},
        {"   ", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Returns the very text to open, so the caller has no need to go back to the untrimmed
        // input.
        const std::optional<QString> opened = viewer_address(u(c.url), base);
        if (c.opened == nullptr) {
            EXPECT_FALSE(opened.has_value());
        } else {
            // ASSERT ends the test here, so an empty optional is never dereferenced on the next
            // line.
            ASSERT_TRUE(opened.has_value());
            EXPECT_EQ(*opened, u(c.opened));
        }
    }
}

TEST(JobContract, RequestsAndResultsRoundTrip) {
    using namespace rights::worker;
    const Request rights = RightsRequest{u("2024타경1"), u("서울 강남구"), std::nullopt};
    const Json rj = to_json(rights);
    // An absent court is written as null rather than left out, and a rights request carries no 모드
    // member. Only document requests name their mode.
    EXPECT_EQ(rj, (Json{{"사건번호", "2024타경1"}, {"소재지", "서울 강남구"}, {"법원", nullptr}}));
    EXPECT_EQ(request_from_json(rj), rights);
    const Request doc = DocumentRequest{u("2024타경1"), std::nullopt, u("서울중앙지방법원")};
    const Json dj = to_json(doc);
    EXPECT_EQ(dj["모드"], "문서URL");
    EXPECT_EQ(dj["문서종류"], "매각물건명세서");
    EXPECT_EQ(request_from_json(dj), doc);
    // Defaults: an empty case number, no document type given, members of wrong types.
    EXPECT_EQ(request_from_json(Json{{"모드", "문서URL"}, {"소재지", 3}}),
              Request(DocumentRequest{QString(), std::nullopt, std::nullopt}));
    EXPECT_EQ(request_from_json(Json{{"모드", "기타"}}), Request(RightsRequest{}));

    RightsInfo info;
    info.ok = true;
    info.감정가 = 1000;
    info.최저매각가 = nullptr;
    info.매각기일 = u("20260316");
    info.선순위담보권_원문 = u("2001-1-7");
    info.선순위담보권_추정일 = QDate(2001, 1, 7);
    info.위험키워드 = {u("인수")};
    // output() wraps the result together with done, and result_of() takes it out again. If there
    // is no result member, result_of() gives null.
    const Json out = output(to_json(info));
    EXPECT_EQ(out["done"], true);
    EXPECT_EQ(out["result"]["선순위담보권_추정일"], "2001-01-07");
    EXPECT_EQ(out["result"]["배당요구종기"], Json());
    // Comparing whole records covers the null amount, the unset deadline and the date, which
    // travels as "2001-01-07".
    EXPECT_EQ(rights_info_from_json(result_of(out)), info);
    EXPECT_EQ(rights_info_from_json(Json{{"ok", false}}), RightsInfo::failure(QString()));
    // A failure's kind goes both ways by name; none is written for the walk's own messages.
    const RightsInfo refused = RightsInfo::failure(u("조회 중 오류가 발생했습니다: x"),
                                                   platform::FailureKind::ConnectionRefused);
    // The member "failure" appears only when a kind was given; the failure with the text "없음"
    // below is written without it.
    EXPECT_EQ(
        to_json(refused),
        (Json{{"ok", false}, {"error", "조회 중 오류가 발생했습니다: x"}, {"failure", "refused"}}));
    EXPECT_EQ(rights_info_from_json(to_json(refused)), refused);
    EXPECT_EQ(to_json(RightsInfo::failure(u("없음"))), (Json{{"ok", false}, {"error", "없음"}}));
    const DocumentUrl late = DocumentUrl::failure(u("t"), platform::FailureKind::TimedOut);
    EXPECT_EQ(document_url_from_json(to_json(late)), late);
    // A result of another form is a failure naming the member, never shown as facts.
    for (const auto& [result, member] : std::vector<std::pair<Json, const char*>>{
             {Json{{"ok", true}, {"매각기일", 12345}}, "매각기일"},
             {Json{{"ok", true}, {"물건특이사항", 12345}}, "물건특이사항"},
             {Json{{"ok", true}, {"감정가", Json::object()}}, "감정가"},
             {Json{{"ok", true}, {"위험키워드", {1, 2}}}, "위험키워드"},
             {Json{{"ok", 1}}, "ok"},
             {Json{{"ok", false}, {"error", 12345}}, "error"},
         }) {
        SCOPED_TRACE(result.dump());
        EXPECT_EQ(rights_info_from_json(result),
                  RightsInfo::failure(
                      u("권리분석 조회 결과의 형식이 올바르지 않습니다 (%1)").arg(u(member))));
    }
    EXPECT_EQ(document_url_from_json(Json{{"ok", true}, {"url", 12345}}).error,
              u("권리분석 조회 결과의 형식이 올바르지 않습니다 (url)"));
    EXPECT_EQ(document_url_from_json(to_json(DocumentUrl{true, {}, u("http://h/x")})).url,
              u("http://h/x"));
    EXPECT_EQ(result_of(Json{{"done", true}}), Json());
}

}  // namespace
