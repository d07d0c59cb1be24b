// The search worker's job contract: reading requests (the field checks), the reply's
// round trip (the incomplete reply's keys) and how counts are read.
#include <gtest/gtest.h>

#include "platform/json_file.h"
#include "search/auction_item.h"
#include "search/search_job.h"

namespace {

using platform::Json;
using namespace search::worker;

// Builds the refusal the reader should give, with the offending key in %1 and the wanted form in
// %2. Both texts go through a single arg call, so a percent sign inside the key would not be taken
// for a second placeholder. The literals are UTF-8 and some keys are Korean, hence fromUtf8.
QString message_for(const char* key, const char* want) {
    return QStringLiteral("검색 조건 '%1'의 값이 올바르지 않습니다(%2).")
        .arg(QString::fromUtf8(key), QString::fromUtf8(want));
}

// Shorthand for a condition search with at most a province and districts; the other members keep
// their defaults. Leaving sigungu out gives nullopt, which is not the same request as passing an
// empty list, and the cases below rely on that difference.
ConditionRequest condition(std::optional<QString> sido = std::nullopt,
                           std::optional<QStringList> sigungu = std::nullopt) {
    ConditionRequest r;
    r.sido = std::move(sido);
    r.sigungu = std::move(sigungu);
    return r;
}

}  // namespace

// One member of the wrong type refuses the whole request: nothing is repaired or skipped, and the
// caller gets one message naming one key and the form it should have had.
TEST(SearchJobRequest, MembersOfTheWrongTypeMakeTheRequestUnreadable) {
    const char* const TEXT = "문자열이어야 함";
    const char* const LIST = "문자열 또는 문자열 목록이어야 함";
    const char* const SECONDS = "0보다 큰 숫자여야 함";
    struct Case {
        const char* what;
        Json input;
        QString error;
    };
    // Rows with several wrong members fix which one is reported: sido comes ahead of sigungu,
    // date_start, price_min and category_main, and 사건번호 ahead of 법원. A list of districts fails as
    // a whole when a single entry is a number or null. Limits must be above zero, so 0 and -1 are
    // refused with the same message as the text "240".
    const Case cases[] = {
        {"every member wrong: the first key counts",
         Json::parse(R"({"sido": 11, "sigungu": [1, null, {}], "date_start": 20250101,
                         "price_min": -5, "category_main": ["x"]})"),
         message_for("sido", TEXT)},
        {"case number of the wrong type", Json::parse(R"({"사건번호": 123, "법원": 5})"),
         message_for("사건번호", TEXT)},
        {"court of the wrong type", Json::parse(R"({"사건번호": "2024타경1", "법원": 5})"),
         message_for("법원", TEXT)},
        {"a district list with a number", Json::parse(R"({"sigungu": ["강남구", 3]})"),
         message_for("sigungu", LIST)},
        {"a district list with null", Json::parse(R"({"sigungu": ["강남구", null]})"),
         message_for("sigungu", LIST)},
        {"districts as an object", Json::parse(R"({"sigungu": {"a": "강남구"}})"),
         message_for("sigungu", LIST)},
        {"a category list", Json::parse(R"({"sido": "서울특별시", "category_main": ["x"]})"),
         message_for("category_main", TEXT)},
        {"category_mid a boolean", Json::parse(R"({"category_mid": true})"),
         message_for("category_mid", TEXT)},
        {"category_sub an object", Json::parse(R"({"category_sub": {}})"),
         message_for("category_sub", TEXT)},
        {"a price as a number", Json::parse(R"({"price_min": -5})"),
         message_for("price_min", TEXT)},
        {"price_max as a number", Json::parse(R"({"price_max": 100000000})"),
         message_for("price_max", TEXT)},
        {"a date as a number", Json::parse(R"({"date_start": 20250101})"),
         message_for("date_start", TEXT)},
        {"date_end as a list", Json::parse(R"({"date_end": ["2025.03.11"]})"),
         message_for("date_end", TEXT)},
        {"a time limit as text", Json::parse(R"({"time_limit_s": "240"})"),
         message_for("time_limit_s", SECONDS)},
        {"a time limit of zero", Json::parse(R"({"time_limit_s": 0})"),
         message_for("time_limit_s", SECONDS)},
        {"a negative time limit", Json::parse(R"({"time_limit_s": -1})"),
         message_for("time_limit_s", SECONDS)},
        {"no object", Json::array({1}),
         QStringLiteral("검색 조건을 읽을 수 없습니다(객체여야 함).")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RequestReading r = request_from_json(c.input);
        // The reading's own truth value and the optional inside it are tested separately, because
        // callers may use either one and the two have to agree.
        EXPECT_FALSE(r);
        EXPECT_FALSE(r.request.has_value());
        // The whole sentence is compared, so rewording a message in the reader means changing the
        // expected texts here and in the worker's tests.
        EXPECT_EQ(r.error, c.error);
    }
}

