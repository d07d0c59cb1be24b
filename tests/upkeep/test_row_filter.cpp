// The filter bar's rules over typed rows: each condition alone, a row without the value,
// and several conditions together.
#include <gtest/gtest.h>

#include "upkeep/row_filter.h"

using upkeep::ResultRow;
using upkeep::RowFilter;
using upkeep::RowPrices;

namespace {

QString u(const char* s) {
    return QString::fromUtf8(s);
}

// 2024타경1234, 서울 마포구, 유찰 2회, 64%, 최저 160,000,000, 지분; prices found with an
// average of 200,000,000 (시세 대비 80.0%).
ResultRow sample() {
    search::AuctionItem item;
    item.사건번호 = u("2024타경1234");
    item.소재지 = u("서울특별시 마포구 합정동 12");
    item.용도 = u("다세대");
    item.감정가 = 250000000;
    item.최저매각가 = 160000000;
    item.최저가율 = 64;
    item.유찰횟수 = 2;
    // The only text in this row that holds 지분, so the tag cases below depend on it; 유치권 is left
    // out on purpose to serve as the tag the row lacks.
    item.비고 = u("일괄매각, 지분매각");
    ResultRow row(item);
    row.set_prices(RowPrices{
        RowPrices::Stage::Found, realprice::Summary{7, 150000000, 200000000, 260000000}, {}});
    return row;
}

// The same item knowing nothing: no case number, count, rate, price, remarks or prices.
ResultRow bare() {
    search::AuctionItem item;
    item.소재지 = u("경기도 양평군");
    return ResultRow(item);
}

}  // namespace

TEST(RowFilter, EachConditionOnARowThatHoldsTheValueAndOnOneThatDoesNot) {
    // Starts from a default filter and sets one field, so a case can fail only through the
    // condition it names. The parameter is auto because every lambda passed in has its own type.
    const auto f = [](auto set) {
        RowFilter filter;
        set(filter);
        return filter;
    };
    struct Case {
        const char* why;
        RowFilter filter;
        bool sample;  // does sample() pass?
        bool bare;    // does bare() pass?
    };
    // Limits come in pairs, one exactly at the row's value and one just past it, which pins them
    // as inclusive: 64 passes "at most 64" and fails "at most 63.9". A row without the value fails
    // a condition that needs it, but passes an excluded tag, since it cannot carry one. Blank text
    // counts as no condition, so even bare() passes.
    const Case cases[] = {
        {"no condition", RowFilter{}, true, true},
        {"address part", f([](RowFilter& r) { r.text = u("마포구"); }), true, false},
        {"address without spaces, case number", f([](RowFilter& r) { r.text = u("마포구합정동"); }),
         true, false},
        {"case number part", f([](RowFilter& r) { r.text = u("타경1234"); }), true, false},
        {"text elsewhere", f([](RowFilter& r) { r.text = u("강남구"); }), false, false},
        {"blank text", f([](RowFilter& r) { r.text = u("  "); }), true, true},
        {"유찰 at least 2", f([](RowFilter& r) { r.min_fail_count = 2; }), true, false},
        {"유찰 at least 3", f([](RowFilter& r) { r.min_fail_count = 3; }), false, false},
        {"rate at most 64", f([](RowFilter& r) { r.max_min_rate = 64; }), true, false},
        {"rate at most 63.9", f([](RowFilter& r) { r.max_min_rate = 63.9; }), false, false},
        {"price from 160,000,000", f([](RowFilter& r) { r.min_price_from = 160000000; }), true,
         false},
        {"price from 160,000,001", f([](RowFilter& r) { r.min_price_from = 160000001; }), false,
         false},
        {"price up to 160,000,000", f([](RowFilter& r) { r.min_price_to = 160000000; }), true,
         false},
        {"price up to 159,999,999", f([](RowFilter& r) { r.min_price_to = 159999999; }), false,
         false},
        {"tag included", f([](RowFilter& r) {
             // One matching tag is enough: the row has 지분 but not 유치권 and still passes.
             r.include_tags = {u("유치권"), u("지분")};
         }),
         true, false},
        {"tag not among", f([](RowFilter& r) { r.include_tags = {u("유치권")}; }), false, false},
        {"tag excluded", f([](RowFilter& r) { r.exclude_tags = {u("지분")}; }), false, true},
        {"other tag excluded", f([](RowFilter& r) { r.exclude_tags = {u("유치권")}; }), true, true},
        {"ratio at most 80", f([](RowFilter& r) { r.max_market_ratio = 80; }), true, false},
        {"ratio at most 79.9", f([](RowFilter& r) { r.max_market_ratio = 79.9; }), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Both rows are built anew for each case, and EXPECT rather than ASSERT lets the remaining
        // cases run after a mismatch.
        EXPECT_EQ(upkeep::row_passes(sample(), c.filter), c.sample);
        EXPECT_EQ(upkeep::row_passes(bare(), c.filter), c.bare);
    }
}

TEST(RowFilter, EveryConditionMustHold) {
    RowFilter filter;
    filter.text = u("합정");
    // The row meets each limit with room to spare: 2 ≥ 1, 64 ≤ 70, 160,000,000 between 100,000,000
    // and 200,000,000, and 80.0 ≤ 85.
    filter.min_fail_count = 1;
    filter.max_min_rate = 70;
    filter.min_price_from = 100000000;
    filter.min_price_to = 200000000;
    filter.include_tags = {u("지분")};
    filter.max_market_ratio = 85;
    EXPECT_TRUE(upkeep::row_passes(sample(), filter));
    // The same tag is now both included and excluded; the exclusion wins, and this one failed
    // condition rejects a row that meets all the others.
    filter.exclude_tags = {u("지분")};
    EXPECT_FALSE(upkeep::row_passes(sample(), filter));
    EXPECT_FALSE(filter.is_empty());
    EXPECT_TRUE(RowFilter{}.is_empty());
}

TEST(RowFilter, TheRateAsTheSiteSendsItAndAsAStoredText) {
    ResultRow row = sample();
    row.item.최저가율 = "64";
    EXPECT_EQ(upkeep::min_rate_of(row), 64.0);
    row.item.최저가율 = "80.5%";
    EXPECT_EQ(upkeep::min_rate_of(row), 80.5);
    // Empty text must give no rate rather than 0, because 0 would pass every "at most" limit.
    row.item.최저가율 = "";
    EXPECT_EQ(upkeep::min_rate_of(row), std::nullopt);
    // A stored row's texts read back into the same values.
    const ResultRow stored = upkeep::row_from_stored_texts(upkeep::stored_texts(sample()));
    EXPECT_EQ(upkeep::min_rate_of(stored), 64.0);
    RowFilter filter;
    // Limits set exactly at sample()'s values, so a count, rate or price lost on the way through
    // the stored texts would make the row fail.
    filter.min_fail_count = 2;
    filter.max_min_rate = 64;
    filter.min_price_to = 160000000;
    EXPECT_TRUE(upkeep::row_passes(stored, filter));
}
