// Which records a statistic is made of and the figures it shows, in process: small
// tables of records as the ministry writes them (amounts in units of 10,000 won with
// thousands commas, areas as decimal texts), run through the module's choice of records
// and its statistics. Every expected figure is worked out by hand in the comment beside
// it; amounts in the comments are in units of 10,000 won unless they say won.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "realprice/molit_choice_p.h"
#include "realprice/molit_rules_p.h"
#include "realprice/molit_stats_p.h"

using platform::Json;
using namespace realprice;

namespace {

constexpr long long 만 = 10000;  // the ministry's unit of amounts, in won

// One sale: complex name, area text, amount text.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the answer's texts, in the row's order
TradeItem sale(const char* complex, const char* area, const char* amount) {
    TradeItem it;
    it.set("aptNm", complex);
    it.set("excluUseAr", area);
    it.set("dealAmount", amount);
    return it;
}

// One lease: complex name, area text, deposit text and, when given, the monthly rent text.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the answer's texts, in the row's order
TradeItem lease(const char* complex, const char* area, const char* deposit,
                const char* rent = nullptr) {
    TradeItem it;
    it.set("aptNm", complex);
    it.set("excluUseAr", area);
    it.set("deposit", deposit);
    if (rent != nullptr) it.set("monthlyRent", rent);
    return it;
}

// An apartment subject: the type's elements, the item area and the complex candidates.
Subject apartment(std::optional<double> item_area, std::vector<std::string> candidates) {
    Subject s;
    s.area_field = "excluUseAr";
    s.complex_field = "aptNm";
    s.item_area = item_area;
    s.candidates = std::move(candidates);
    return s;
}

SaleLists sort_sales(const Subject& s, const std::vector<TradeItem>& records) {
    SaleLists lists;
    for (const TradeItem& it : records) _sort_sale(s, it, lists);
    return lists;
}

RentLists sort_rents(const Subject& s, const std::vector<TradeItem>& records) {
    RentLists lists;
    for (const TradeItem& it : records) _sort_rent(s, it, lists);
    return lists;
}

// A widened lookup that must not be asked for.
ComplexTrades no_widened_sales(int) {
    ADD_FAILURE() << "the widened lookup was asked for";
    return {};
}
ComplexRentTrades no_widened_rents(int) {
    ADD_FAILURE() << "the widened lookup was asked for";
    return {};
}

Summary figures(const SaleChoice& c) {
    return _summarize(_filter_outliers(c.prices));
}

}  // namespace

// ---- sales --------------------------------------------------------------------------------------

// Item 84 ㎡ in 래미안역삼: the same size is 84 × 0.95 = 79.8 … 84 × 1.05 = 88.2 ㎡, a
// similar size 84 × 0.85 = 71.4 … 84 × 1.15 = 96.6 ㎡.
const std::vector<TradeItem> YEOKSAM = {
    sale("래미안역삼", "84.97", "120,000"),  // same complex, same size
    sale("래미안 역삼", "84.5",
         " 125,000 "),  // the name without blanks is the same; amount with blanks
    sale("래미안역삼", "83.2", "118,000"),  // same size
    sale("래미안역삼", "80.1", "121,000"),  // same size (80.1 ≥ 79.8)
    sale("래미안역삼", "84.9", "300,000"),  // same size, far above the others
    sale("래미안역삼", "76.0", "110,000"),  // similar size only (76.0 < 79.8)
    sale("래미안역삼", "59.9", "80,000"),   // another size (59.9 < 71.4)
    sale("역삼자이", "84.0", "140,000"),    // another complex of the same size
    sale("래미안역삼", "84.0", "12만"),     // not an amount: in no list
};