// The counterpart of the refusals: input that is accepted, and exactly which request comes out of
// it. A missing key, a null and a blank text leave a condition unset, while the case number
// follows a rule of its own.
TEST(SearchJobRequest, AbsentNullAndBlankAreNoCondition) {
    CaseNoRequest case_with_court;
    case_with_court.사건번호 = QStringLiteral("2024타경1");
    case_with_court.법원 = QStringLiteral("천안지원");
    // The two spaces are kept as they are. A case number of blanks still selects the case search,
    // whereas an empty text falls through to the condition search.
    CaseNoRequest case_blank;
    case_blank.사건번호 = QStringLiteral("  ");
    // The court stays unset here, so a null court must read the same as one that was left out.
    CaseNoRequest case_null_court;
    case_null_court.사건번호 = QStringLiteral("2024타경1");
    ConditionRequest full;
    full.sido = QStringLiteral("경기도");
    full.sigungu = QStringList{QStringLiteral("수원시 영통구"), QStringLiteral("화성시")};
    full.category_main = QStringLiteral("건물");
    full.category_mid = QStringLiteral("주거용건물");
    full.category_sub = QStringLiteral("아파트");
    full.price_min = QStringLiteral("1억원");
    full.price_max = QStringLiteral("5억원");
    full.date_start = QStringLiteral("2025.03.10");
    full.date_end = QStringLiteral("2025.03.17");
    // The JSON below writes this limit as the integer 240; the reader has to take whole numbers as
    // well as fractions such as 1.5.
    full.time_limit_s = 240.0;
    ConditionRequest limited;
    limited.time_limit_s = 1.5;
    struct Case {
        const char* what;
        Json input;
        Request expected;
    };
    // Which kind of request is read is settled by the case number. With one present, a sido of 11
    // passes unnoticed because conditions are not looked at; without one, a court of 3 passes for
    // the same reason. An empty district list stays an empty list, while a blank district text
    // becomes no districts at all, and a single text becomes a list of one.
    const Case cases[] = {
        {"empty object", Json::object(), ConditionRequest{}},
        {"every key null", Json::parse(R"({"sido": null, "sigungu": null, "category_main": null,
                         "category_mid": null, "category_sub": null, "price_min": null,
                         "price_max": null, "date_start": null, "date_end": null,
                         "time_limit_s": null, "사건번호": null, "법원": 3})"),
         ConditionRequest{}},
        {"blank texts", Json::parse(R"({"sido": "  ", "sigungu": " ", "price_min": ""})"),
         ConditionRequest{}},
        {"empty case number: the condition search",
         Json::parse(R"({"사건번호": "", "sido": "서울특별시"})"),
         condition(QStringLiteral("서울특별시"))},
        {"one district text", Json::parse(R"({"sido": "서울특별시", "sigungu": "강남구"})"),
         condition(QStringLiteral("서울특별시"), QStringList{QStringLiteral("강남구")})},
        {"an empty district list", Json::parse(R"({"sigungu": []})"),
         condition(std::nullopt, QStringList{})},
        {"every member", Json::parse(R"({"sido": "경기도", "sigungu": ["수원시 영통구", "화성시"],
                         "category_main": "건물", "category_mid": "주거용건물",
                         "category_sub": "아파트", "price_min": "1억원", "price_max": "5억원",
                         "date_start": "2025.03.10", "date_end": "2025.03.17",
                         "time_limit_s": 240})"),
         full},
        {"a fractional time limit", Json::parse(R"({"time_limit_s": 1.5})"), limited},
        {"a case with its court; conditions are not read",
         Json::parse(R"({"사건번호": "2024타경1", "법원": "천안지원", "sido": 11})"),
         case_with_court},
        {"a blank case number is a case number", Json::parse(R"({"사건번호": "  "})"), case_blank},
        {"a case with a null court", Json::parse(R"({"사건번호": "2024타경1", "법원": null})"),
         case_null_court},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RequestReading r = request_from_json(c.input);
        // Has to be an ASSERT: the next line dereferences the optional, which is empty when the
        // reading failed. The reader's message is printed to show which member it refused.
        ASSERT_TRUE(r) << r.error.toStdString();
        EXPECT_TRUE(*r.request == c.expected);
        EXPECT_TRUE(r.error.isEmpty());
    }
    // Written and read again, a request is the same; the limit is written only when set.
    for (const Request& request : {Request(full), Request(case_with_court), Request(limited)}) {
        // Goes through both directions at once, so a member that is written but not read back, or
        // the reverse, makes the comparison fail. The three requests cover all the condition
        // members set here, a case with its court, and a limit standing alone.
        const RequestReading again = request_from_json(to_json(request));
        ASSERT_TRUE(again);
        EXPECT_TRUE(*again.request == request);
    }
    // Checked on the written form itself, since a round trip would also succeed if both sides
    // agreed on a wrong key.
    EXPECT_EQ(to_json(Request(full))["time_limit_s"], 240.0);
    EXPECT_FALSE(
        to_json(Request(condition(QStringLiteral("서울특별시")))).contains("time_limit_s"));
}

