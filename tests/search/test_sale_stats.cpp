// The sale statistics' rules: the periods asked for, the reading of the site's answers,
// the choice of the group with its fallbacks, the price and its texts, the day cache and
// the worker's contract.
#include <gtest/gtest.h>

#include <QDate>

#include "platform/json_file.h"
#include "search/sale_stats.h"
#include "search/sale_stats_job.h"
#include "search/sale_stats_p.h"
#include "tests/support/temporary_program_folder.h"

namespace {

using platform::Json;
using namespace search::stats;

// Fills just the members the choice of a group needs. The usage is fixed to the one the estimate
// test asks for; the totals and the number put up keep their defaults unless a test sets them.
UsageFigures sold(long long n, double rate) {
    UsageFigures f;
    f.usage = QStringLiteral("아파트");
    f.sold = n;
    f.amount_rate = rate;
    return f;
}

// An empty f stands for a group whose answer has no row for the usage, which is different from a
// row with few sales.
GroupFigures group(Level level, const char* name, int months, std::optional<UsageFigures> f) {
    return {level, QString::fromUtf8(name), months, std::move(f)};
}

}  // namespace

// Both ends of a period are included, and today's own month is left out.
TEST(SaleStatsPeriod, EndsWithTheMonthBeforeToday) {
    struct Case {
        QDate today;
        int months;
        Period want;
    };
    // From 10 March 2025 the last month is 202502, and twelve months counted back with both ends
    // give 202403. The January and December cases cross a year's end; on 31 December the running
    // month is still left out, so the period ends with 202411.
    const Case cases[] = {
        {QDate(2025, 3, 10), 12, {"202403", "202502", 12}},
        {QDate(2025, 3, 10), 36, {"202203", "202502", 36}},
        {QDate(2025, 1, 1), 12, {"202401", "202412", 12}},
        {QDate(2024, 12, 31), 12, {"202312", "202411", 12}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(period_of(c.today, c.months), c.want)
            << c.today.toString(Qt::ISODate).toStdString();
}

// The candidates are tried in the order given, and the first with at least ten sales gives the
// rate. The price is the appraisal times that rate, rounded to the nearest 10,000 won: 361,111,111
// at 80.0% is 288,888,888.8 and becomes 288,890,000, while at 81.2% it is about 293,222,222 and
// becomes 293,220,000.
TEST(SaleStatsEstimate, TheNarrowestGroupWithTenSalesAndItsBasis) {
    const long long APPRAISAL = 361111111;
    struct Case {
        const char* what;
        std::vector<GroupFigures> candidates;
        Estimate want;
    };
    // These helpers fix a group's level, name and months, so that a case below shows just its
    // sales and rate. The names and months come back in the estimate as its basis.
    const auto court12 = [](std::optional<UsageFigures> f) {
        return group(Level::Court, "서울중앙지방법원", 12, std::move(f));
    };
    const auto court36 = [](std::optional<UsageFigures> f) {
        return group(Level::Court, "서울중앙지방법원", 36, std::move(f));
    };
    const auto sido12 = [](std::optional<UsageFigures> f) {
        return group(Level::Province, "서울특별시", 12, std::move(f));
    };
    const auto sido36 = [](std::optional<UsageFigures> f) {
        return group(Level::Province, "서울특별시", 36, std::move(f));
    };
    const auto nation12 = [](std::optional<UsageFigures> f) {
        return group(Level::Nation, "전국", 12, std::move(f));
    };
    const auto nation36 = [](std::optional<UsageFigures> f) {
        return group(Level::Nation, "전국", 36, std::move(f));
    };
    // Ten sales pass and nine do not. A group earlier in the list wins over a larger one after it:
    // the court's 36 months with 14 sales are taken before the province's 900. With too few
    // everywhere the price is empty and the rate 0, but the last candidate's name, months and 7
    // sales stay for the text. Without candidates just the usage is filled.
    const Case cases[] = {
        {"the court's recent year",
         {court12(sold(132, 86.4)), court36(sold(400, 80.0)), sido12(sold(900, 84.0))},
         {312000000, "서울중앙지방법원", "아파트", 12, 86.4, 132}},
        {"exactly ten sales are enough",
         {court12(sold(10, 90.0)), court36(sold(30, 80.0))},
         {325000000, "서울중앙지방법원", "아파트", 12, 90.0, 10}},
        {"nine in the recent year: the court's three years",
         {court12(sold(9, 90.0)), court36(sold(14, 80.0)), sido12(sold(900, 84.0))},
         {288890000, "서울중앙지방법원", "아파트", 36, 80.0, 14}},
        {"too few at the court: the province",
         {court12(sold(3, 90.0)), court36(sold(7, 88.0)), sido12(sold(25, 75.5)),
          sido36(sold(80, 70.0))},
         {272640000, "서울특별시", "아파트", 12, 75.5, 25}},
        {"the court sold none of the usage, the province too few: the country",
         {court12(std::nullopt), court36(std::nullopt), sido12(sold(2, 60.0)),
          sido36(sold(9, 60.0)), nation12(sold(500, 81.2))},
         {293220000, "전국", "아파트", 12, 81.2, 500}},
        {"the court unknown: the province's three years",
         {sido12(sold(8, 70.0)), sido36(sold(31, 77.7))},
         {280580000, "서울특별시", "아파트", 36, 77.7, 31}},
        {"too few everywhere: no figure, the broadest group's sales",
         {court12(sold(1, 90.0)), court36(sold(2, 90.0)), sido12(sold(3, 90.0)),
          sido36(sold(4, 90.0)), nation12(sold(5, 90.0)), nation36(sold(7, 90.0))},
         {std::nullopt, "전국", "아파트", 36, 0, 7}},
        {"no figures at all", {}, {std::nullopt, "", "아파트", 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(expected_price(APPRAISAL, QStringLiteral("아파트"), c.candidates), c.want)
            << c.what;
}

// Amounts are split into 억 (100,000,000) and 만 (10,000), and a part that is zero is left out.
// 12,345,670,000 is 123 억 with 45,670,000 left, which is 4,567 만.
TEST(SaleStatsTexts, AmountCellAndDetailLine) {
    EXPECT_EQ(amount_text(312000000), QStringLiteral("3억 1,200만원"));
    EXPECT_EQ(amount_text(85000000), QStringLiteral("8,500만원"));
    EXPECT_EQ(amount_text(1200000000), QStringLiteral("12억원"));
    EXPECT_EQ(amount_text(12345670000), QStringLiteral("123억 4,567만원"));
    const Estimate figure{312000000, "서울중앙지방법원", "아파트", 12, 86.4, 132};
    EXPECT_EQ(cell_text(figure), QStringLiteral("3억 1,200만원"));
    EXPECT_EQ(detail_line(figure),
              QStringLiteral("예상 낙찰가 3억 1,200만원 — 서울중앙지방법원 아파트 최근 12개월 "
                             "매각가율 86.4% (매각 132건)"));
    // An estimate without a price still names its group and months, so the line can tell how many
    // sales were too few. That count gets a thousands separator, 1234 reading as 1,234.
    const Estimate few{std::nullopt, "전국", "다가구주택", 36, 0, 1234};
    EXPECT_EQ(cell_text(few), QStringLiteral("매각사례부족"));
    EXPECT_EQ(detail_line(few),
              QStringLiteral("예상 낙찰가 없음 — 전국 다가구주택 최근 36개월 매각 1,234건으로 매각 "
                             "사례가 부족합니다"));
}

// A row needs a usage name, a readable number of sales and a readable amount rate. The other
// figures may be missing, as the 임야 row shows.
TEST(SaleStatsAnswer, RowsAsNumbersOrTextAndRowsWithoutTheirMembersSkipped) {
    // Of the seven entries three are kept and four skipped: 오피스텔 has no amount rate, 대지 has a word
    // for its number of sales, one row has no usage, and the last entry is a plain string. Numbers
    // given as text may carry commas or a percent sign, so "1,034" reads as 1034 and "74.0%" as
    // 74.0. Zero sales are a valid figure, not a missing one.
    const Json answer = Json::parse(R"({"status": 200, "message": "정상 처리되었습니다.",
      "data": {"dlt_rletDspslStats": [
        {"lclDspslGdsLstUsgNm": "아파트", "auctnNum": 300, "dspslNum": 132,
         "aeeEvlGrsAmt": 100000000000, "dspslGrsAmt": 86400000000, "dspslRate": 44.0,
         "dspslAmtRate": 86.4},
        {"lclDspslGdsLstUsgNm": "다세대주택", "auctnNum": "1,200", "dspslNum": "1,034",
         "aeeEvlGrsAmt": "5,000,000", "dspslGrsAmt": "3,700,000", "dspslRate": "86.2",
         "dspslAmtRate": "74.0%"},
        {"lclDspslGdsLstUsgNm": "오피스텔", "auctnNum": 40, "dspslNum": 12},
        {"lclDspslGdsLstUsgNm": "대지", "dspslNum": "열두", "dspslAmtRate": 70.1},
        {"dspslNum": 5, "dspslAmtRate": 60.0},
        {"lclDspslGdsLstUsgNm": "임야", "dspslNum": 0, "dspslAmtRate": "0.0"},
        "아파트"
      ]}})");
    const StatsAnswer a = read_answer(answer);
    EXPECT_TRUE(a.problem.isEmpty());
    EXPECT_EQ(a.skipped, 4);
    ASSERT_EQ(a.rows.size(), 3U);
    UsageFigures apt = sold(132, 86.4);
    apt.put_up = 300;
    apt.appraisal_total = 100000000000;
    apt.sale_total = 86400000000;
    EXPECT_EQ(a.rows[0], apt);
    UsageFigures villa;
    villa.usage = QStringLiteral("다세대주택");
    villa.sold = 1034;
    villa.amount_rate = 74.0;
    villa.put_up = 1200;
    villa.appraisal_total = 5000000;
    villa.sale_total = 3700000;
    EXPECT_EQ(a.rows[1], villa);
    EXPECT_EQ(a.rows[2].usage, QStringLiteral("임야"));
    EXPECT_EQ(a.rows[2].sold, 0);
    // A skipped row is not found by its usage, so callers get the same null as for a usage the
    // answer never had.
    EXPECT_EQ(a.find(QStringLiteral("오피스텔")), nullptr);
    EXPECT_EQ(a.find(QStringLiteral("다세대주택"))->sold, 1034);
}

// The problem text keeps a refused request apart from a period without sales. Were both read as an
// empty list, an error would look like a group that sold nothing.
TEST(SaleStatsAnswer, AnAnswerOfAnotherFormIsAProblemNotAnEmptyList) {
    // The second answer has the list, yet its status of 500 alone makes it a problem. The others
    // lack the list or are no object at all.
    const char* const answers[] = {
        R"({"status": 200, "message": "", "data": {"ipcheck": true}})",
        R"({"status": 500, "message": "오류", "data": {"dlt_rletDspslStats": []}})",
        R"({"errors": {"errorMessage": "조회기간을 확인하여 주십시오."}})",
        R"([1, 2])",
    };
    for (const char* text : answers) {
        const StatsAnswer a = read_answer(Json::parse(text));
        EXPECT_FALSE(a.problem.isEmpty()) << text;
        EXPECT_TRUE(a.rows.empty()) << text;
    }
    // A status given as text counts like the number, and a missing message does no harm.
    const StatsAnswer empty =
        read_answer(Json::parse(R"({"status": "200", "data": {"dlt_rletDspslStats": []}})"));
    EXPECT_TRUE(empty.problem.isEmpty());
    EXPECT_TRUE(empty.rows.empty());
}

// Three levels with two periods each: court, province, country, and within a level 12 months
// before 36. This is the order in which an estimate prefers its groups.
TEST(SaleStatsRequests, SixInTheOrderPreferredWithTheSitesCodes) {
    const std::vector<StatsRequest> r = requests_for(
        QStringLiteral("서울중앙지방법원"), QStringLiteral("서울특별시"), QDate(2025, 3, 10));
    QStringList keys;
    for (const StatsRequest& s : r) keys << s.key();
    EXPECT_EQ(keys, (QStringList{"법원 서울중앙지방법원 202403-202502",
                                 "법원 서울중앙지방법원 202203-202502",
                                 "시도 서울특별시 202403-202502", "시도 서울특별시 202203-202502",
                                 "전국 전국 202403-202502", "전국 전국 202203-202502"}));
    // The caller passes in the site's code, and the level decides which member takes it: cortOfcCd
    // for a court, adongSdCd for a province. The members not used are sent as empty strings.
    EXPECT_EQ(r[0].body(QStringLiteral("B000210")),
              Json::parse(R"({"dma_search":{"searchType":"01","cortOfcCd":"B000210","adongSdCd":"",
                  "adongSggCd":"","startDate":"202403","endDate":"202502"}})"));
    EXPECT_EQ(r[3].body(QStringLiteral("11")),
              Json::parse(R"({"dma_search":{"searchType":"01","cortOfcCd":"","adongSdCd":"11",
                  "adongSggCd":"","startDate":"202203","endDate":"202502"}})"));
    // Without a court and a province their four requests drop out, leaving the country's two.
    const std::vector<StatsRequest> nameless = requests_for({}, {}, QDate(2025, 3, 10));
    ASSERT_EQ(nameless.size(), 2U);
    EXPECT_EQ(nameless[0].level, Level::Nation);
}

// Gives each test its own temporary program folder, where cache_path() then lies.
class SaleStatsCache : public testsupport::TemporaryProgramFolderTest {};

TEST_F(SaleStatsCache, KeepsTheDaysAnswersOnlyForThatDay) {
    const Json answer = Json::parse(R"({"status":200,"data":{"dlt_rletDspslStats":[]}})");
    {
        // The block ends this cache's life before the file is read again, so what is found below
        // must have come from the file and not from memory.
        DayCache cache(cache_path(), QDate(2025, 3, 10));
        EXPECT_EQ(cache.find(QStringLiteral("전국 전국 202403-202502")), nullptr);
        cache.put(QStringLiteral("전국 전국 202403-202502"), answer);
        cache.save();
    }
    EXPECT_EQ(cache_path(), path("매각통계_캐시.json"));
    const DayCache same_day(cache_path(), QDate(2025, 3, 10));
    ASSERT_NE(same_day.find(QStringLiteral("전국 전국 202403-202502")), nullptr);
    EXPECT_EQ(*same_day.find(QStringLiteral("전국 전국 202403-202502")), answer);
    EXPECT_EQ(same_day.find(QStringLiteral("전국 전국 202203-202502")), nullptr);
    // The same file read with the next day's date gives nothing, although the key and its period
    // are the same.
    const DayCache next_day(cache_path(), QDate(2025, 3, 11));
    EXPECT_EQ(next_day.find(QStringLiteral("전국 전국 202403-202502")), nullptr);
}

// The two readers differ in strictness: a request with members of the wrong type is read with
// defaults, while a reply is refused and the member at fault named.
TEST(SaleStatsJob, RequestAndReplyRoundTripAndABrokenReplyNamesItsMember) {
    using namespace search::stats::worker;
    const Request request{
        {{"서울중앙지방법원", "서울특별시", "아파트", 361111111}, {"", "", "", 0}}};
    EXPECT_EQ(request_from_json(to_json(request)), request);
    // A number for the court and a text for the appraisal become "" and 0, but the item itself
    // stays in the list.
    EXPECT_EQ(request_from_json(Json::parse(R"({"물건":[{"법원":3,"감정가":"1억"}]})")),
              (Request{{{"", "", "", 0}}}));

    // One result of each kind: a price, too few sales, a failed look-up with its error, and an
    // item with no result at all. The position in the list has to survive, so the empty one is
    // written too.
    Reply reply;
    reply.results = {ItemResult{true, {312000000, "서울중앙지방법원", "아파트", 12, 86.4, 132}, {}},
                     ItemResult{true, {std::nullopt, "전국", "아파트", 36, 0, 7}, {}},
                     ItemResult{false, {}, "법원경매정보 매각통계를 읽지 못했습니다"},
                     std::nullopt};
    reply.requests = 6;
    reply.cached = 2;
    reply.skipped_rows = 1;
    EXPECT_EQ(reply_from_json(to_json(reply)), reply);

    struct Case {
        const char* text;
        const char* member;
    };
    // The members inside a result are checked as well: a price given as text is refused under its
    // own name, and a result with ok false must bring its error.
    const Case broken[] = {
        {R"({"done":"yes","results":[],"requests":0,"cached":0,"skipped_rows":0})", "done"},
        {R"({"done":true,"results":[],"requests":0,"cached":0})", "skipped_rows"},
        {R"({"done":true,"results":[{"ok":true,"예상낙찰가":"3억","그룹":"전국","용도":"아파트",
            "기간":12,"매각가율":80.0,"매각":12}],"requests":0,"cached":0,"skipped_rows":0})",
         "예상낙찰가"},
        {R"({"done":true,"results":[{"ok":false}],"requests":0,"cached":0,"skipped_rows":0})",
         "error"},
    };
    for (const Case& c : broken) {
        QString problem;
        EXPECT_FALSE(reply_from_json(Json::parse(c.text), &problem)) << c.text;
        EXPECT_EQ(problem, QString::fromUtf8(c.member)) << c.text;
    }
}
