/*
 * Checks how one row of the court site's search answer becomes an auction item and what is then
 * made of that item. A row goes through parse_item, which relies on the small conversion rules for
 * whole numbers, dates and areas tested first; the item then goes on to result_row for the fifteen
 * column texts, to to_json and back for the job files, and to dedup_key for telling repeats apart.
 * The last test looks at the raw answer one step earlier, where _answer_shape_problem names a
 * member of the wrong type. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "platform/json_file.h"
#include "search/auction_item.h"
#include "search/auction_item_p.h"

using platform::Json;
using namespace search;

// Numbers and texts follow different rules. A number loses its fraction toward zero, so 84.9 gives
// 84 and -2.7 gives -2, while the text "84.9" gives nothing: a text must be a whole number with an
// optional sign, and blanks around it are ignored. Separators such as the comma in "1,000" are
// refused rather than skipped, and true is not taken for 1.
TEST(AuctionItem, WholeNumberConversion) {
    struct Case {
        Json in;
        std::optional<long long> out;
    };
    const Case cases[] = {
        {123000000, 123000000},
        {Json(-7), -7},
        {84.9, 84},
        {-2.7, -2},
        {"123000000", 123000000},
        {"  42 ", 42},
        {"+5", 5},
        {"-5", -5},
        {"", std::nullopt},
        {"84.9", std::nullopt},
        {"1,000", std::nullopt},
        {"12a", std::nullopt},
        {"1_000", std::nullopt},
        {nullptr, std::nullopt},
        {true, std::nullopt},
        {Json::array(), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(_to_int(c.in), c.out) << c.in.dump();
}

// A value is rewritten when it is a text of eight digits that form a real date; anything else
// comes back as it was, type included, so null stays null and a number stays a number. Length is
// counted in characters, not bytes, and "20251341" shows that the month and day are checked too,
// since there is no month 13.
TEST(AuctionItem, DateRule) {
    EXPECT_EQ(_fmt_date("20250310"), "2025-03-10");
    EXPECT_EQ(_fmt_date("2025.03.10"), "2025.03.10");
    EXPECT_EQ(_fmt_date(""), "");
    EXPECT_EQ(_fmt_date(nullptr), nullptr);
    EXPECT_EQ(_fmt_date(20250310), 20250310) << "a number is not a text of 8 characters";
    EXPECT_EQ(_fmt_date("2025년3월1"), "2025년3월1") << "eight characters that are no date";
    EXPECT_EQ(_fmt_date("20251341"), "20251341") << "eight digits that are no date";
}

TEST(AuctionItem, AreaRule) {
    struct Case {
        Json row;
        // An area of 0 and no area are different values in the item, although both are shown as
        // "-" in the result row.
        std::optional<double> area;
        const char* cell;
    };
    const Case cases[] = {
        {{{"pjbBuldList", "철근콘크리트조 104.78㎡"}}, 104.78, "104.8㎡"},
        {{{"pjbBuldList", "1층 근린생활시설 59.9236 ㎡\r\n2층 주택 40㎡"}}, 59.9236, "59.9㎡"},
        {{{"pjbBuldList", "철근콘크리트조"}, {"minArea", 84}, {"maxArea", 85}}, 84.5, "84.5㎡"},
        {{{"minArea", 0}, {"maxArea", 59}}, 59, "59.0㎡"},
        {{{"minArea", "84.9"}, {"maxArea", 85}}, 85, "85.0㎡"},
        {{{"minArea", "60"}, {"maxArea", nullptr}}, 60, "60.0㎡"},
        {{{"minArea", 0}, {"maxArea", 0}}, 0, "-"},
        {{{"pjbBuldList", "1.2.3㎡"}, {"minArea", 33}}, 33, "33.0㎡"},
        {Json::object(), std::nullopt, "-"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(_extract_area(c.row), c.area) << c.row.dump();
        const AuctionItem item = parse_item(c.row);
        EXPECT_EQ(item.면적, c.area) << c.row.dump();
        // Column 14 is the last of the fifteen. The cell rounds to one decimal, so 104.78 becomes
        // 104.8㎡, while the item keeps the full value checked above.
        EXPECT_EQ(result_row(item).at(14), QString::fromUtf8(c.cell)) << c.row.dump();
    }
}

TEST(AuctionItem, ItemFromSiteRowWithStringsOrNumbers) {
    // Amounts and counts come both as texts ("123000000", "2") and as numbers (86100000, 70), and
    // the address has blanks at both ends, so one row covers both forms the site uses. The item
    // must come out the same whichever form was sent.
    const Json row = Json::parse(R"({
        "srnSaNo": "2025타경12291", "printSt": "  서울특별시 강남구 역삼동 123 (역삼동,래미안)  ",
        "dspslUsgNm": "아파트", "gamevalAmt": "123000000", "minmaePrice": 86100000,
        "notifyMinmaePriceRate1": 70, "maeGiil": "20250310", "jiwonNm": "서울중앙지방법원",
        "jpDeptNm": "경매3계", "yuchalCnt": "2", "docid": "B000210202501300062911",
        "pjbBuldList": "철근콘크리트조 104.78㎡", "boCd": "B000210"})");
    const AuctionItem item = parse_item(row);
    EXPECT_EQ(item.사건번호, "2025타경12291");
    EXPECT_EQ(item.소재지, "서울특별시 강남구 역삼동 123 (역삼동,래미안)");
    EXPECT_EQ(item.용도, "아파트");
    EXPECT_EQ(item.감정가, 123000000);
    EXPECT_EQ(item.최저매각가, 86100000);
    EXPECT_EQ(item.최저가율, 70);
    EXPECT_EQ(item.매각기일, "2025-03-10");
    EXPECT_EQ(item.법원, "서울중앙지방법원");
    EXPECT_EQ(item.담당계, "경매3계");
    EXPECT_EQ(item.유찰횟수, 2);
    EXPECT_EQ(item.사건고유번호, "B000210202501300062911");
    EXPECT_EQ(item.면적, 104.78);

    // The position of each text matters, since other tests address columns by index: 3 and 4 are
    // the amounts, 5 the rate, 9 the count of failed sales and 14 the area. Columns 10 to 13 hold
    // "-" for this item, and the docid has no column of its own.
    EXPECT_EQ(
        result_row(item),
        (QStringList{"2025타경12291", "서울특별시 강남구 역삼동 123 (역삼동,래미안)", "아파트",
                     "123,000,000", "86,100,000", "70%", "2025-03-10", "서울중앙지방법원",
                     "경매3계", "유찰 2회", "-", "-", "-", "-", "104.8㎡"}));
    const Json map = row_map(result_row(item));
    EXPECT_EQ(map.size(), 15u);
    // The first key being the first column shows that the map keeps the order of the columns
    // rather than sorting its keys.
    EXPECT_EQ(map.begin().key(), "사건번호");
    EXPECT_EQ(map["유찰횟수"], "유찰 2회");
    // The key of a column and its heading can differ: 용도 is headed 물건종류, while 법원 serves as both.
    // Code that looks up a value needs the key, not the heading.
    EXPECT_EQ(column_heading("용도"), "물건종류");
    EXPECT_EQ(column_heading("법원"), "법원");
}

// Zero does not mean the same in each column. For an amount or a rate it counts as missing and
// gives "-", but zero failed sales is a fact and gives 신건, with "-" kept for null. The rate is
// printed as it was sent, so 64.0 keeps its fraction and gives "64.0%". Missing texts in columns
// 0, 1, 2 and 7 stay empty instead of becoming "-".
TEST(AuctionItem, ResultRowTextsForMissingAndZeroValues) {
    struct Case {
        Json row;
        int column;
        const char* text;
    };
    const Case cases[] = {
        {{{"gamevalAmt", ""}}, 3, "-"},
        {{{"gamevalAmt", 0}}, 3, "-"},
        {{{"minmaePrice", "1000"}}, 4, "1,000"},
        {{{"minmaePrice", 999}}, 4, "999"},
        {{{"notifyMinmaePriceRate1", nullptr}}, 5, "-"},
        {{{"notifyMinmaePriceRate1", ""}}, 5, "-"},
        {{{"notifyMinmaePriceRate1", 0}}, 5, "-"},
        {{{"notifyMinmaePriceRate1", "80"}}, 5, "80%"},
        {{{"notifyMinmaePriceRate1", 64.0}}, 5, "64.0%"},
        {{{"yuchalCnt", 0}}, 9, "신건"},
        {{{"yuchalCnt", "0"}}, 9, "신건"},
        {{{"yuchalCnt", nullptr}}, 9, "-"},
        {{{"yuchalCnt", 3}}, 9, "유찰 3회"},
        {Json::object(), 0, ""},
        {Json::object(), 1, ""},
        {Json::object(), 2, ""},
        {Json::object(), 7, ""},
        {Json::object(), 10, "-"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(result_row(parse_item(c.row)).at(c.column), QString::fromUtf8(c.text))
            << c.row.dump() << " column " << c.column;
    }
    EXPECT_EQ(parse_item(Json::object()).소재지, "") << "absent printSt gives empty text";
}

// Items a and b share a case number but not a docid, a and a2 share a docid but nothing else, so
// the docid alone decides when there is one. c has an empty docid and c2 none; both fall back to
// case number and address, and " 가 " matches "가" because the address was trimmed on parsing.
TEST(AuctionItem, DeduplicationKey) {
    const AuctionItem a =
        parse_item({{"srnSaNo", "2025타경1"}, {"printSt", "가"}, {"docid", "D1"}});
    const AuctionItem b =
        parse_item({{"srnSaNo", "2025타경1"}, {"printSt", "나"}, {"docid", "D2"}});
    const AuctionItem a2 =
        parse_item({{"srnSaNo", "2025타경9"}, {"printSt", "다"}, {"docid", "D1"}});
    const AuctionItem c = parse_item({{"srnSaNo", "2025타경1"}, {"printSt", "가"}, {"docid", ""}});
    const AuctionItem c2 = parse_item({{"srnSaNo", "2025타경1"}, {"printSt", " 가 "}});
    const AuctionItem d = parse_item({{"srnSaNo", "2025타경1"}, {"printSt", "나"}});
    EXPECT_NE(dedup_key(a), dedup_key(b)) << "two properties of one case are two items";
    EXPECT_EQ(dedup_key(a), dedup_key(a2)) << "the same docid is one item";
    EXPECT_EQ(dedup_key(c), dedup_key(c2)) << "without docid: case number and address";
    EXPECT_NE(dedup_key(c), dedup_key(d)) << "without docid, another address is another item";
    // Same case number and same address, but one has a docid and the other does not: the two kinds
    // of key must not meet.
    EXPECT_NE(dedup_key(a), dedup_key(c));
    const Json rows = Json::array({Json{{"docid", "D1"}}, Json{{"docid", "D2"}}});
    const std::vector<AuctionItem> items = _parse_items(rows);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].사건고유번호, "D1");
    EXPECT_EQ(items[1].사건고유번호, "D2");
    // Anything that is not a list gives no items rather than an error; telling such an answer from
    // an empty result is the task of _answer_shape_problem.
    EXPECT_TRUE(_parse_items(nullptr).empty());
    EXPECT_TRUE(_parse_items(Json::object()).empty());
}

// Site row → item → out.json text → item. The texts are the item's JSON form as the
// worker writes it (one line): the twelve keys in order, null for absent, whole
// numbers as integers whatever the site sent, the area as a number, 최저가율 as sent.
TEST(AuctionItem, JsonFormRoundTrip) {
    struct Case {
        // The row as JSON text, not as a built value, so that the difference between 84 and 84.0
        // or between null and an absent member is exactly what the parser sees.
        const char* row;
        const char* json;
    };
    const Case cases[] = {
        {R"({"srnSaNo":"2025타경12291","printSt":" 서울특별시 강남구 역삼동 123 ","dspslUsgNm":"아파트",
             "gamevalAmt":"123000000","minmaePrice":86100000,"notifyMinmaePriceRate1":70,"maeGiil":"20250310",
             "jiwonNm":"서울중앙지방법원","jpDeptNm":"경매3계","yuchalCnt":"2","docid":"B0002101",
             "pjbBuldList":"철근콘크리트조 104.78㎡"})",
         R"({"사건번호":"2025타경12291","소재지":"서울특별시 강남구 역삼동 123","용도":"아파트","감정가":123000000,)"
         R"("최저매각가":86100000,"최저가율":70,"매각기일":"2025-03-10","법원":"서울중앙지방법원","담당계":"경매3계",)"
         R"("유찰횟수":2,"사건고유번호":"B0002101","면적":104.78})"},
        // Every field absent: null everywhere but the address, an empty text.
        {R"({})",
         R"({"사건번호":null,"소재지":"","용도":null,"감정가":null,"최저매각가":null,"최저가율":null,)"
         R"("매각기일":null,"법원":null,"담당계":null,"유찰횟수":null,"사건고유번호":null,"면적":null})"},
        // A text 최저가율 stays a text; a fraction amount is cut; an area from whole
        // minArea/maxArea is still a number with a fraction part.
        {R"({"srnSaNo":"2024타경5","printSt":"대전광역시 서구","notifyMinmaePriceRate1":"80","gamevalAmt":84.9,
             "minmaePrice":"","maeGiil":"2025.03.10","yuchalCnt":0,"docid":"","minArea":59,"maxArea":0})",
         R"({"사건번호":"2024타경5","소재지":"대전광역시 서구","용도":null,"감정가":84,"최저매각가":null,)"
         R"("최저가율":"80","매각기일":"2025.03.10","법원":null,"담당계":null,"유찰횟수":0,"사건고유번호":"",)"
         R"("면적":59.0})"},
        // A float 최저가율, an empty usage text and a null date.
        {R"({"printSt":"부산광역시","dspslUsgNm":"","notifyMinmaePriceRate1":64.5,"maeGiil":null,"minArea":84,
             "maxArea":85})",
         R"({"사건번호":null,"소재지":"부산광역시","용도":"","감정가":null,"최저매각가":null,"최저가율":64.5,)"
         R"("매각기일":null,"법원":null,"담당계":null,"유찰횟수":null,"사건고유번호":null,"면적":84.5})"},
        // The row's remarks follow as a thirteenth member, trimmed; blank remarks are none.
        {R"({"srnSaNo":"2024타경7","printSt":"경기도 양평군 1","mulBigo":"  일괄매각, 지분매각 "})",
         R"({"사건번호":"2024타경7","소재지":"경기도 양평군 1","용도":null,"감정가":null,"최저매각가":null,)"
         R"("최저가율":null,"매각기일":null,"법원":null,"담당계":null,"유찰횟수":null,"사건고유번호":null,)"
         R"("면적":null,"비고":"일괄매각, 지분매각"})"},
        {R"({"srnSaNo":"2024타경8","printSt":"경기도 양평군 2","mulBigo":"  "})",
         R"({"사건번호":"2024타경8","소재지":"경기도 양평군 2","용도":null,"감정가":null,"최저매각가":null,)"
         R"("최저가율":null,"매각기일":null,"법원":null,"담당계":null,"유찰횟수":null,"사건고유번호":null,)"
         R"("면적":null})"},
    };
    for (const Case& c : cases) {
        const AuctionItem item = parse_item(Json::parse(c.row));
        const std::string text = platform::dump_json(to_json(item), platform::JsonStyle::Job);
        // Comparing texts, not JSON values, is what fixes the order of the keys and the form of
        // the numbers: as values, 59 and 59.0 would be equal, but the text has to say 59.0.
        EXPECT_EQ(text, c.json);
        const AuctionItem back = auction_item_from_json(platform::parse_json(text));
        // The way back must lose nothing, including the difference between an empty docid ("") and
        // an absent one (null).
        EXPECT_EQ(back, item) << text;
        // The row shown must be the same before and after the trip through the job file, for
        // instance "80%" from a rate that was sent as a text.
        EXPECT_EQ(result_row(back), result_row(item));
    }
}

// The answers the site sends (numbers as numbers or as text, members absent or null)
// pass; members of other types are named, so the search fails instead of reading an
// empty result.
TEST(AuctionItem, SearchAnswersOfAnotherFormAreToldApart) {
    // A row in the mixed form the site really uses. minArea " 84.5 " passes as a number here even
    // though it is a text with blanks and a fraction, and the empty maxArea and the null jiwonNm
    // pass as missing.
    const Json row{{"srnSaNo", "2024타경1"},
                   {"printSt", "경상북도 청도군 아현리 1"},
                   {"gamevalAmt", "123000000"},
                   {"minmaePrice", 86100000},
                   {"yuchalCnt", "1"},
                   {"minArea", " 84.5 "},
                   {"maxArea", ""},
                   {"maeGiil", "20260325"},
                   {"docid", "B000"},
                   {"jiwonNm", nullptr}};
    const auto answer = [](const Json& data) { return Json{{"status", 200}, {"data", data}}; };
    // Missing is accepted and wrong is not: no data, null rows or no page info count as an answer
    // without results, while a map, a word or a list in their place is named. Rows are numbered
    // from 1 in the message, so a bad second element gives "row 2".
    const struct {
        const char* why;
        Json body;
        const char* problem;  // "" for an answer of the site's form
    } cases[] = {
        {"rows and total", answer({{"dlt_srchResult", {row}}, {"dma_pageInfo", {{"totalCnt", 1}}}}),
         ""},
        {"total as text",
         answer({{"dlt_srchResult", {row}}, {"dma_pageInfo", {{"totalCnt", "1"}}}}), ""},
        {"no rows", answer({{"dlt_srchResult", Json::array()}}), ""},
        {"rows null", answer({{"dlt_srchResult", nullptr}}), ""},
        {"no data", Json{{"status", 200}}, ""},
        {"rows a map", answer({{"dlt_srchResult", {{"x", 1}}}}), "dlt_srchResult is not a list"},
        {"rows a text", answer({{"dlt_srchResult", "none"}}), "dlt_srchResult is not a list"},
        {"total a map",
         answer({{"dlt_srchResult", {row}}, {"dma_pageInfo", {{"totalCnt", {{"a", 1}}}}}}),
         "totalCnt is not a number"},
        {"total a word", answer({{"dma_pageInfo", {{"totalCnt", "many"}}}}),
         "totalCnt is not a number"},
        {"page info a list", answer({{"dma_pageInfo", Json::array()}}),
         "dma_pageInfo is not an object"},
        {"data a list", Json{{"data", Json::array()}}, "data is not an object"},
        {"body a list", Json::array(), "the answer is not a JSON object"},
        {"row a number", answer({{"dlt_srchResult", {row, 12345}}}), "row 2 is not an object"},
        {"price a map", answer({{"dlt_srchResult", {Json{{"minmaePrice", {{"v", 1}}}}}}}),
         "row 1: minmaePrice is not a number"},
        {"count a word", answer({{"dlt_srchResult", {Json{{"yuchalCnt", "한 번"}}}}}),
         "row 1: yuchalCnt is not a number"},
        {"case number a list", answer({{"dlt_srchResult", {Json{{"srnSaNo", Json::array()}}}}}),
         "row 1: srnSaNo is not a text"},
        {"address true", answer({{"dlt_srchResult", {Json{{"printSt", true}}}}}),
         "row 1: printSt is not a text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(_answer_shape_problem(c.body), QString::fromUtf8(c.problem));
    }
}