// Pins the written form of a reply in three states: complete, incomplete and failed. A complete
// reply has neither "complete" nor "unsearched", so a reader must treat their absence as a full
// result.
TEST(SearchJobReply, ACompleteReplyKeepsItsKeysAndAnIncompleteOneAddsTwo) {
    search::AuctionItem a;
    a.사건번호 = QStringLiteral("2024타경1");
    a.소재지 = QStringLiteral("경기도 수원시 장안구 1");

    // The total of 7 with a single item is deliberate input: the total is carried as given and not
    // derived from the rows. Dumped texts are compared rather than values, which also fixes the
    // order of the keys.
    Reply complete = Reply::success({a}, 7);
    EXPECT_EQ(platform::dump_json(to_json(complete), platform::JsonStyle::Job),
              platform::dump_json(
                  Json{{"ok", true}, {"results", Json::array({search::to_json(a)})}, {"total", 7}},
                  platform::JsonStyle::Job));

    // success() gives a complete reply; an incomplete one is made by clearing the flag and naming
    // the districts that were left out.
    Reply partial = Reply::success({a}, 7);
    partial.complete = false;
    partial.unsearched = QStringList{QStringLiteral("수원시 영통구"), QStringLiteral("화성시")};
    const Json out = to_json(partial);
    EXPECT_EQ(out.dump(), Json({{"ok", true},
                                {"results", Json::array({search::to_json(a)})},
                                {"total", 7},
                                {"complete", false},
                                {"unsearched", {"수원시 영통구", "화성시"}}})
                              .dump());
    const Reply back = reply_from_json(out);
    EXPECT_TRUE(back.ok);
    EXPECT_FALSE(back.complete);
    EXPECT_EQ(back.unsearched, partial.unsearched);
    EXPECT_EQ(back.total, std::optional<long long>(7));
    // Stops the test before results[0] is read, which would be out of bounds on an empty vector.
    ASSERT_EQ(back.results.size(), 1u);
    EXPECT_EQ(back.results[0].소재지, a.소재지);

    const Reply read_complete = reply_from_json(to_json(complete));
    // The written text had no "complete" key, so this true comes from the reader's default.
    EXPECT_TRUE(read_complete.complete);
    EXPECT_TRUE(read_complete.unsearched.isEmpty());
    // Only false counts as incomplete; non-texts in the list are dropped.
    EXPECT_TRUE(reply_from_json(Json::parse(R"({"ok": true, "complete": "no"})")).complete);
    EXPECT_EQ(reply_from_json(Json::parse(R"({"ok": true, "complete": false,
                                              "unsearched": ["화성시", 3, null]})"))
                  .unsearched,
              QStringList{QStringLiteral("화성시")});
    // A failure keeps its keys.
    EXPECT_EQ(to_json(Reply::failure(QStringLiteral("오류"))).dump(),
              R"({"ok":false,"error":"오류"})");
}

