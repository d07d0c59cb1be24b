// A results-table row and its stored fifteen-text form: a row made from an item, with
// prices and a verdict, goes to its texts and back with its typed values; every stored
// text list, including forms no typed value gives (older versions' texts), comes back
// exactly, but for a check in progress, which reads and is kept as no answer; and a
// feature's new value drops the kept text of its columns.
#include <gtest/gtest.h>

#include "upkeep/result_row.h"
#include "upkeep/watchlist.h"

namespace {

using search::AuctionItem;
using search::Col;
using upkeep::FacilityVerdict;
using upkeep::ResultRow;
using upkeep::RowPrices;

// Has a value behind each of the columns that come from the item; the prices and the verdict are
// set separately. The rate agrees with the prices: 520,000,000 / 650,000,000 = 80 %.
AuctionItem full_item() {
    AuctionItem i;
    i.사건번호 = QStringLiteral("2024타경1001");
    i.소재지 = QStringLiteral("서울특별시 강남구 역삼동 1");
    i.용도 = QStringLiteral("아파트");
    i.감정가 = 650000000;
    i.최저매각가 = 520000000;
    i.최저가율 = 80;
    i.매각기일 = QStringLiteral("2025-03-17");
    i.법원 = QStringLiteral("서울중앙지방법원");
    i.담당계 = QStringLiteral("경매1계");
    i.유찰횟수 = 2;
    i.면적 = 84.9;
    return i;
}

// Turns UTF-8 literals into a list and does not check their number; the tests also use it for the
// three or four texts of a part of a row.
QStringList fifteen(std::initializer_list<const char*> texts) {
    QStringList out;
    for (const char* t : texts) out << QString::fromUtf8(t);
    return out;
}

TEST(ResultRow, ARowFromAnItemGoesToItsTextsAndBackWithItsValues) {
    // The row holds more than its texts can: the leading 9 of the summary and the long form of the
    // verdict appear in none of the fifteen columns. That is why the way back is checked value by
    // value and not against this row.
    ResultRow row(full_item());
    row.set_prices(RowPrices{
        RowPrices::Stage::Found, realprice::Summary{9, 500000000, 612345678, 700000000}, {}});
    row.set_facility(FacilityVerdict{FacilityVerdict::Status::NotAllowed,
                                     QStringLiteral("불가"),
                                     QStringLiteral("불가 (지번 주소 역삼동 1로 조회)"),
                                     {}});
    const QStringList texts = upkeep::stored_texts(row);
    EXPECT_EQ(texts,
              fifteen({"2024타경1001", "서울특별시 강남구 역삼동 1", "아파트", "650,000,000",
                       "520,000,000", "80%", "2025-03-17", "서울중앙지방법원", "경매1계",
                       "유찰 2회", "불가", "500,000,000", "612,345,678", "700,000,000", "84.9㎡"}));
    EXPECT_EQ(upkeep::stored_text(row, Col::TradeAvg), "612,345,678");

    // An empty stored_only means that the typed values alone reproduce each text. The equality
    // with full_item() then shows that they are also the right values, and writing the row once
    // more must give the same fifteen texts.
    const ResultRow back = upkeep::row_from_stored_texts(texts);
    EXPECT_TRUE(back.stored_only.empty());
    AuctionItem expected = full_item();
    EXPECT_EQ(back.item, expected);
    ASSERT_TRUE(back.prices && back.prices->figures);
    EXPECT_EQ(back.prices->stage, RowPrices::Stage::Found);
    EXPECT_EQ(back.prices->figures->min, 500000000);
    EXPECT_EQ(back.prices->figures->avg, 612345678);
    EXPECT_EQ(back.prices->figures->max, 700000000);
    ASSERT_TRUE(back.facility);
    EXPECT_EQ(back.facility->status, FacilityVerdict::Status::NotAllowed);
    EXPECT_EQ(upkeep::stored_texts(back), texts);

    // The watchlist's record of the row is the map form of the same texts, and reads back.
    const platform::Json record = upkeep::record_of(row);
    EXPECT_EQ(record, search::row_map(texts));
    // Compared with `back`, not with `row`, because the record carries the same reduced content as
    // the texts.
    EXPECT_EQ(upkeep::row_of(record), back);
    EXPECT_EQ(upkeep::key_of(row),
              (upkeep::WatchKey{"2024타경1001", "서울특별시 강남구 역삼동 1"}));

    // A bare item: absent values as the table shows them, and back to absent.
    AuctionItem bare;
    // The address is plain text, so "-" comes back as "-". In the number columns the same dash
    // stands for an absent value and must read as absent again, not as zero.
    bare.소재지 = QStringLiteral("-");
    const ResultRow bare_back =
        upkeep::row_from_stored_texts(upkeep::stored_texts(ResultRow(bare)));
    EXPECT_EQ(bare_back, ResultRow(bare));
}

TEST(ResultRow, EveryStoredTextListComesBackExactly) {
    // `kept` lists the columns whose text the typed values could not write again, so the row has
    // to carry the text itself. "3억" is not in the written number form, and "84.96㎡" has more
    // decimals than the 84.9 form. "조회실패" in all three price columns is a failed lookup and needs
    // no kept text, but in one column alone it has no typed form and is kept. A missing verdict is
    // written as "-", so an empty one is kept too.
    const struct {
        const char* what;
        QStringList texts;
        std::vector<Col> kept;  // the columns without a typed value behind their text
    } cases[] = {
        {"a row as a search leaves it",
         fifteen({"2024타경1", "가", "아파트", "300,000,000", "210,000,000", "70%", "2025-03-17",
                  "서울중앙지방법원", "경매1계", "신건", "-", "-", "-", "-", "85.0㎡"}),
         {}},
        {"an older version's prices and texts no value gives",
         fifteen({"2024타경1", "가", "토지", "3억", "0", "0%", "2025-03-17", "법원", "1계",
                  "유찰 x회", "일부 가능", "1.2억", "1.5억", "1.9억", "약간"}),
         {Col::Appraisal, Col::MinPrice, Col::MinRate, Col::FailCount, Col::TradeMin, Col::TradeAvg,
          Col::TradeMax, Col::Area}},
        {"half a price and odd areas",
         fifteen({"2024타경1", "가", "", "-", "-", "7할%", "", "", "", "-", "조회실패",
                  "310,000,000", "-", "-", "0㎡"}),
         {Col::TradeMin, Col::Area}},
        {"a failed price lookup",
         fifteen({"2024타경1", "가", "아파트", "-", "-", "-", "", "", "", "-", "-", "조회실패",
                  "조회실패", "조회실패", "-"}),
         {}},
        {"a failure in one price column only",
         fifteen({"2024타경1", "가", "아파트", "-", "-", "-", "", "", "", "-", "-", "조회실패", "-",
                  "-", "-"}),
         {Col::TradeMin}},
        {"an empty verdict and an area written with more decimals",
         fifteen({"", "", "", "-", "-", "-", "", "", "", "유찰 3회", "", "-", "-", "-", "84.96㎡"}),
         {Col::Facility, Col::Area}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ResultRow row = upkeep::row_from_stored_texts(c.texts);
        // Exactness matters more than understanding here: a text the reader cannot interpret must
        // still be written back unchanged, or saving an old list would alter it.
        EXPECT_EQ(upkeep::stored_texts(row), c.texts);
        std::vector<Col> kept;
        // Collects the columns in the order stored_only gives them, so the expected lists above
        // follow column order.
        for (const auto& [col, text] : row.stored_only) kept.push_back(col);
        EXPECT_EQ(kept, c.kept);
    }

    // Fewer than fifteen texts read the rest as empty, and empty they stay.
    const ResultRow short_row = upkeep::row_from_stored_texts({"2024타경5", "나"});
    EXPECT_EQ(upkeep::stored_texts(short_row),
              fifteen({"2024타경5", "나", "", "", "", "", "", "", "", "", "", "", "", "", ""}));
    EXPECT_EQ(short_row.item.소재지, "나");
    // An empty appraisal is absent, not a price of zero.
    EXPECT_FALSE(short_row.item.감정가.has_value());
}

TEST(ResultRow, TypedValuesOfStoredTexts) {
    // One row with a readable text in nearly each typed column. The separators, the % sign, the 유찰
    // … 회 wording and the ㎡ unit must be gone from the values, and the "-" minimum must be absent.
    const ResultRow row = upkeep::row_from_stored_texts(
        fifteen({"2024타경1", "가", "아파트", "1,500,000,000", "-", "70%", "2025-03-17", "법원",
                 "1계", "유찰 1회", "가능", "확인 중...", "-", "-", "84.9㎡"}));
    EXPECT_EQ(row.item.감정가, 1500000000);
    EXPECT_EQ(row.item.최저매각가, std::nullopt);
    EXPECT_EQ(row.item.최저가율, platform::Json(70));
    EXPECT_EQ(row.item.유찰횟수, 1);
    EXPECT_EQ(row.item.면적, 84.9);
    ASSERT_TRUE(row.facility);
    EXPECT_EQ(row.facility->status, FacilityVerdict::Status::Allowed);
    EXPECT_FALSE(row.prices.has_value()) << "a check in progress is no answer";

    // Three texts give no verdict at all: the dash, the empty text and the one of a running check.
    // 정보없음 is none of the fixed words but is still an answer, so it reads as Answered with its
    // text kept.
    const struct {
        const char* text;
        std::optional<FacilityVerdict::Status> status;
    } verdicts[] = {{"-", std::nullopt},
                    {"", std::nullopt},
                    {"확인 중...", std::nullopt},
                    {"가능", FacilityVerdict::Status::Allowed},
                    {"불가", FacilityVerdict::Status::NotAllowed},
                    {"조회실패", FacilityVerdict::Status::Failed},
                    {"정보없음", FacilityVerdict::Status::Answered}};
    for (const auto& v : verdicts) {
        const auto got = upkeep::facility_from_text(QString::fromUtf8(v.text));
        EXPECT_EQ(got.has_value(), v.status.has_value()) << v.text;
        // EXPECT_EQ does not stop the test, so both optionals are tested before they are
        // dereferenced.
        if (got && v.status) {
            EXPECT_EQ(got->status, *v.status) << v.text;
            EXPECT_EQ(got->text, QString::fromUtf8(v.text));
        }
    }
}

TEST(ResultRow, AStoredCheckInProgressReadsAsNoAnswer) {
    // A running check cannot be resumed from a file, so its text must not come back as if it were
    // still going on. In the first case the progress text has replaced the minimum; the two
    // figures left, 342,500,000 and 371,000,000, are no complete summary and are dropped with it.
    // In the last case only the verdict is in progress, and the three prices stay.
    const struct {
        const char* what;
        QStringList texts;
        QStringList read;  // the facility and the three price texts the row then shows
    } cases[] = {
        {"both checks running, over earlier figures",
         fifteen({"2024타경1", "가", "아파트", "-", "-", "-", "", "", "", "-", "확인 중...",
                  "확인 중...", "342,500,000", "371,000,000", "-"}),
         fifteen({"-", "-", "-", "-"})},
        {"a price check running without earlier figures, a verdict given",
         fifteen({"2024타경1", "가", "아파트", "-", "-", "-", "", "", "", "-", "가능", "확인 중...",
                  "-", "-", "-"}),
         fifteen({"가능", "-", "-", "-"})},
        {"a verdict being looked up beside found prices",
         fifteen({"2024타경1", "가", "아파트", "-", "-", "-", "", "", "", "-", "확인 중...",
                  "1,000", "2,000", "3,000", "-"}),
         fifteen({"-", "1,000", "2,000", "3,000"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ResultRow row = upkeep::row_from_stored_texts(c.texts);
        // Counting from 0, position 10 is the verdict and 11 to 13 are the minimum, average and
        // maximum trade price.
        EXPECT_EQ(upkeep::stored_texts(row).mid(10, 4), c.read);
        // If the progress text were kept as an unreadable one, the row would show it again on each
        // load.
        EXPECT_TRUE(row.stored_only.empty());
    }
}

TEST(ResultRow, ARowIsKeptWithItsLastAnswersNotACheckInProgress) {
    // The counterpart for a row still in memory. While a price check runs, the row can hold the
    // earlier figures beside the Checking stage, so 1,000, 2,000 and 3,000 are stored although the
    // check has not ended. A verdict in progress has no earlier answer with it and is stored as
    // "-".
    const struct {
        const char* what;
        std::optional<RowPrices> prices;
        std::optional<FacilityVerdict> facility;
        QStringList kept;  // the facility and the three price texts stored
    } cases[] = {
        {"checks running over earlier figures",
         RowPrices{RowPrices::Stage::Checking, realprice::Summary{2, 1000, 2000, 3000}, {}},
         FacilityVerdict{FacilityVerdict::Status::Checking, QStringLiteral("확인 중..."), {}, {}},
         fifteen({"-", "1,000", "2,000", "3,000"})},
        {"a first price check running", RowPrices{RowPrices::Stage::Checking, std::nullopt, {}},
         FacilityVerdict{FacilityVerdict::Status::Allowed, QStringLiteral("가능"), {}, {}},
         fifteen({"가능", "-", "-", "-"})},
        {"answers only", RowPrices{RowPrices::Stage::Found, realprice::Summary{1, 5, 6, 7}, {}},
         FacilityVerdict{FacilityVerdict::Status::Failed, QStringLiteral("조회실패"), {}, {}},
         fifteen({"조회실패", "5", "6", "7"})},
        {"never checked", std::nullopt, std::nullopt, fifteen({"-", "-", "-", "-"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResultRow row(full_item());
        row.set_prices(c.prices);
        row.set_facility(c.facility);
        // Both ways of keeping a row are checked against the same expectation: the watchlist's
        // record here, and the texts of the settled row below. If only one of them dropped a
        // running check, the two stored forms would disagree.
        const platform::Json record = upkeep::record_of(row);
        QStringList kept;
        // The keys are the map form's names of text columns 10 to 13, in that order; at() throws
        // if one is missing, so a renamed key fails the test.
        for (const char* key : {"행위가능여부", "최저실거래가", "평균실거래가", "최고실거래가"})
            kept << QString::fromStdString(record.at(key).get<std::string>());
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(upkeep::stored_texts(upkeep::settled(row)).mid(10, 4), c.kept);
    }
}

TEST(ResultRow, ANewValueDropsTheKeptTextsOfItsColumns) {
    // The three prices are in a form the reader cannot turn into numbers, so at first they exist
    // only as kept texts.
    ResultRow row =
        upkeep::row_from_stored_texts(fifteen({"2024타경1", "가", "토지", "-", "-", "-", "", "", "",
                                               "-", "-", "1.2억", "1.5억", "1.9억", "-"}));
    // A check starting: the first column says so, the others stay as they were.
    row.set_prices(RowPrices{});
    // A default RowPrices is a check under way without figures. It replaces the kept text of the
    // first price column, while "1.5억" and "1.9억" remain until there is an answer.
    EXPECT_EQ(upkeep::stored_texts(row).mid(11, 3), fifteen({"확인 중...", "1.5억", "1.9억"}));
    // Figures fill all three columns, so the last kept texts must go; left in place, they would
    // hide the new numbers.
    row.set_prices(RowPrices{RowPrices::Stage::Found, realprice::Summary{1, 1000, 2000, 3000}, {}});
    EXPECT_EQ(upkeep::stored_texts(row).mid(11, 3), fifteen({"1,000", "2,000", "3,000"}));
    EXPECT_TRUE(row.stored_only.empty());
}

// A lookup that failed is no answer without deals: "조회실패" in its three columns, read back
// as a failure (its reason is not stored); a check without deals shows "-" and reads back as
// never checked.
TEST(ResultRow, AFailedLookupIsStoredAsSuchAndNoDealsAsADash) {
    // The same row is used for both outcomes, so the second set_prices also shows that no 조회실패
    // text lingers from the first.
    ResultRow row(full_item());
    row.set_prices(RowPrices{RowPrices::Stage::Failed, std::nullopt,
                             QStringLiteral("국토부 실거래가 서비스에 연결하지 못했습니다.")});
    EXPECT_EQ(upkeep::stored_texts(row).mid(11, 3), fifteen({"조회실패", "조회실패", "조회실패"}));
    const ResultRow back = upkeep::row_from_stored_texts(upkeep::stored_texts(row));
    // Asserted first because the lines below dereference the optional.
    ASSERT_TRUE(back.prices);
    EXPECT_EQ(back.prices->stage, RowPrices::Stage::Failed);
    EXPECT_TRUE(back.prices->reason.isEmpty());
    EXPECT_TRUE(back.stored_only.empty());

    row.set_prices(
        RowPrices{RowPrices::Stage::NoDeals, std::nullopt,
                  QStringLiteral("최근 3개월간 '역삼동' 지역 아파트 매매 내역이 없습니다.")});
    EXPECT_EQ(upkeep::stored_texts(row).mid(11, 3), fifteen({"-", "-", "-"}));
    // The dashes cannot be told from those of a row that was never checked, so the stage and its
    // reason are lost on purpose and no prices are read back.
    EXPECT_FALSE(upkeep::row_from_stored_texts(upkeep::stored_texts(row)).prices.has_value());
}

}  // namespace

// The minimum price over the average trade price, once the check found figures.
TEST(ResultRow, TheMarketRatioIsTheMinimumPriceOverTheAverageTradePrice) {
    // The minimum of 1 and the maximum of twice the average are far from the average, so a ratio
    // taken from the wrong figure would miss the expected value.
    const auto found = [](long long avg) {
        return RowPrices{RowPrices::Stage::Found, realprice::Summary{4, 1, avg, avg * 2}, {}};
    };
    struct Case {
        const char* why;
        std::optional<long long> minimum;
        std::optional<RowPrices> prices;
        std::optional<double> want;
    };
    // 185,000,000 / 200,000,000 gives 92.5, and 100,000,000 / 300,000,000 = 33.33… is rounded to
    // 33.3. A ratio above 100 is not capped. Figures held during a running check do not count,
    // since they may be about to change, and a zero average gives no ratio instead of a division
    // by zero.
    const Case cases[] = {
        {"found", 185000000, found(200000000), 92.5},
        {"rounded to one decimal", 100000000, found(300000000), 33.3},
        {"above the market", 330000000, found(300000000), 110.0},
        {"never checked", 185000000, std::nullopt, std::nullopt},
        {"checking", 185000000,
         RowPrices{RowPrices::Stage::Checking, realprice::Summary{4, 1, 200000000, 3}, {}},
         std::nullopt},
        {"no deals", 185000000, RowPrices{RowPrices::Stage::NoDeals, std::nullopt, "없음"},
         std::nullopt},
        {"failed", 185000000, RowPrices{RowPrices::Stage::Failed, std::nullopt, "실패"},
         std::nullopt},
        {"no minimum price", std::nullopt, found(200000000), std::nullopt},
        {"a zero average", 185000000, found(0), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        search::AuctionItem item;
        item.최저매각가 = c.minimum;
        ResultRow row(item);
        row.set_prices(c.prices);
        // An exact comparison: an unrounded 33.333 would fail, and so would 0 in place of an
        // absent ratio.
        EXPECT_EQ(upkeep::market_ratio(row), c.want);
    }
}

TEST(ResultRow, TheTagsAndRemarksOfARowJoinTheRightsLookup) {
    // The remark holds two terms, but only 지분매각 leads to a tag; 일괄매각 and the use 다세대 add none
    // here.
    search::AuctionItem item;
    item.용도 = QStringLiteral("다세대");
    item.비고 = QStringLiteral("일괄매각, 지분매각");
    ResultRow row(item);
    EXPECT_EQ(upkeep::risk_tags(row), (QStringList{QStringLiteral("지분")}));
    EXPECT_EQ(upkeep::remarks_text(row), QStringLiteral("비고: 일괄매각, 지분매각"));
    // The spaces at both ends must not reach the remarks text, which is expected with the trimmed
    // form after its label.
    row.rights_remarks = QStringLiteral(" 유치권 신고 있음 ");
    // 유치권 comes first although its remark is the second line of the text, so the order of the tags
    // does not follow the order of the sources.
    EXPECT_EQ(upkeep::risk_tags(row),
              (QStringList{QStringLiteral("유치권"), QStringLiteral("지분")}));
    EXPECT_EQ(upkeep::remarks_text(row),
              QStringLiteral("비고: 일괄매각, 지분매각\n권리분석: 유치권 신고 있음"));
    // Without any remark the text is empty, with no bare label left over.
    EXPECT_EQ(upkeep::remarks_text(ResultRow()), QString());
}