TEST(MolitFigures, SalesOfTheSameComplexAndSizeWinAndLoseTheirOutlier) {
    const Subject s = apartment(84.0, {"래미안역삼"});
    const SaleLists lists = sort_sales(s, YEOKSAM);
    // every valid amount, in order
    EXPECT_EQ(lists.all,
              (std::vector<long long>{120000 * 만, 125000 * 만, 118000 * 만, 121000 * 만,
                                      300000 * 만, 110000 * 만, 80000 * 만, 140000 * 만}));
    // 71.4 … 96.6 ㎡: all but the 59.9 ㎡ sale
    EXPECT_EQ(lists.similar,
              (std::vector<long long>{120000 * 만, 125000 * 만, 118000 * 만, 121000 * 만,
                                      300000 * 만, 110000 * 만, 140000 * 만}));
    // 래미안역삼 within 79.8 … 88.2 ㎡
    EXPECT_EQ(lists.same_complex, (std::vector<long long>{120000 * 만, 125000 * 만, 118000 * 만,
                                                          121000 * 만, 300000 * 만}));

    const SaleChoice c = _choose_sales(s, lists, 3, no_widened_sales);
    EXPECT_TRUE(c.complex_basis);
    EXPECT_TRUE(c.area_basis);
    EXPECT_FALSE(c.widened);
    EXPECT_FALSE(c.size_missing);
    // sorted 118000 120000 121000 125000 300000; Q1 at position 0.25 × 4 = 1 → 120000, Q3 at
    // position 3 → 125000; IQR 5000; normal range 120000 − 7500 = 112500 … 125000 + 7500 =
    // 132500: 300000 goes. Kept 120000 125000 118000 121000: count 4, min 118000, max 125000,
    // avg (120000 + 125000 + 118000 + 121000) / 4 = 484000 / 4 = 121000.
    EXPECT_EQ(figures(c), (Summary{4, 1'180'000'000, 1'210'000'000, 1'250'000'000}));
}

TEST(MolitFigures, SalesWithoutANamedComplexAreTheDongsOfSimilarSizeOrAll) {
    struct Case {
        const char* what;
        std::optional<double> item_area;
        bool area_basis;
        Summary expected;
    };
    const Case cases[] = {
        // similar 120000 125000 118000 121000 300000 110000 140000; sorted 110000 118000 120000
        // 121000 125000 140000 300000; Q1 at 0.25 × 6 = 1.5 → 118000 + 0.5 × 2000 = 119000, Q3 at
        // 4.5 → 125000 + 0.5 × 15000 = 132500; IQR 13500; range 119000 − 20250 = 98750 … 132500 +
        // 20250 = 152750: 300000 goes. Kept 120000 125000 118000 121000 110000 140000: count 6,
        // min 110000, max 140000, avg 734000 / 6 = 122333.33… → 122333.3333 × 10000 won =
        // 1,223,333,333.33 → 1,223,333,333 won.
        {"item of 84 ㎡", 84.0, true, Summary{6, 1'100'000'000, 1'223'333'333, 1'400'000'000}},
        // no sale within 200 × 0.85 = 170 … 230 ㎡: all eight. sorted 80000 110000 118000 120000
        // 121000 125000 140000 300000; Q1 at 0.25 × 7 = 1.75 → 110000 + 0.75 × 8000 = 116000, Q3 at
        // 5.25 → 125000 + 0.25 × 15000 = 128750; IQR 12750; range 116000 − 19125 = 96875 … 128750 +
        // 19125 = 147875: 80000 and 300000 go. Kept 120000 125000 118000 121000 110000 140000:
        // the same six as above.
        {"item of 200 ㎡", 200.0, false, Summary{6, 1'100'000'000, 1'223'333'333, 1'400'000'000}},
        // no item area: all eight, as for 200 ㎡
        {"no item area", std::nullopt, false,
         Summary{6, 1'100'000'000, 1'223'333'333, 1'400'000'000}},
    };
    for (const Case& k : cases) {
        const Subject s = apartment(k.item_area, {});
        const SaleChoice c = _choose_sales(s, sort_sales(s, YEOKSAM), 3, no_widened_sales);
        EXPECT_FALSE(c.complex_basis) << k.what;
        EXPECT_EQ(c.area_basis, k.area_basis) << k.what;
        EXPECT_FALSE(c.size_missing) << k.what;
        EXPECT_EQ(figures(c), k.expected) << k.what;
    }

    // a complex name that no record carries counts as identified: only its sales count
    const Subject other = apartment(84.0, {"없는단지"});
    const SaleChoice none = _choose_sales(other, sort_sales(other, YEOKSAM), 24, no_widened_sales);
    EXPECT_TRUE(none.size_missing) << "24 months widen to 24: no second lookup";
    EXPECT_TRUE(none.prices.empty());

    // no record at all
    const Subject dong = apartment(84.0, {});
    const SaleChoice empty = _choose_sales(dong, SaleLists{}, 3, no_widened_sales);
    EXPECT_TRUE(empty.prices.empty());
    EXPECT_FALSE(empty.size_missing);
}

TEST(MolitFigures, AnIdentifiedComplexWithoutTheSizeLooksFurtherBack) {
    // Item of 114 ㎡ (same size 108.3 … 119.7 ㎡): the period has none of 래미안역삼.
    const Subject s = apartment(114.0, {"래미안역삼"});
    const SaleLists lists = sort_sales(s, YEOKSAM);
    ASSERT_TRUE(lists.same_complex.empty());

    struct Case {
        int months_back;
        int widened;  // min(24, max(4 × months, 12))
    };
    for (const Case k : {Case{1, 12}, Case{3, 12}, Case{4, 16}, Case{6, 24}, Case{12, 24}}) {
        std::vector<int> asked;
        const SaleChoice c = _choose_sales(s, lists, k.months_back, [&](int months) {
            asked.push_back(months);
            // the complex's sales over the widened period: two of the size, one smaller
            return ComplexTrades{{114.5, 150000 * 만}, {84.9, 120000 * 만}, {113.0, 155000 * 만}};
        });
        EXPECT_EQ(asked, std::vector<int>{k.widened}) << k.months_back;
        EXPECT_TRUE(c.complex_basis);
        EXPECT_TRUE(c.area_basis);
        EXPECT_EQ(c.widened, k.widened);
        // 114.5 and 113.0 lie in 108.3 … 119.7: count 2 (too few to filter), min 150000,
        // max 155000, avg 305000 / 2 = 152500
        EXPECT_EQ(figures(c), (Summary{2, 1'500'000'000, 1'525'000'000, 1'550'000'000}));
    }

    // nothing of the size even then: the size is missing
    const SaleChoice missing = _choose_sales(s, lists, 3, [](int) {
        return ComplexTrades{{84.9, 120000 * 만}};
    });
    EXPECT_TRUE(missing.size_missing);
    EXPECT_FALSE(missing.complex_basis);
    EXPECT_TRUE(missing.prices.empty());
}

// ---- leases -------------------------------------------------------------------------------------

// Item 84 ㎡ in 래미안역삼, as above. A lease without a monthly rent, or with a rent of 0,
// is jeonse.
const std::vector<TradeItem> LEASES = {
    lease("래미안역삼", "84.9", "50,000", "0"),   // jeonse
    lease("래미안역삼", "84.1", "52,000"),        // jeonse (no monthlyRent element)
    lease("래미안역삼", "83.0", "51,000", " "),   // jeonse (a blank rent is no amount)
    lease("래미안역삼", "84.9", "1,000", "100"),  // monthly
    lease("래미안역삼", "84.2", "1,000", "110"),  // monthly
    lease("래미안역삼", "85.0", "2,000", "105"),  // monthly
    lease("래미안역삼", "84.0", "1,500", "95"),   // monthly
    lease("래미안역삼", "84.7", "1,200", "400"),  // monthly, the rent far above the others
    lease("래미안역삼", "59.9", "30,000", "0"),   // jeonse of another size
    lease("역삼자이", "84.0", "60,000"),          // jeonse of another complex, similar size
    lease("래미안역삼", "84.0", "", "50"),        // no deposit: in no list
};

TEST(MolitFigures, JeonseAndMonthlyLeasesAreSplitAndFilteredEach) {
    const Subject s = apartment(84.0, {"래미안역삼"});
    const RentLists lists = sort_rents(s, LEASES);
    EXPECT_EQ(lists.jeonse_complex, (std::vector<long long>{50000 * 만, 52000 * 만, 51000 * 만}));
    EXPECT_EQ(lists.jeonse_area,
              (std::vector<long long>{50000 * 만, 52000 * 만, 51000 * 만, 60000 * 만}));
    EXPECT_EQ(lists.jeonse_all,
              (std::vector<long long>{50000 * 만, 52000 * 만, 51000 * 만, 30000 * 만, 60000 * 만}));
    ASSERT_EQ(lists.monthly_complex.size(), 5u);
    EXPECT_EQ(lists.monthly_complex.back(), (RentPair{1200 * 만, 400 * 만}));

    const RentChoice c = _choose_rents(s, lists, 3, no_widened_rents);
    // jeonse 50000 52000 51000: three, too few to filter; avg 153000 / 3 = 51000
    EXPECT_EQ(_jeonse_figures(c.jeonse),
              (JeonseStats{Summary{3, 500'000'000, 510'000'000, 520'000'000},
                           Basis{true, true, std::nullopt}}));
    // deposits sorted 1000 1000 1200 1500 2000: Q1 1000, Q3 1500, IQR 500, range 250 … 2250,
    // all inside. Rents sorted 95 100 105 110 400: Q1 100, Q3 110, IQR 10, range 85 … 125: the
    // pair (1200, 400) goes. Kept (1000, 100) (1000, 110) (2000, 105) (1500, 95): count 4;
    // deposits min 1000, max 2000, avg 5500 / 4 = 1375; rents min 95, max 110,
    // avg 410 / 4 = 102.5 → 1,025,000 won.
    EXPECT_EQ(_monthly_figures(c.monthly),
              (MonthlyRentStats{Summary{4, 10'000'000, 13'750'000, 20'000'000},
                                Summary{4, 950'000, 1'025'000, 1'100'000},
                                Basis{true, true, std::nullopt}}));
    EXPECT_FALSE(c.jeonse.size_missing);
    EXPECT_FALSE(c.monthly.size_missing);
}

TEST(MolitFigures, LeaseKindsChooseTheirRecordsEachWay) {
    // Only jeonse of the size in the period: the monthly kind asks the widened lookup,
    // once, which has one monthly lease of the size (84.3 ㎡) and one of another (59.0 ㎡).
    const std::vector<TradeItem> jeonse_only = {lease("래미안역삼", "84.9", "50,000", "0")};
    const Subject s = apartment(84.0, {"래미안역삼"});
    int asked = 0;
    const RentChoice c = _choose_rents(s, sort_rents(s, jeonse_only), 3, [&](int months) {
        ++asked;
        EXPECT_EQ(months, 12);
        return ComplexRentTrades{{{84.5, 49000 * 만}},
                                 {{84.3, {3000 * 만, 120 * 만}}, {59.0, {1000 * 만, 80 * 만}}}};
    });
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(c.jeonse.complex_basis);
    EXPECT_FALSE(c.jeonse.widened) << "jeonse of the period is kept";
    EXPECT_EQ(c.jeonse.values, std::vector<long long>{50000 * 만});
    EXPECT_TRUE(c.monthly.complex_basis);
    EXPECT_EQ(c.monthly.widened, 12);
    EXPECT_EQ(c.monthly.values, std::vector<RentPair>{(RentPair{3000 * 만, 120 * 만})});
    // one pair: deposit 3000 → 30,000,000 won, rent 120 → 1,200,000 won
    EXPECT_EQ(_monthly_figures(c.monthly)->rent.avg, 1'200'000);
    EXPECT_EQ(_monthly_figures(c.monthly)->basis.widened_months, 12);

    // nothing of the size in the widened period either: both kinds miss the size
    const RentChoice missing =
        _choose_rents(s, RentLists{}, 3, [](int) { return ComplexRentTrades{}; });
    EXPECT_TRUE(missing.jeonse.size_missing);
    EXPECT_TRUE(missing.monthly.size_missing);
    EXPECT_FALSE(_jeonse_figures(missing.jeonse).has_value());
    EXPECT_FALSE(_monthly_figures(missing.monthly).has_value());

    // No complex (a house): the dong's leases of similar size (84 ㎡: 71.4 … 96.6), or all of a
    // kind when none of it is of similar size.
    Subject house = apartment(84.0, {});
    house.complex_field.reset();
    const std::vector<TradeItem> dong = {
        lease("", "84.9", "50,000"),         // jeonse, similar
        lease("", "120.0", "70,000"),        // jeonse, not similar
        lease("", "150.0", "2,000", "150"),  // monthly, not similar
        lease("", "40.0", "1,000", "60"),    // monthly, not similar
    };
    const RentChoice d = _choose_rents(house, sort_rents(house, dong), 3, no_widened_rents);
    EXPECT_EQ(d.jeonse.values, std::vector<long long>{50000 * 만});
    EXPECT_TRUE(d.jeonse.area_basis);
    EXPECT_FALSE(d.jeonse.complex_basis);
    EXPECT_EQ(d.monthly.values,
              (std::vector<RentPair>{{2000 * 만, 150 * 만}, {1000 * 만, 60 * 만}}));
    EXPECT_FALSE(d.monthly.area_basis) << "no monthly lease of similar size: all of them";
    // two pairs: deposits avg (2000 + 1000) / 2 = 1500, rents avg (150 + 60) / 2 = 105
    EXPECT_EQ(_monthly_figures(d.monthly)->deposit.avg, 15'000'000);
    EXPECT_EQ(_monthly_figures(d.monthly)->rent.avg, 1'050'000);

    // without an item area every lease of a kind counts, 면적기준 false
    house.item_area.reset();
    const RentChoice a = _choose_rents(house, sort_rents(house, dong), 3, no_widened_rents);
    EXPECT_EQ(a.jeonse.values, (std::vector<long long>{50000 * 만, 70000 * 만}));
    EXPECT_FALSE(a.jeonse.area_basis);
    EXPECT_EQ(_jeonse_figures(a.jeonse)->figures.avg, 600'000'000);  // (50000 + 70000) / 2 = 60000
}

// ---- area breakdown -----------------------------------------------------------------------------

TEST(MolitFigures, AreaBreakdownGroupsByThreeSquareMetres) {
    // group = area / 3 rounded half to even, times 3
    const std::vector<std::pair<double, long long>> trades = {
        {59.91, 80000 * 만},   // 19.97 → 20 → 60
        {59.97, 82000 * 만},   // 19.99 → 20 → 60
        {84.95, 120000 * 만},  // 28.32 → 28 → 84
        {84.61, 121000 * 만},  // 28.20 → 84
        {83.9, 119000 * 만},   // 27.97 → 84
        {84.2, 122000 * 만},   // 28.07 → 84
        {85.1, 200000 * 만},   // 28.37 → 84
        {114.8, 150000 * 만},  // 38.27 → 38 → 114
    };
    const std::vector<BreakdownGroup> groups = _group_by_area(trades);
    ASSERT_EQ(groups.size(), 3u);

    EXPECT_EQ(groups[0].group, 60);
    EXPECT_DOUBLE_EQ(groups[0].area, 59.9);  // (59.91 + 59.97) / 2 = 59.94 → 59.9
    // 80000 and 82000: avg 81000
    EXPECT_EQ(groups[0].prices, (Summary{2, 800'000'000, 810'000'000, 820'000'000}));

    EXPECT_EQ(groups[1].group, 84);
    EXPECT_DOUBLE_EQ(groups[1].area, 84.6);  // 422.76 / 5 = 84.552 → 84.6
    // sorted 119000 120000 121000 122000 200000: Q1 120000, Q3 122000, IQR 2000, range
    // 117000 … 125000: 200000 goes. Kept four: min 119000, max 122000,
    // avg (120000 + 121000 + 119000 + 122000) / 4 = 482000 / 4 = 120500
    EXPECT_EQ(groups[1].prices, (Summary{4, 1'190'000'000, 1'205'000'000, 1'220'000'000}));

    EXPECT_EQ(groups[2].group, 114);
    EXPECT_DOUBLE_EQ(groups[2].area, 114.8);
    EXPECT_EQ(groups[2].prices, (Summary{1, 1'500'000'000, 1'500'000'000, 1'500'000'000}));
}

// ---- from the ministry's answer to the figures --------------------------------------------------

TEST(MolitFigures, AnAnswerBodyGivesTheRecordsItsFiguresAreMadeOf) {
    // What one month of the walk reads: the records of the answer, in order.
    const std::string body = R"(<?xml version="1.0" encoding="UTF-8"?>
<response><header><resultCode>000</resultCode><resultMsg>OK</resultMsg></header>
<body><items>
<item><aptNm>래미안역삼</aptNm><dealAmount>    98,500</dealAmount><excluUseAr>59.96</excluUseAr><umdNm>역삼동</umdNm></item>
<item><aptNm>래미안역삼</aptNm><dealAmount>101,000</dealAmount><excluUseAr>59.91</excluUseAr><umdNm>역삼동</umdNm></item>
<item><aptNm>래미안역삼</aptNm><dealAmount>99,999</dealAmount><excluUseAr>60.01</excluUseAr><umdNm>역삼동</umdNm></item>
<item><aptNm>래미안역삼 &amp; 2차</aptNm><dealAmount>97,000</dealAmount><excluUseAr>59.5</excluUseAr><umdNm>역삼동</umdNm></item>
</items><numOfRows>1000</numOfRows><pageNo>1</pageNo><totalCount>4</totalCount></body></response>)";
    const ApiResponse r = _parse_response(body);
    ASSERT_EQ(_answer_outcome(r), MonthOutcome::Ok);
    ASSERT_EQ(r.items.size(), 4u);

    const Subject s = apartment(60.0, {"래미안역삼"});
    SaleLists lists;
    for (const TradeItem& it : r.items) _sort_sale(s, it, lists);
    const SaleChoice c = _choose_sales(s, lists, 3, no_widened_sales);
    ASSERT_TRUE(c.complex_basis);
    // "래미안역삼 & 2차" contains "래미안역삼": four sales, 57 … 63 ㎡. Sorted 97000 98500 99999
    // 101000: Q1 at 0.75 → 97000 + 0.75 × 1500 = 98125, Q3 at 2.25 → 99999 + 0.25 × 1001 =
    // 100249.25; IQR 2124.25; range 94938.6 … 103435.6: all stay. avg (98500 + 101000 + 99999 +
    // 97000) / 4 = 396499 / 4 = 99124.75 → 991,247,500 won.
    EXPECT_EQ(figures(c), (Summary{4, 970'000'000, 991'247'500, 1'010'000'000}));
}

TEST(MolitFigures, MonthlySeriesHoldsTheKeptDealsOldestFirstWithEmptyMonths) {
    // sorted 100 110 120 130 5000: Q1 110, Q3 130, IQR 20, range [80, 160]: 5000 goes
    const std::vector<long long> prices = {100, 5000, 110, 120, 130};
    const std::vector<std::string> months = {"202503", "202501", "202503", "202501", "202501"};
    const std::vector<MonthFigures> s =
        _monthly_series({"202503", "202502", "202501"}, prices, months);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].month, "202501");
    EXPECT_EQ(s[0].count, 2);
    EXPECT_EQ(s[0].avg, 125);
    EXPECT_EQ(s[1].month, "202502");
    EXPECT_EQ(s[1].count, 0);
    EXPECT_EQ(s[2].month, "202503");
    EXPECT_EQ(s[2].count, 2);
    EXPECT_EQ(s[2].avg, 105);
    EXPECT_EQ(_outliers_kept(prices), (std::vector<bool>{true, false, true, true, true}));
    // too few to filter: every deal stays
    EXPECT_EQ(_outliers_kept({1, 1000000}), (std::vector<bool>{true, true}));
}