// The total has to be a whole number from 0 up to the largest long long. Anything else reads as
// absent and is not rounded, clamped or wrapped.
TEST(SearchJobReply, TotalIsAWholeNumberInRangeOrAbsent) {
    struct Case {
        const char* total;
        std::optional<long long> expected;
    };
    // Totals are kept as JSON text so that the parser picks the number type, integer or floating
    // point. 9223372036854775807 is the last value that fits and one more is refused. Among the
    // floating values 9.2e18 lies below 2^63, about 9.223e18, and 9.3e18 above it. A fraction of
    // zero is accepted, so 12.0 gives 12 while 12.5 gives nothing, and -0.0 counts as 0 although
    // -0.5 is refused.
    const Case cases[] = {
        {"0", 0LL},
        {"281", 281LL},
        {"9223372036854775807", 9223372036854775807LL},
        {"12.0", 12LL},
        {"1e3", 1000LL},
        {"9.2e18", 9200000000000000000LL},
        {"-0.0", 0LL},
        {"1e308", std::nullopt},
        {"-1e308", std::nullopt},
        {"9.3e18", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"-5", std::nullopt},
        {"-0.5", std::nullopt},
        {"12.5", std::nullopt},
        {"\"12\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"[3]", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        const Json out =
            Json::parse(std::string(R"({"ok": true, "results": [], "total": )") + c.total + "}");
        // Looks at the total alone. For a total in quotes the reply as a whole is a failure too,
        // which the test on replies of another form checks.
        EXPECT_EQ(reply_from_json(out).total, c.expected);
    }
}

// What was not read travels with the reply: the items, why, and the branches, with the
// limit as it stood; entries that cannot be read are dropped one by one.
TEST(SearchJobReply, ItemsNotReadAndTheLimitGoBothWays) {
    using search::MissedItems;
    using search::MissReason;
    // No rows are needed: the total and the missed entries are carried independently of the
    // results.
    Reply partial = Reply::success({}, 724);
    partial.complete = false;
    // One entry for each of three reasons, so that all three names in the JSON below are covered:
    // OutOfTime is written as "time", Unsplittable as "too_many" and SiteShort as "site_short".
    // These names are the format between the two processes and must match on both sides.
    partial.missed = {{MissReason::OutOfTime, 30, {"강남구 주거용건물 12월 24일", "화성시"}},
                      {MissReason::Unsplittable, 3, {"강남구 아파트 3월 12일 1억원~1억5천만원"}},
                      {MissReason::SiteShort, 1, {"서초구"}}};
    partial.time_limit_s = 412.5;
    const Json out = to_json(partial);
    // Parsed values are compared here, not texts, so the line breaks and indentation inside the
    // raw literal do not matter.
    EXPECT_EQ(
        out["missed"],
        Json::parse(
            R"([{"reason":"time","items":30,"branches":["강남구 주거용건물 12월 24일","화성시"]},
                              {"reason":"too_many","items":3,"branches":["강남구 아파트 3월 12일 1억원~1억5천만원"]},
                              {"reason":"site_short","items":1,"branches":["서초구"]}])"));
    EXPECT_EQ(out["time_limit_s"], 412.5);
    const Reply back = reply_from_json(out);
    EXPECT_EQ(back.missed, partial.missed);
    EXPECT_EQ(back.time_limit_s, std::optional<double>(412.5));
    // not_read adds up the item counts across the reasons: 30 + 3 + 1 = 34. The number of branches
    // plays no part.
    EXPECT_EQ(not_read(back), 34);

    // Damage here costs entries, not the reply. The unknown reason "later", the count of -1 and
    // the bare 5 are dropped, and the limit of -3 reads as no limit. The third entry survives
    // without the 7 in its branches, leaving two items in one branch.
    const Reply odd = reply_from_json(Json::parse(R"({"ok": true, "complete": false,
        "time_limit_s": -3, "missed": [{"reason":"later","items":2}, {"reason":"time","items":-1},
        {"reason":"time","items":2,"branches":["가", 7]}, 5]})"));
    EXPECT_EQ(odd.missed, (std::vector<MissedItems>{{MissReason::OutOfTime, 2, {"가"}}}));
    EXPECT_EQ(odd.time_limit_s, std::nullopt);
}

// The status of a reply: complete, or what is missing and why, then what to do.
TEST(SearchJobReply, TheStatusSaysWhatIsMissingInWordsABidderActsOn) {
    using search::MissReason;
    // The rows shown are given apart from the total, since the window may filter rows out; the
    // text is what the user should read for that combination.
    struct Case {
        const char* what;
        long long total, shown;
        std::vector<search::MissedItems> missed;
        QStringList unsearched;
        const char* text;
    };
    // Nine found and six shown with nothing missed gives no explanation, so the gap between the
    // two numbers alone does not count as missing. Entries with the same reason are merged: 30 and
    // 4 become 34 items, and of their three branches the first is named and the other two counted.
    // Different reasons get a sentence each, then come the unsearched districts, and the advice
    // closes the text once.
    const Case cases[] = {
        {"complete", 228, 228, {}, {}, "총 228건 중 228건 표시"},
        {"filtered rows only", 9, 6, {}, {}, "총 9건 중 6건 표시"},
        {"out of time in three branches",
         724,
         690,
         {{MissReason::OutOfTime,
           30,
           {"강남구 주거용건물 12월 24일", "강남구 주거용건물 12월 25일"}},
          {MissReason::OutOfTime, 4, {"서초구"}}},
         {},
         "총 724건 중 690건 표시 — 34건은 검색 시간이 모자라 읽지 못했습니다(강남구 주거용건물 "
         "12월 24일 외 2곳). 지역이나 용도를 좁혀 다시 검색하세요."},
        {"one branch too full, one short, districts left",
         300,
         290,
         {{MissReason::Unsplittable, 7, {"강남구 아파트 3월 12일 1억원~1억5천만원"}},
          {MissReason::SiteShort, 3, {"서초구 3월 11일"}}},
         {"화성시", "오산시"},
         "총 300건 중 290건 표시 — 7건은 한 날짜·한 가격대로 나눠도 사이트가 한 번에 보여주는 "
         "100건을 넘어 읽지 못했습니다(강남구 아파트 3월 12일 1억원~1억5천만원). 3건은 사이트가 "
         "센 만큼 보내주지 않아 읽지 못했습니다(서초구 3월 11일). 검색 시간이 모자라 검색하지 못한 "
         "지역이 있습니다(화성시 외 1곳). 지역이나 용도를 좁혀 다시 검색하세요."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reply r = Reply::success({}, c.total);
        // The results stay empty on purpose: the number of rows shown reaches result_text as an
        // argument.
        r.missed = c.missed;
        r.unsearched = c.unsearched;
        // Keeps the flag in step with the two lists, as a reply is complete only when nothing was
        // missed and no district was left out.
        r.complete = c.missed.empty() && c.unsearched.isEmpty();
        EXPECT_EQ(result_text(r, c.shown), QString::fromUtf8(c.text));
    }
}

// The window's first limit: the start, and one search's budget per district chosen.
TEST(SearchJobRequest, TheFirstLimitGrowsWithTheDistrictsChosen) {
    // The period is set because it adds its own wait to the estimate; without dates the sums below
    // would come out lower.
    ConditionRequest r;
    r.sido = QStringLiteral("경기도");
    r.date_start = QStringLiteral("2025.03.10");
    r.date_end = QStringLiteral("2025.03.24");
    // One search of the province: 3 s form, 0.4 s period, 1.3 s province, 4 s allowance.
    EXPECT_DOUBLE_EQ(initial_time_limit_s(r), 30 + 8.7);
    // 44 districts, 0.4 s more each.
    QStringList districts;
    // The names are made up, as the estimate depends on how many districts there are.
    for (int i = 0; i < 44; ++i) districts << QStringLiteral("구%1").arg(i);
    r.sigungu = districts;
    // With the extra 0.4 s a district costs 8.7 + 0.4 = 9.1 s, so 44 of them take 400.4 s and the
    // limit becomes 430.4 s. A tolerance is used because the sum may be built up in another order,
    // which can change the last digits of a double.
    EXPECT_NEAR(initial_time_limit_s(r), 30 + 44 * 9.1, 1e-9);
    // While the flag is off the key is not expected to carry a value: indexing this temporary
    // object gives null for a key that is absent.
    EXPECT_EQ(to_json(Request(r))["time_limit_grows"], Json());
    r.time_limit_grows = true;
    // The same 430.4 s as worked out above, now sent as an explicit limit together with the flag
    // that lets it grow.
    r.time_limit_s = 430.4;
    const Json in = to_json(Request(r));
    EXPECT_EQ(in["time_limit_grows"], true);
    const RequestReading back = request_from_json(in);
    ASSERT_TRUE(back);
    // std::get throws if the reader chose another kind of request, so this checks the kind as well
    // as the members.
    EXPECT_EQ(std::get<ConditionRequest>(*back.request), r);
    EXPECT_EQ(request_from_json(Json{{"sido", "경기도"}, {"time_limit_grows", "yes"}}).error,
              "검색 조건 'time_limit_grows'의 값이 올바르지 않습니다(true 또는 false여야 함).");
}

// A reply that breaks the form the worker writes is a failed job naming the member,
// never rows: texts that are numbers, numbers that are texts, a list that is a map.
TEST(SearchJobReply, AReplyOfAnotherFormIsAFailureNamingTheMember) {
    // A default item supplies the full set of keys in a valid form, so each case below differs
    // from a good reply in one place.
    const Json item = search::to_json(search::AuctionItem{});
    // Puts a good item first and the altered one second. The message then has to say results[1],
    // which shows that the index is really counted, and the good row must not be handed on either.
    const auto with = [&](const char* key, const Json& value) {
        Json i = item;
        i[key] = value;
        return Json{{"ok", true}, {"results", Json::array({item, i})}, {"total", 2}};
    };
    // The member is named by its path from the top of the reply. "(item)" stands in when the entry
    // is no object and so has no member to name. Numbers in quotes are refused, and so is a failed
    // bid count of 1.5, which has to be whole.
    const struct {
        Json out;
        const char* member;
    } cases[] = {
        {with("사건번호", 12345), "results[1].사건번호"},
        {with("소재지", 12345), "results[1].소재지"},
        {with("사건고유번호", Json::array()), "results[1].사건고유번호"},
        {with("감정가", "123000000"), "results[1].감정가"},
        {with("유찰횟수", 1.5), "results[1].유찰횟수"},
        {with("면적", "84.5"), "results[1].면적"},
        {with("최저가율", Json::object()), "results[1].최저가율"},
        {with("비고", 7), "results[1].비고"},
        {Json{{"ok", true}, {"results", Json::array({12345})}}, "results[0].(item)"},
        {Json{{"ok", true}, {"results", Json::object()}}, "results"},
        {Json{{"ok", "true"}, {"results", Json::array()}}, "ok"},
        {Json{{"ok", true}, {"results", Json::array()}, {"total", "2"}}, "total"},
        {Json{{"ok", false}, {"error", 12345}}, "error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out.dump());
        const Reply r = reply_from_json(c.out);
        EXPECT_FALSE(r.ok);
        // The first item was readable, yet no row may come through: half a result could pass for a
        // full one.
        EXPECT_TRUE(r.results.empty());
        EXPECT_EQ(r.error, QStringLiteral("검색 작업의 결과 형식이 올바르지 않습니다 (%1)")
                               .arg(QString::fromUtf8(c.member)));
    }
    // The form as the worker writes it, nulls included, still reads.
    const Reply fine = reply_from_json(with("용도", nullptr));
    EXPECT_TRUE(fine.ok);
    // Both items are kept, the one whose 용도 was set to null included.
    EXPECT_EQ(fine.results.size(), 2u);
    // The remarks cross as a member of the item; an item without the member (an older
    // worker's) reads without remarks.
    const Reply remarks = reply_from_json(with("비고", "유치권 신고 있음"));
    ASSERT_TRUE(remarks.ok);
    // Guards the two index reads that follow.
    ASSERT_EQ(remarks.results.size(), 2u);
    // The first item shows that the remark belongs to its own row and does not spread to its
    // neighbour.
    EXPECT_EQ(remarks.results[0].비고, std::nullopt);
    EXPECT_EQ(remarks.results[1].비고, QStringLiteral("유치권 신고 있음"));
}

// A failure names its kind under "failure"; a reply without it (an older worker's) or
// with a name this program does not know reads as a failure without a kind.
TEST(SearchJobReply, AFailureCarriesItsKindByName) {
    // The kind is written next to the message, not in place of it, so a reader that ignores
    // "failure" still has the text to show.
    EXPECT_EQ(
        to_json(Reply::failure(QStringLiteral("Response body is not JSON: x"),
                               platform::FailureKind::NotJson)),
        (Json{{"ok", false}, {"error", "Response body is not JSON: x"}, {"failure", "not_json"}}));
    // Without a kind the key is left out altogether and not written as null or as a name for
    // "other".
    EXPECT_EQ(to_json(Reply::failure(QStringLiteral("검색기간은 …"))),
              (Json{{"ok", false}, {"error", "검색기간은 …"}}));
    // A kind that cannot be read, whether an unknown name or the number 3, falls back to Other and
    // leaves the message alone. That is milder than for "error" itself, where a number replaces
    // the message with the one about the reply's form.
    const std::pair<Json, platform::FailureKind> cases[] = {
        {Json{{"ok", false}, {"error", "e"}, {"failure", "timeout"}},
         platform::FailureKind::TimedOut},
        {Json{{"ok", false}, {"error", "e"}, {"failure", "browser"}},
         platform::FailureKind::BrowserFailed},
        {Json{{"ok", false}, {"error", "e"}}, platform::FailureKind::Other},
        {Json{{"ok", false}, {"error", "e"}, {"failure", "solar_flare"}},
         platform::FailureKind::Other},
        {Json{{"ok", false}, {"error", "e"}, {"failure", 3}}, platform::FailureKind::Other},
    };
    for (const auto& [out, kind] : cases) {
        // Three things must hold together: the reply is a failure, its message survives and the
        // kind is the expected one.
        const Reply r = reply_from_json(out);
        EXPECT_FALSE(r.ok) << out.dump();
        EXPECT_EQ(r.error, "e") << out.dump();
        EXPECT_EQ(r.failure_kind, kind) << out.dump();
    }
}

namespace {

// A list of cases for one browser: written and read back the same; an entry that is not
// a case with a text number (and a text or null court) makes the whole list unreadable.
TEST(SearchJobRequest, ACaseListReadsBackAndRefusesOddEntries) {
    CaseListRequest list;
    // One case with a court and one without, to cover both forms an entry may take.
    list.cases.push_back({QStringLiteral("2024타경14647"), QStringLiteral("대구지방법원")});
    list.cases.push_back({QStringLiteral("2025타경41547"), std::nullopt});
    const Json written = to_json(Request(list));
    // A missing court is written as an explicit null, so both entries have the same two keys.
    EXPECT_EQ(written,
              Json::parse(R"({"사건목록": [{"사건번호": "2024타경14647", "법원": "대구지방법원"},
                                                   {"사건번호": "2025타경41547", "법원": null}]})"));
    const RequestReading again = request_from_json(written);
    ASSERT_TRUE(again) << again.error.toStdString();
    EXPECT_TRUE(*again.request == Request(list));

    // The message names the list and not the entry at fault, so one expected text serves all the
    // inputs below.
    const QString refusal = QStringLiteral(
        "검색 조건 '사건목록'의 값이 올바르지 않습니다(사건번호와 법원의 목록이어야 함).");
    // In turn: a text instead of a list, an entry that is a number, an entry without a case
    // number, a case number that is a number, and a court that is a number.
    for (const char* input :
         {R"({"사건목록": "2024타경1"})", R"({"사건목록": [3]})",
          R"({"사건목록": [{"법원": "대구지방법원"}]})", R"({"사건목록": [{"사건번호": 7}]})",
          R"({"사건목록": [{"사건번호": "2024타경1", "법원": 5}]})"}) {
        SCOPED_TRACE(input);
        const RequestReading r = request_from_json(Json::parse(input));
        EXPECT_FALSE(r);
        EXPECT_EQ(r.error, refusal);
    }
}

}  // namespace
