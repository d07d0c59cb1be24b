// The pure rules of 국토부실거래가: tables of inputs and the results the rules fix.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "realprice/molit_p.h"
#include "realprice/molit_rules_p.h"
#include "realprice/molit_stats_p.h"

using platform::Json;
using namespace realprice;

// Only an answer of the ministry without deals, or a type it has no data of, is "no
// figures"; every other failure is a lookup that could not be made.
TEST(MolitRules, WhichFailuresAreAnswersWithoutFigures) {
    using K = FailureKind;
    // The loop checks just the kinds listed here, so a new failure kind needs its own row to have
    // its side of the rule fixed.
    const std::pair<K, bool> kinds[] = {
        {K::NoDeals, true},      {K::Unsupported, true}, {K::Unexpected, false},
        {K::NoAddress, false},   {K::NoKey, false},      {K::NotResolved, false},
        {K::Unreachable, false}, {K::KeyRefused, false}, {K::NoComplex, false},
    };
    for (const auto& [kind, answer] : kinds)
        EXPECT_EQ(is_answer_without_figures(kind), answer) << static_cast<int>(kind);
}

// The rows fix the steps taken together: outer white space and trailing commas go, one leading
// label goes, paired quotes go, and percent escapes are decoded. A plus sign must survive, so
// decoding as a web form, which turns plus into a blank, would break the row "Abc+/=".
TEST(MolitRules, PastedKeyCleaning) {
    struct Case {
        const char* in;
        const char* out;
    };
    // The first row needs all the steps at once: the trailing comma, the quoted label with its
    // colon and the quotes around the value are dropped, which leaves Abc123%2B==, and %2B then
    // becomes a plus sign.
    const Case cases[] = {
        {R"("service_key": "Abc123%2B==",)", "Abc123+=="},
        // the portal's two forms of one key: "Encoding" is decoded, "Decoding" stays
        {"Abc%2B%2F%3D", "Abc+/="},
        {"Abc+/=", "Abc+/="},
        {"abc%2b%2f%3d", "abc+/="},
        {"serviceKey=Q1w%2Bx%2Fy%3D%3D", "Q1w+x/y=="},
        {"'Q1w%2Bx%2Fy%3D%3D'", "Q1w+x/y=="},
        {"Ab%zz", "Ab%zz"},  // no escape: kept as it is
        {"Ab%2", "Ab%2"},
        {"serviceKey=Abc123", "Abc123"},
        {"'Abc123'", "Abc123"},
        {R"("service_key": "",)", ""},
        {"Service Key: Abc123", "Abc123"},
        {"SERVICEKEY = Abc123", "Abc123"},
        {"service_key:Abc123", "Abc123"},
        {"  'serviceKey'  :  \"Abc123\"  ", "Abc123"},
        {"  Abc123  ", "Abc123"},
        {"\"Abc123\"", "Abc123"},
        {"\"' Abc123 '\"", "Abc123"},
        {"Abc123,,", "Abc123"},
        {"\"Abc123\",", "Abc123"},
        {"serviceKey=Abc==", "Abc=="},
        {"serviceKey=serviceKey=Abc", "serviceKey=Abc"},  // the label goes once only
        {"service-key: Abc", "service-key: Abc"},         // not a label
        {"service__key=Abc", "service__key=Abc"},
        {"Abc serviceKey=x", "Abc serviceKey=x"},  // only at the start
        {"\"Abc'", "\"Abc'"},                      // quotes that do not pair stay
        {"\"", "\""},
        {"", ""},
        {"\t\n", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(_clean_pasted_key(c.in), c.out) << c.in;
}

// The outcome is decided in order: whether the service was reached, then the HTTP status, then the
// codes in the body. A code of 03 counts as a month that was read and had no deals, while a
// refused key is kept apart from a service that could not be read.
TEST(MolitRules, MonthOutcomes) {
    const auto parsed = [](const char* body) { return _parse_response(body); };
    const char* ok_body =
        "<response><header><resultCode>000</resultCode></header><body><items><item>"
        "<umdNm>역삼동</umdNm></item></items></body></response>";
    // Builds the gateway's own error answer, which has a different root element from a normal
    // answer and carries its code in returnReasonCode instead of resultCode.
    const auto envelope = [](const char* reason) {
        return std::string(
                   "<OpenAPI_ServiceResponse><cmmMsgHeader><errMsg>SERVICE ERROR</errMsg>"
                   "<returnReasonCode>") +
               reason + "</returnReasonCode></cmmMsgHeader></OpenAPI_ServiceResponse>";
    };
    struct Case {
        bool reached;
        int status;
        std::string body;
        MonthOutcome out;
    };
    // With status 200 the body decides: resultCode 000, 03 or none at all is Ok and 00 is not, and
    // the plain text "Unauthorized" is Unreachable. The same text with status 401 is KeyRefused,
    // because there the status decides.
    const Case cases[] = {
        {true, 200, ok_body, MonthOutcome::Ok},
        {true, 200, "<response><body><items/></body></response>", MonthOutcome::Ok},
        {true, 200, "<response><header><resultCode>03</resultCode></header></response>",
         MonthOutcome::Ok},
        {true, 200, "<response><header><resultCode>00</resultCode></header></response>",
         MonthOutcome::Unreachable},
        {true, 200, envelope("30"), MonthOutcome::KeyRefused},
        {true, 200, envelope("20"), MonthOutcome::KeyRefused},
        {true, 200, envelope("22"), MonthOutcome::KeyRefused},
        {true, 200, envelope("31"), MonthOutcome::KeyRefused},
        {true, 200, envelope("32"), MonthOutcome::KeyRefused},
        {true, 200, envelope("03"), MonthOutcome::Ok},
        {true, 200, envelope("04"), MonthOutcome::Unreachable},
        {true, 200, "Unauthorized", MonthOutcome::Unreachable},
        {true, 401, "Unauthorized", MonthOutcome::KeyRefused},
        {true, 403, "Forbidden", MonthOutcome::KeyRefused},
        {true, 429, "API rate limit exceeded", MonthOutcome::KeyRefused},
        {true, 500, ok_body, MonthOutcome::Unreachable},
        {true, 302, "", MonthOutcome::Unreachable},
        {false, 0, "", MonthOutcome::Unreachable},
    };
    for (const Case& c : cases) {
        // A body is parsed just for status 200. For other statuses an empty ApiResponse is passed,
        // so those rows must get their outcome from the status alone, and their body merely helps
        // to identify the row in a failure message.
        const ApiResponse r = c.status == 200 ? parsed(c.body.c_str()) : ApiResponse{};
        EXPECT_EQ(_month_outcome(c.reached, c.status, r), c.out) << c.status << " " << c.body;
    }
    // The gateway code is kept as text, and a normal answer has no value there rather than an
    // empty string, so the two kinds of answer can be told apart.
    EXPECT_EQ(parsed(envelope("30").c_str()).gateway_reason, std::optional<std::string>("30"));
    EXPECT_FALSE(parsed(ok_body).gateway_reason.has_value());
}

// Both texts, 용도 and 세부용도, are searched, and the order of the tests matters when several words
// occur. 오피스텔 must be tested before 아파트: a use of 아파트 with the detail 오피스텔 gives 오피스텔, and so does
// a single text holding both words.
TEST(MolitRules, PropertyTypeChoice) {
    struct Case {
        Json item;
        std::optional<std::string> type;
    };
    // The inner braces build a JSON object from pairs of key and value. The rows with a missing
    // key, an empty text, a null or an unknown use such as 주차장 expect no type at all, not a
    // default one.
    const Case cases[] = {
        {{{"용도", "아파트"}}, "아파트"},
        {{{"용도", "아파트"}, {"세부용도", "오피스텔"}}, "오피스텔"},
        {{{"용도", "오피스텔(주거용) 아파트"}}, "오피스텔"},
        {{{"용도", "다세대주택"}}, "연립다세대"},
        {{{"용도", "연립주택"}}, "연립다세대"},
        {{{"용도", "빌라"}}, "연립다세대"},
        {{{"용도", "단독주택"}}, "단독다가구"},
        {{{"용도", "다가구주택"}}, "단독다가구"},
        {{{"용도", "전"}}, "토지"},
        {{{"용도", "답"}}, "토지"},
        {{{"용도", "대지"}}, "토지"},
        {{{"용도", "임야"}}, "토지"},
        {{{"용도", "잡종지"}}, "토지"},
        {{{"용도", "과수원"}}, "토지"},
        {{{"용도", "목장용지"}}, "토지"},
        {{{"용도", "토지"}, {"세부용도", "전"}}, "토지"},
        {{{"용도", "전,답"}}, "토지"},
        {{{"용도", "공장"}}, "공장창고"},
        {{{"용도", "창고시설"}}, "공장창고"},
        {{{"용도", "위험물저장및처리시설"}}, "공장창고"},
        {{{"용도", "근린생활시설"}}, "일반건물"},
        {{{"용도", "업무시설"}}, "일반건물"},
        {{{"용도", "숙박시설"}}, "일반건물"},
        // 전 is a land word only as a whole word: a power plant stays a building.
        {{{"용도", "발전시설"}}, "일반건물"},
        {{{"용도", "교육연구시설"}}, "일반건물"},
        // the first test that finds a word decides
        {{{"용도", "다세대 공장"}}, "연립다세대"},
        {{{"용도", "단독 토지"}}, "단독다가구"},
        {{{"용도", "공장 근린생활시설"}}, "공장창고"},
        {{{"세부용도", "아파트"}}, "아파트"},
        {{{"용도", "주차장"}}, std::nullopt},
        {{{"용도", ""}}, std::nullopt},
        {Json::object(), std::nullopt},
        {{{"용도", nullptr}}, std::nullopt},
    };
    // A missing key and a value that is not a string both become a null QString. The is_string
    // test has to come before get, which throws when a null is read as a string.
    const auto text = [](const Json& item, const char* key) {
        const auto it = item.find(key);
        return it != item.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                   : QString();
    };
    for (const Case& c : cases) {
        const std::optional<QString> got =
            pick_property_type(text(c.item, "용도"), text(c.item, "세부용도"));
        // The result is turned into an optional std::string so that it has the same type as the
        // expected column; no type stays distinct from an empty type.
        EXPECT_EQ(got ? std::optional<std::string>(got->toStdString()) : std::nullopt, c.type)
            << c.item.dump();
    }
}

// These tables are keyed by the property type text itself, so a type spelled differently in one of
// them would no longer be found. The test ties the list of types to its lookup tables.
TEST(MolitRules, OperationTable) {
    // A wrong size ends the test here, before the fixed positions 0 and 6 are read.
    ASSERT_EQ(PROPERTY_TYPES.size(), 7u);
    EXPECT_STREQ(PROPERTY_TYPES[0], "아파트");
    EXPECT_STREQ(PROPERTY_TYPES[6], "오피스텔");
    // The two lists must have the same entries in the same order, so a type added to one of them
    // alone fails here.
    EXPECT_EQ(PROPERTY_TYPES_WITH_UNSUPPORTED, PROPERTY_TYPES);
    // Each listed type needs both a trade path and an area field. Rents are different: there are
    // four paths for seven types, so code that looks up a rent path must allow for a type without
    // one, such as 토지.
    for (const char* t : PROPERTY_TYPES) {
        EXPECT_TRUE(TRADE_ENDPOINTS.count(t)) << t;
        EXPECT_TRUE(AREA_FIELDS.count(t)) << t;
    }
    EXPECT_EQ(RENT_ENDPOINTS.size(), 4u);
    EXPECT_FALSE(RENT_ENDPOINTS.count("토지"));
    EXPECT_EQ(TRADE_ENDPOINTS.at("공장창고"),
              "/1613000/RTMSDataSvcInduTrade/getRTMSDataSvcInduTrade");
    EXPECT_EQ(RENT_ENDPOINTS.at("오피스텔"), "/1613000/RTMSDataSvcOffiRent/getRTMSDataSvcOffiRent");
    EXPECT_EQ(AREA_FIELDS.at("단독다가구"), "totalFloorAr");
    EXPECT_EQ(AREA_FIELDS.at("토지"), "dealArea");
    EXPECT_EQ(COMPLEX_NAME_FIELDS.at("연립다세대"), "mhouseNm");
    // Not every type has a complex name field, so a lookup with at() for 단독다가구 would throw.
    EXPECT_FALSE(COMPLEX_NAME_FIELDS.count("단독다가구"));
}

// Labels run from the month of the given date backwards, newest first, and the starting month is
// included in the count. Just the year and month may matter: stepping back from the 31st must
// neither repeat a month nor skip a shorter one.
TEST(MolitRules, MonthWalkLabels) {
    using V = std::vector<std::string>;
    EXPECT_EQ(_month_labels(QDate(2026, 3, 14), 3), (V{"202603", "202602", "202601"}));
    // leap year, from the last day of March: February is asked for once, nothing skipped
    EXPECT_EQ(_month_labels(QDate(2024, 3, 31), 3), (V{"202403", "202402", "202401"}));
    EXPECT_EQ(_month_labels(QDate(2024, 2, 29), 2), (V{"202402", "202401"}));
    // across a year end
    EXPECT_EQ(_month_labels(QDate(2026, 1, 5), 3), (V{"202601", "202512", "202511"}));
    EXPECT_EQ(_month_labels(QDate(2025, 12, 31), 1), (V{"202512"}));
    // The 24 labels are five months of 2024, twelve of 2023 and seven of 2022. Index 4 is
    // therefore January 2024, index 5 is December 2023, and the last label is June 2022.
    const V year = _month_labels(QDate(2024, 5, 31), 24);
    ASSERT_EQ(year.size(), 24u);
    EXPECT_EQ(year.front(), "202405");
    EXPECT_EQ(year[4], "202401");
    EXPECT_EQ(year[5], "202312");
    EXPECT_EQ(year.back(), "202206");
    // A count of zero gives an empty list, not the starting month.
    EXPECT_TRUE(_month_labels(QDate(2026, 3, 14), 0).empty());
}

namespace {
// A null text leaves the field unset, which lets the tests tell a record without the element from
// one whose element is empty.
TradeItem with_area(const char* field, const char* text) {
    TradeItem it;
    if (text) it.set(field, text);
    return it;
}
}  // namespace

TEST(MolitRules, SimilarAreaBandEdges) {
    // The edges belong to the band: 51 and 69 lie 15 % on either side of 60 and match, while 50.9
    // and 69.1 do not.
    const auto [lo, hi] = _area_band(60, AREA_TOLERANCE);
    struct Case {
        const char* area;
        bool match;
    };
    // Once a band is given, a record whose area is missing, blank or unreadable does not match.
    // Blanks around a number are accepted.
    const Case cases[] = {{"51", true},    {"69", true},     {"51.0000", true}, {" 60 ", true},
                          {"50.9", false}, {"69.1", false},  {"", false},       {" ", false},
                          {"abc", false},  {nullptr, false}, {"59.9236", true}, {"1,000", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(_matches_area(with_area("excluUseAr", c.area), "excluUseAr", lo, hi), c.match)
            << (c.area ? c.area : "(missing)");
    }
    // no item area: every record matches, even one without an area
    EXPECT_TRUE(
        _matches_area(with_area("excluUseAr", nullptr), "excluUseAr", std::nullopt, std::nullopt));
    // Without a band the area text is not a condition, so a blank one matches just like a missing
    // one.
    EXPECT_TRUE(
        _matches_area(with_area("excluUseAr", " "), "excluUseAr", std::nullopt, std::nullopt));
    // the complex band of ±5 % around 84: 79.8 … 88.2
    const auto [clo, chi] = _area_band(84, COMPLEX_AREA_TOLERANCE);
    EXPECT_DOUBLE_EQ(clo, 84 * (1 - 0.05));
    EXPECT_DOUBLE_EQ(chi, 84 * (1 + 0.05));
    // The text 79.8 has to pass although the lower edge is computed in floating point as 84 times
    // 0.95. The field name "a" shows that the function reads whichever field the caller names.
    EXPECT_TRUE(_matches_area(with_area("a", "79.8"), "a", clo, chi));
    EXPECT_FALSE(_matches_area(with_area("a", "79.7"), "a", clo, chi));
}

TEST(MolitRules, ItemArea) {
    // The query's area is a number: zero, infinity and not-a-number are no area.
    struct Case {
        std::optional<double> area;
        std::optional<double> out;
    };
    // Negative zero compares equal to zero and is dropped with it. A not-a-number area has to be
    // removed because every ordered comparison with it is false, so no record could ever lie in a
    // band built from it.
    const Case cases[] = {{84.9, 84.9},
                          {59, 59.0},
                          {0.0, std::nullopt},
                          {-0.0, std::nullopt},
                          {std::nan(""), std::nullopt},
                          {INFINITY, std::nullopt},
                          {std::nullopt, std::nullopt}};
    for (const Case& c : cases) {
        // The value -1 only labels the row without an area in a failure message.
        EXPECT_EQ(_normalize_item_area(c.area), c.out) << c.area.value_or(-1);
    }
    // The ministry's area texts are read by _parse_area_text.
    EXPECT_EQ(_parse_area_text(" 60 "), 60.0);
    // The whole text must be a number: a unit after the digits makes it unreadable instead of
    // giving 84.9. The text "nan" is refused too, although common number parsers accept it.
    EXPECT_EQ(_parse_area_text("84.9㎡"), std::nullopt);
    EXPECT_EQ(_parse_area_text("nan"), std::nullopt);

    // The match log writes the area as JSON writes the number.
    EXPECT_EQ(_area_log_text(300.0), "300.0");
    EXPECT_EQ(_area_log_text(84.97), "84.97");
    EXPECT_EQ(_area_log_text(0.0), "");
    EXPECT_EQ(_area_log_text(std::nullopt), "");
}

// Amount texts are in units of 10,000 won, so 82,500 becomes 82500 × 10000 = 825000000 won.
TEST(MolitRules, Amounts) {
    struct Case {
        const char* text;
        std::optional<long long> won;
    };
    // Commas are dropped wherever they stand, so "1,2,3" is read as 123 and gives 1230000. A text
    // of "0" is a real amount of zero, while an empty or unreadable text gives no value. The last
    // row has twenty digits, more than a long long holds, and must give no value instead of a
    // wrapped number.
    const Case cases[] = {
        {"82,500", 825000000LL},
        {"  82,500", 825000000LL},
        {"139,000 ", 1390000000LL},
        {"90,000", 900000000LL},
        {"0", 0},
        {"7", 70000},
        {"1,2,3", 1230000},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"abc", std::nullopt},
        {"1.5", std::nullopt},
        {"-100", std::nullopt},
        {"82 500", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(_parse_amount(c.text), c.won) << c.text;
}

TEST(MolitRules, QuartileFilterExamples) {
    // The bounds lie 1.5 times the interquartile range outside the quartiles. Here Q1 is 1.75 and
    // Q3 is 27.25, so the range is 25.5 and its 1.5-fold is 38.25: 1.75 − 38.25 = −36.5 and 27.25
    // + 38.25 = 65.5.
    const auto b = _iqr_bounds(std::vector<double>{1, 2, 3, 100});
    ASSERT_TRUE(b);
    EXPECT_DOUBLE_EQ(b->first, -36.5);
    EXPECT_DOUBLE_EQ(b->second, 65.5);
    // Quantiles interpolate between neighbours at position (n − 1) × q, and the list must already
    // be sorted. For four values 0.25 falls at position 0.75, giving 1 + 0.75 × (2 − 1) = 1.75;
    // 0.75 falls at position 2.25, giving 3 + 0.25 × (100 − 3) = 27.25.
    std::vector<double> s{1, 2, 3, 100};
    EXPECT_DOUBLE_EQ(_quantile_sorted(s, 0.25), 1.75);
    EXPECT_DOUBLE_EQ(_quantile_sorted(s, 0.75), 27.25);

    const std::vector<long long> kept = _filter_outliers({1, 2, 3, 100});
    EXPECT_EQ(kept, (std::vector<long long>{1, 2, 3}));
    const Summary sm = _summarize(kept);
    EXPECT_EQ(sm.count, 3);
    EXPECT_EQ(sm.min, 1);
    EXPECT_EQ(sm.avg, 2);
    EXPECT_EQ(sm.max, 3);

    // IQR 0: nothing is dropped
    EXPECT_FALSE(_iqr_bounds(std::vector<long long>{5, 5, 5, 5, 90}));
    // Both quartiles are 5, so bounds built from them would be 5 and 5 and would throw out 90.
    // With no bounds all five values stay, and the mean is 110 / 5 = 22.
    const Summary flat = _summarize(_filter_outliers({5, 5, 5, 5, 90}));
    EXPECT_EQ(flat.count, 5);
    EXPECT_EQ(flat.avg, 22);
    EXPECT_EQ(flat.max, 90);

    // three values are never filtered
    EXPECT_EQ(_filter_outliers({1, 2, 1000000000}), (std::vector<long long>{1, 2, 1000000000}));
    // the order of the kept values is their order in the list
    EXPECT_EQ(_filter_outliers({100, 3, 1, 2}), (std::vector<long long>{3, 1, 2}));
    // bounds include both ends: 0, 10, 10, 20, x → Q1 10, Q3 20, bounds -5 and 35
    EXPECT_EQ(_filter_outliers({0, 10, 10, 20, 35}).size(), 5u);
    EXPECT_EQ(_filter_outliers({0, 10, 10, 20, 36}), (std::vector<long long>{0, 10, 10, 20}));
}

TEST(MolitRules, MeanRoundsHalfToEven) {
    struct Case {
        std::vector<long long> v;
        long long avg;
    };
    // A mean that ends in exactly one half goes to the even neighbour: 1.5 gives 2, and 2.5 also
    // gives 2. Other means go to the nearest number, so 4 / 3 gives 1 and 5 / 3 gives 2. In the
    // rows near LLONG_MAX a plain long long sum would overflow, and a double could not hold the
    // result exactly.
    const Case cases[] = {
        {{1, 2}, 2},
        {{2, 3}, 2},
        {{1, 2, 3, 4}, 2},
        {{10000, 10001}, 10000},
        {{10001, 10002}, 10002},
        {{1, 1, 2}, 1},
        {{1, 2, 2}, 2},
        {{7}, 7},
        {{825000000, 825000000, 830000000}, 826666667},
        // near the top of the range: exact, no overflow
        {{LLONG_MAX - 1, LLONG_MAX - 2}, LLONG_MAX - 1},
        {{LLONG_MAX - 1, LLONG_MAX - 3}, LLONG_MAX - 2},
        {{LLONG_MAX, LLONG_MAX, LLONG_MAX}, LLONG_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_mean_half_even(c.v), c.avg) << ::testing::PrintToString(c.v);
    EXPECT_DOUBLE_EQ(_round_half_even(84.5), 84);
    EXPECT_DOUBLE_EQ(_round_half_even(85.5), 86);
    EXPECT_DOUBLE_EQ(_round_half_even(84.49), 84);
    EXPECT_DOUBLE_EQ(_round_half_even(84.51), 85);
    // Rounding to one decimal follows the same tie rule on tenths: 84.25 is 842.5 tenths, which
    // goes to 842. 59.96 is 599.6 tenths and carries over to 60.0.
    EXPECT_DOUBLE_EQ(_round1(84.402), 84.4);
    EXPECT_DOUBLE_EQ(_round1(84.25), 84.2);  // an exact tie goes to the even digit
    EXPECT_DOUBLE_EQ(_round1(84.35), 84.3);  // 84.35 is stored a little below
    EXPECT_DOUBLE_EQ(_round1(59.96), 60.0);
}

TEST(MolitRules, TheSizePhraseRoundsTheAreaHalfToEven) {
    // The blank after the closing bracket belongs to the phrase. With no area the whole phrase is
    // empty, blank included, so text placed after it starts without a gap.
    const struct {
        std::optional<double> area;
        const char* phrase;
    } cases[] = {
        {84.5, "(약 84㎡) "},  {85.5, "(약 86㎡) "},  {59.5, "(약 60㎡) "},
        {84.49, "(약 84㎡) "}, {84.51, "(약 85㎡) "}, {std::nullopt, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(_size_phrase(c.area), c.phrase) << c.phrase;
}

TEST(MolitRules, PairFilterRemovesPairWithOneOutlyingPart) {
    // The rents have quartiles 520000 and 600000, so their upper bound is 600000 + 1.5 × 80000 =
    // 720000 and the rent of 5000000 falls outside. Its deposit of 12500000 is well within the
    // deposit bounds, yet it must go as well, or deposits and rents would describe different
    // deals.
    const std::vector<RentPair> pairs = {{10000000, 500000},
                                         {11000000, 550000},
                                         {12000000, 600000},
                                         {13000000, 520000},
                                         {12500000, 5000000}};
    const std::vector<RentPair> kept = _filter_outlier_pairs(pairs);
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(kept.back(), (RentPair{13000000, 520000}));
    for (const RentPair& p : kept)
        EXPECT_NE(p.deposit, 12500000) << "the deposit goes with its rent";
    // an outlying deposit removes the pair as well
    const std::vector<RentPair> d = {{100, 5}, {110, 6}, {120, 5}, {130, 6}, {9000, 5}};
    // The deposits have quartiles 110 and 130, which gives bounds of 80 and 160, so 9000 is out
    // although its rent of 5 is ordinary.
    EXPECT_EQ(_filter_outlier_pairs(d).size(), 4u);
    // fewer than four pairs: unchanged
    const std::vector<RentPair> few = {{1, 1}, {2, 2}, {1000, 1000}};
    EXPECT_EQ(_filter_outlier_pairs(few), few);
}

TEST(MolitRules, BreakdownGroupsOfThreeSquareMetres) {
    struct Case {
        double area;
        long long group;
    };
    // The group is the area divided by 3, rounded half to even, times 3. 82.5 / 3 = 27.5 goes up
    // to 28 and 85.5 / 3 = 28.5 goes down to 28, so group 84 takes both of its edges, and its
    // neighbours 81 and 87 take neither. In the same way 76.5 and 79.5 both fall in group 78.
    const Case cases[] = {{84.98, 84}, {84.16, 84}, {84.87, 84},   {82.5, 84}, {85.5, 84},
                          {86.4, 87},  {59.99, 60}, {59.9236, 60}, {79.5, 78}, {76.5, 78}};
    for (const Case& c : cases) EXPECT_EQ(_area_group(c.area), c.group) << c.area;

    const std::vector<std::pair<double, long long>> trades = {
        {84.98, 900}, {59.99, 500}, {84.16, 880}, {84.87, 910},
        {82.5, 870},  {85.5, 5000}, {86.4, 1000}};
    // Groups come out in ascending order whatever the order of the trades. The size is asserted
    // first because the checks below index the result.
    const std::vector<BreakdownGroup> g = _group_by_area(trades);
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g[0].group, 60);
    // The shown area is the mean of the raw areas rounded to one decimal, not the group number:
    // 59.99 becomes 60.0 here, and the group 87 below shows 86.4.
    EXPECT_DOUBLE_EQ(g[0].area, 60.0);
    EXPECT_EQ(g[0].prices.count, 1);
    EXPECT_EQ(g[1].group, 84);
    // the mean of all raw areas of the group, outliers included: 422.01 / 5
    EXPECT_DOUBLE_EQ(g[1].area, 84.4);
    // 5000 is an outlier of 870, 880, 900, 910, 5000
    EXPECT_EQ(g[1].prices.count, 4);
    // Prices are filtered within their own group. The quartiles 880 and 910 give bounds of 835 and
    // 955, so 5000 is dropped and the mean is 3560 / 4 = 890. The 1000 of group 87 is not measured
    // against these bounds.
    EXPECT_EQ(g[1].prices.min, 870);
    EXPECT_EQ(g[1].prices.max, 910);
    EXPECT_EQ(g[1].prices.avg, 890);
    EXPECT_EQ(g[2].group, 87);
    EXPECT_DOUBLE_EQ(g[2].area, 86.4);
}

TEST(MolitRules, ComplexNameInCourtAddress) {
    struct Case {
        const char* addr;
        std::optional<std::string> name;
    };
    // The name is read from a bracket that ends the address, apart from trailing white space. The
    // text is split at the first comma, so later commas stay in the name, and both sides must be
    // filled: an empty part before the comma or a blank one after it gives no name. Anything after
    // the bracket, even a second bracket, also gives none.
    const Case cases[] = {
        {"서울특별시 서초구 반포대로 1, 101동 1203호 (반포동, 한빛마을)", "한빛마을"},
        {"서울특별시 서초구 반포대로 1, 101동 1203호 (반포동,한빛마을)", "한빛마을"},
        {"서울특별시 서초구 반포대로 1, 101동 1203호 (반포동,한빛마을)  ", "한빛마을"},
        {"…1203호 (반포동,한빛마을 2단지 )", "한빛마을 2단지"},
        {"…1203호 (반포동, 한빛마을, 2단지)", "한빛마을, 2단지"},
        {"서울특별시 서초구 반포대로 1, 101동 1203호 (반포동)", std::nullopt},
        {"서울특별시 서초구 반포대로 1 (반포동,한빛마을) 2층", std::nullopt},
        {"… (반포동,한빛마을) (반포동)", std::nullopt},
        {"… (반포동, )", std::nullopt},
        {"… (,한빛마을)", std::nullopt},
        // U+3000 and U+00A0 are white space like the blank.
        {"…1203호 (반포동,\u3000한빛마을\u00a0)\u3000", "한빛마을"},
        {"…1203호 (반포동,\u00a0한빛마을)\u00a0\u00a0", "한빛마을"},
        {"… (반포동,\u3000\u00a0)", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(_extract_complex_from_addr(c.addr), c.name) << c.addr;
}

TEST(MolitRules, NameComparison) {
    struct Case {
        const char* a;
        const char* b;
        bool match;
    };
    // White space is removed, then the names match if they are equal or one contains the other. A
    // contained name needs at least two characters, counted as characters and not as UTF-8 bytes:
    // 역 does not match 역삼, but 역 matches itself. Word order and letter case count, and an empty
    // name matches nothing, not even another empty one.
    const Case cases[] = {
        {"래미안 역삼", "래미안역삼", true},
        {"래미안역삼", "래미안역삼", true},
        {"역삼", "래미안역삼", true},
        {"한빛마을아파트", "한빛마을", true},
        {"래미안역삼", "역삼 래미안", false},
        {"역", "역삼", false},
        {"역", "역", true},
        {"", "", false},
        {" ", "a", false},
        {"래미안", "자이", false},
        {"SK 뷰", "sk뷰", false},
        {"e편한세상 2단지", "e편한세상2단지", true},
    };
    for (const Case& c : cases) {
        // Each pair is checked both ways round, since callers may pass either name first and
        // containment has to work in both directions.
        EXPECT_EQ(_names_match(c.a, c.b), c.match) << c.a << " / " << c.b;
        EXPECT_EQ(_names_match(c.b, c.a), c.match) << c.b << " / " << c.a;
    }
    EXPECT_EQ(_normalize_name(" 래미안 \t역삼\n"), "래미안역삼");
    EXPECT_EQ(_normalize_name(""), "");
    // An empty list of candidates means no match, not a missing condition. In the next check the
    // third entry alone matches; 역삼 래미안 has its words in the other order.
    EXPECT_FALSE(_matches_any_complex("래미안역삼", {}));
    EXPECT_TRUE(_matches_any_complex("래미안역삼", {"자이", "역삼 래미안", "래미안 역삼"}));
    EXPECT_FALSE(_matches_any_complex("래미안역삼", {"자이", "푸르지오"}));
    // Duplicates are found by exact comparison and the first occurrence keeps its place. Nothing
    // is trimmed, so "b " stays beside "b".
    EXPECT_EQ(_unique_nonempty({"a", "", "b", "a", "b ", "b"}),
              (std::vector<std::string>{"a", "b", "b "}));
}

TEST(MolitRules, ResponseEnvelopes) {
    const ApiResponse ok = _parse_response(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><response><header><resultCode>000</resultCode>"
        "<resultMsg>OK</resultMsg></header><body><items><item><umdNm>역삼동</"
        "umdNm><aptNm>래미안&amp;자이</aptNm>"
        "<dealAmount>  82,500</dealAmount><cdealType> "
        "</cdealType></item><item><umdNm>도곡동</umdNm>"
        "<cdealType>O</cdealType><cdealDay>26.10.07</cdealDay></item></items><numOfRows>10</"
        "numOfRows>"
        "<pageNo>1</pageNo><totalCount>2</totalCount></body></response>");
    // The later checks index the items, so the test stops at the asserts if the answer was not
    // read.
    ASSERT_TRUE(ok.well_formed);
    EXPECT_EQ(ok.result_code, "000");
    EXPECT_EQ(_answer_outcome(ok), MonthOutcome::Ok);
    ASSERT_EQ(ok.items.size(), 2u);
    // XML entities are decoded, but leading blanks in a value are kept, as the amount shows; the
    // parsers of the single fields have to cope with them.
    EXPECT_EQ(ok.items[0].text("aptNm"), "래미안&자이");
    EXPECT_EQ(ok.items[0].text("dealAmount"), "  82,500");
    // An element the record does not have gives a null pointer, which is different from an element
    // with blank text.
    EXPECT_EQ(ok.items[0].find("excluUseAr"), nullptr);
    // The mark for a cancelled deal is present in both records, so its presence alone must not
    // count: a blank one is a valid deal, and "O" is a cancelled one.
    EXPECT_FALSE(_is_cancelled_deal(ok.items[0]));
    EXPECT_TRUE(_is_cancelled_deal(ok.items[1]));

    // The gateway's error envelope has no resultCode and no records; its reason code says
    // what happened (30: the key is not registered), so it is a refused key, never a month
    // without trades (the walk's rule, which every reader now follows).
    const ApiResponse gw = _parse_response(
        "<OpenAPI_ServiceResponse><cmmMsgHeader><errMsg>SERVICE ERROR</errMsg><returnAuthMsg>"
        "SERVICE_KEY_IS_NOT_REGISTERED_ERROR</returnAuthMsg><returnReasonCode>30</returnReasonCode>"
        "</cmmMsgHeader></OpenAPI_ServiceResponse>");
    EXPECT_TRUE(gw.well_formed);
    EXPECT_FALSE(gw.result_code);
    EXPECT_EQ(gw.gateway_reason, "30");
    EXPECT_EQ(_answer_outcome(gw), MonthOutcome::KeyRefused);
    EXPECT_TRUE(gw.items.empty());

    const ApiResponse old = _parse_response(
        "<response><header><resultCode>00</resultCode><resultMsg>NORMAL "
        "SERVICE</resultMsg></header><body><items>"
        "<item><umdNm>역삼동</umdNm></item></items></body></response>");
    // The code is compared as text, so 00 is not the same as 000, and the record in the body does
    // not rescue the answer.
    EXPECT_EQ(old.result_code, "00");
    EXPECT_EQ(_answer_outcome(old), MonthOutcome::Unreachable) << "only 000, 03 or no code is read";

    const ApiResponse spaced =
        _parse_response("<response><header><resultCode> 000 </resultCode></header></response>");
    // Blanks around the code must not turn a good answer into a failure.
    EXPECT_EQ(_answer_outcome(spaced), MonthOutcome::Ok);

    // Well-formed, but not an envelope of the service, or nested deeper than any answer.
    std::string deep = "<response>";
    // The response element counts as a level too. With MAX_XML_DEPTH nested elements inside it the
    // text is one level too deep, while the shallow text, with one fewer, reaches the limit
    // exactly and is accepted.
    for (int i = 0; i < MAX_XML_DEPTH; ++i) deep += "<a>";
    for (int i = 0; i < MAX_XML_DEPTH; ++i) deep += "</a>";
    deep += "</response>";
    std::string shallow = "<response>";
    for (int i = 0; i < MAX_XML_DEPTH - 1; ++i) shallow += "<a>";
    for (int i = 0; i < MAX_XML_DEPTH - 1; ++i) shallow += "</a>";
    shallow += "</response>";
    EXPECT_TRUE(_parse_response(shallow).well_formed);
    // The first two bodies are valid XML with the wrong root. The second even holds a record,
    // which must not be taken over without the response element around it.
    for (const std::string& body :
         {std::string("<html><head><title>503 Service Unavailable</title></head><body><h1>Service "
                      "Unavailable</h1></body></html>"),
          std::string("<items><item><umdNm>역삼동</umdNm></item></items>"), deep}) {
        const ApiResponse bad = _parse_response(body);
        EXPECT_FALSE(bad.well_formed) << body.substr(0, 60);
        EXPECT_EQ(_answer_outcome(bad), MonthOutcome::Unreachable) << body.substr(0, 60);
        EXPECT_TRUE(bad.items.empty());
    }

    // These bodies are not complete XML: plain text, nothing at all, an answer cut off in the
    // middle, and tags that do not pair. None may pass as a month without deals, and the cut-off
    // answer must not leave a half-read record behind.
    for (const char* body : {"Unauthorized", "API rate limit exceeded", "",
                             "<response><body><items><item>", "<html><body>502</html>"}) {
        const ApiResponse bad = _parse_response(body);
        EXPECT_FALSE(bad.well_formed) << body;
        EXPECT_EQ(_answer_outcome(bad), MonthOutcome::Unreachable) << body;
        EXPECT_TRUE(bad.items.empty()) << body;
    }
}
