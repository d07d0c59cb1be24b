// 취득세: the housing guess, the standard housing rate, every row of the rate table,
// the 85 ㎡ edge, the rounding of each amount (ties to even) and the number reader.
// Every expected figure is worked out by hand in the comment beside it.
#include <gtest/gtest.h>

#include <optional>

#include "analysis/acquisition_tax.h"
#include "analysis/acquisition_tax_p.h"

namespace {

namespace tax = analysis;

// Amounts in whole won, compared exactly. The total is the sum of the three rounded amounts, not a
// rounding of the exact sum: at 1,250 won of non-housing the exact sum is 50 + 5 + 2.5 = 57.5,
// which would round to 58, while the rounded parts give 50 + 5 + 2 = 57.
struct Expected {
    long long acq;
    long long edu;
    long long rural;
    long long total;
};

// EXPECT rather than ASSERT, so one wrong amount does not hide the others. A failure is reported
// at a line in here, which is why the table-driven tests below put a SCOPED_TRACE around the call
// to name the row.
void expect_amounts(const tax::TaxEstimate& e, const Expected& x) {
    EXPECT_EQ(e.acq_tax, x.acq);
    EXPECT_EQ(e.edu_tax, x.edu);
    EXPECT_EQ(e.rural_tax, x.rural);
    EXPECT_EQ(e.total, x.total);
}

}  // namespace

// A usage text counts as housing through the housing words it contains, but 오피스텔 overrules them:
// "오피스텔(주거용 아파트형)" contains 아파트 and still gives false. An empty text and an absent one both give
// false.
TEST(GuessIsHousing, HousingWordsWithoutTheOfficetelHint) {
    const struct {
        // std::nullopt is a usage that is absent, QString() one that is present but empty; the
        // function has to take both.
        std::optional<QString> usage;
        bool housing;
    } cases[] = {
        {QStringLiteral("아파트"), true},
        {QStringLiteral("연립"), true},
        {QStringLiteral("다세대"), true},
        {QStringLiteral("단독주택"), true},
        {QStringLiteral("다가구주택"), true},
        {QStringLiteral("주택"), true},
        {QStringLiteral("오피스텔"), false},
        {QStringLiteral("오피스텔(주거용 아파트형)"), false},
        {QStringLiteral("근린시설"), false},
        {QStringLiteral("토지"), false},
        {QString(), false},
        {std::nullopt, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tax::guess_is_housing(c.usage), c.housing)
            << c.usage.value_or("<absent>").toStdString();
    }
}

// The rate is a fraction, so 0.01 means 1 %. Up to 600,000,000 won it is flat, zero and negative
// prices included, and from 900,000,000 won it is flat at 3 %. The line between them meets both
// bands without a jump: 600,000,000 × 2 / 300,000,000 − 3 = 1.
TEST(StandardHousingRate, BandsAndTheLineBetweenThem) {
    const struct {
        double price;
        double rate;
    } cases[] = {
        {-5.0, 0.01},
        {0.0, 0.01},
        {600'000'000.0, 0.01},  // the top of the 1 % band
        // 600,000,001 × 2 / 300,000,000 − 3 = 4.00000000667 − 3 = 1.00000000667 %
        {600'000'001.0, 0.0100000000667},
        // 650,000,000 × 2 / 300,000,000 − 3 = 4.3333… − 3 = 1.3333… %
        {650'000'000.0, 0.0133333333333},
        // 750,000,000 × 2 / 300,000,000 − 3 = 5 − 3 = 2 %
        {750'000'000.0, 0.02},
        // 899,999,999 × 2 / 300,000,000 − 3 = 5.99999999333 − 3 = 2.99999999333 %
        {899'999'999.0, 0.0299999999333},
        // 900,000,000 × 2 / 300,000,000 − 3 = 6 − 3 = 3 %
        {900'000'000.0, 0.03},
        {900'000'001.0, 0.03},
        {5'000'000'000.0, 0.03},
    };
    for (const auto& c : cases) {
        // One won moves the rate by 2 / 300,000,000 %, about 6.7e-11 as a fraction. The tolerance
        // of 1e-12 is well below that, so 600,000,001 won cannot pass with the flat 1 %, yet it
        // leaves room for the 13 decimals of the table.
        EXPECT_NEAR(tax::_standard_housing_rate(c.price), c.rate, 1e-12) << c.price;
    }
}

// Every row of the rate table at 500,000,000 won (standard rate 1 %), with the area
// left empty (counts as over 85 ㎡) and at 84 ㎡ (not over).
TEST(CalcAcquisitionTax, EveryRowOfTheHousingRateTable) {
    // The amounts of a rate over 85 ㎡ and at 84 ㎡ (no rural tax).
    struct Amounts {
        Expected over_85;
        Expected at_84;
    };
    // standard 1 %: 500,000,000 × 1 % = 5,000,000; education 10 % of it = 500,000;
    // rural 500,000,000 × 0.2 % = 1,000,000 over 85 ㎡.
    const Amounts standard{{5'000'000, 500'000, 1'000'000, 6'500'000},
                           {5'000'000, 500'000, 0, 5'500'000}};
    // heavy 8 %: 40,000,000; education 0.4 % = 2,000,000; rural 0.6 % = 3,000,000.
    const Amounts heavy_8{{40'000'000, 2'000'000, 3'000'000, 45'000'000},
                          {40'000'000, 2'000'000, 0, 42'000'000}};
    // heavy 12 %: 60,000,000; education 0.4 % = 2,000,000; rural 1.0 % = 5,000,000.
    const Amounts heavy_12{{60'000'000, 2'000'000, 5'000'000, 67'000'000},
                           {60'000'000, 2'000'000, 0, 62'000'000}};
    // The whole basis text is compared, including the rate printed with one decimal. The rows for
    // 0 and 1 house share this text, so a count of 0 is treated as one house.
    const char* const one_house = "1주택(표준세율) — 취득가액 구간별 1.0%";
    const char* const four_houses = "4주택 이상(또는 법인) — 중과세율 12% (지역 무관)";
    const struct {
        int houses;
        bool adjusted;
        double rate;
        const char* basis;
        // Refers to one of the three local constants above, which live until the end of the test
        // and so outlast the rows.
        const Amounts& amounts;
    } rows[] = {
        {1, false, 0.01, one_house, standard},
        {1, true, 0.01, one_house, standard},
        {0, false, 0.01, one_house, standard},
        {2, true, 0.08, "조정대상지역 2주택 — 중과세율 8%", heavy_8},
        // standard as for one house.
        {2, false, 0.01, "비조정대상지역 2주택(표준세율) — 1.0%", standard},
        {3, true, 0.12, "조정대상지역 3주택 — 중과세율 12%", heavy_12},
        // heavy 8 % as for two houses in an adjusted area.
        {3, false, 0.08, "비조정대상지역 3주택 — 중과세율 8%", heavy_8},
        // heavy 12 % whatever the area status, as for three houses in an adjusted area.
        {4, false, 0.12, four_houses, heavy_12},
        {4, true, 0.12, four_houses, heavy_12},
        {5, true, 0.12, four_houses, heavy_12},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.houses << " houses, adjusted " << r.adjusted);
        // The area argument is left out here, which has to charge the rural tax just as an area
        // over 85 ㎡ does.
        const auto over = tax::calc_acquisition_tax(500'000'000, true, r.houses, r.adjusted);
        EXPECT_DOUBLE_EQ(over.acq_rate, r.rate);
        EXPECT_EQ(over.basis, QString::fromUtf8(r.basis));
        expect_amounts(over, r.amounts.over_85);
        // The same purchase at 84 ㎡: the basis text stays the same and the rural tax drops to 0,
        // which lowers the total by that amount.
        const auto small = tax::calc_acquisition_tax(500'000'000, true, r.houses, r.adjusted, 84.0);
        EXPECT_EQ(small.basis, QString::fromUtf8(r.basis));
        expect_amounts(small, r.amounts.at_84);
    }
}

// The education tax of a heavy rate is taken from the price, not from the acquisition tax: 0.4 %
// of 500,000,000 is 2,000,000, whereas 10 % of the 40,000,000 acquisition tax would be 4,000,000.
TEST(CalcAcquisitionTax, TwoHousesInAnAdjustedAreaPayTheReducedRuralTaxOfTheEightPerCentRate) {
    // 500,000,000 × 8 % = 40,000,000; × 0.4 % = 2,000,000; × 0.6 % = 3,000,000.
    const auto e = tax::calc_acquisition_tax(500'000'000, true, 2, true);
    expect_amounts(e, {40'000'000, 2'000'000, 3'000'000, 45'000'000});
}

// For housing of 85 ㎡ or less the rural tax falls away. Here it stays at 200,000 even at 50 ㎡,
// because the area plays no part outside housing.
TEST(CalcAcquisitionTax, NotHousingIsFourPerCentWhateverTheArea) {
    // 100,000,000 × 4 % = 4,000,000; × 0.4 % = 400,000; × 0.2 % = 200,000.
    for (const std::optional<double> area :
         {std::optional<double>{}, std::optional<double>{50.0}, std::optional<double>{85.0},
          std::optional<double>{120.0}}) {
        const auto e = tax::calc_acquisition_tax(100'000'000, false, 1, false, area);
        EXPECT_DOUBLE_EQ(e.acq_rate, 0.04);
        EXPECT_EQ(e.basis, QStringLiteral("주택 외(토지·상가·건물 등) 일반 유상승계취득 세율 4%"));
        expect_amounts(e, {4'000'000, 400'000, 200'000, 4'600'000});
    }
    // The house count and the adjusted area do not matter for non-housing.
    expect_amounts(tax::calc_acquisition_tax(100'000'000, false, 4, true),
                   {4'000'000, 400'000, 200'000, 4'600'000});
}

// The limit itself belongs to the small side: 85.0 ㎡ pays no rural tax, 85.01 ㎡ pays the full
// 1,500,000. A missing area falls on the paying side.
TEST(CalcAcquisitionTax, OneHouseAtSevenHundredFiftyMillionAndTheEightyFiveSquareMetreEdge) {
    // rate 2 %: 750,000,000 × 2 % = 15,000,000; education 10 % = 1,500,000;
    // rural 750,000,000 × 0.2 % = 1,500,000 over 85 ㎡, else 0.
    const struct {
        std::optional<double> area;
        Expected x;
    } cases[] = {
        {100.0, {15'000'000, 1'500'000, 1'500'000, 18'000'000}},
        {85.01, {15'000'000, 1'500'000, 1'500'000, 18'000'000}},
        {std::nullopt, {15'000'000, 1'500'000, 1'500'000, 18'000'000}},
        {85.0, {15'000'000, 1'500'000, 0, 16'500'000}},
        {84.99, {15'000'000, 1'500'000, 0, 16'500'000}},
    };
    for (const auto& c : cases) {
        // The trace prints -1 for the row without an area.
        SCOPED_TRACE(c.area ? c.area.value() : -1.0);
        const auto e = tax::calc_acquisition_tax(750'000'000, true, 1, false, c.area);
        EXPECT_EQ(e.basis, QStringLiteral("1주택(표준세율) — 취득가액 구간별 2.0%"));
        expect_amounts(e, c.x);
    }
    // The heavy rates keep the same edge: 8 % of 500,000,000 at exactly 85 ㎡ has no rural tax.
    expect_amounts(tax::calc_acquisition_tax(500'000'000, true, 3, false, 85.0),
                   {40'000'000, 2'000'000, 0, 42'000'000});
}

TEST(CalcAcquisitionTax, OneHouseAtSixHundredFiftyMillionRoundsEachAmount) {
    // rate 1.3333… %: 650,000,000 × 0.013333… = 8,666,666.67 → 8,666,667;
    // education 10 % of 8,666,667 = 866,666.7 → 866,667; 84 ㎡: no rural tax.
    // total 8,666,667 + 866,667 = 9,533,334.
    const auto e = tax::calc_acquisition_tax(650'000'000, true, 1, false, 84.0);
    // The text shows the rate with one decimal while the amounts use the unrounded one. With the
    // shown 1.3 % the acquisition tax would be 650,000,000 × 0.013 = 8,450,000 instead of
    // 8,666,667.
    EXPECT_EQ(e.basis, QStringLiteral("1주택(표준세율) — 취득가액 구간별 1.3%"));
    expect_amounts(e, {8'666'667, 866'667, 0, 9'533'334});
}

// The order of rounding shows in the total too: 6,013,055 + 601,306 = 6,614,361, one won more than
// with an education tax taken from the unrounded amount.
TEST(CalcAcquisitionTax, TheEducationTaxIsTenPerCentOfTheRoundedAcquisitionTax) {
    // rate (600,261,000 × 2 / 300,000,000 − 3) % = 1.00174 %: 6,013,054.54 → 6,013,055;
    // education 10 % of 6,013,055 = 601,305.5 → 601,306 (the even won). Taken from the
    // unrounded 6,013,054.54 it would be 601,305.45 → 601,305.
    expect_amounts(tax::calc_acquisition_tax(600'261'000, true, 1, false, 84.0),
                   {6'013'055, 601'306, 0, 6'614'361});
}

TEST(CalcAcquisitionTax, BandEdgesOfTheStandardRate) {
    // 600,000,000 × 1 % = 6,000,000, education 600,000, 84 ㎡.
    expect_amounts(tax::calc_acquisition_tax(600'000'000, true, 1, false, 84.0),
                   {6'000'000, 600'000, 0, 6'600'000});
    // 900,000,000 × 3 % = 27,000,000, education 2,700,000.
    expect_amounts(tax::calc_acquisition_tax(900'000'000, true, 1, false, 84.0),
                   {27'000'000, 2'700'000, 0, 29'700'000});
    // 900,000,001 × 3 % = 27,000,000.03 → 27,000,000, education 2,700,000.
    const auto e = tax::calc_acquisition_tax(900'000'001, true, 1, false, 84.0);
    // Above 900,000,000 won the rate has to be 3 % itself. The line continued to 900,000,001 would
    // give 3.00000000667 %, which EXPECT_DOUBLE_EQ tells apart from 0.03.
    EXPECT_DOUBLE_EQ(e.acq_rate, 0.03);
    EXPECT_EQ(e.basis, QStringLiteral("1주택(표준세율) — 취득가액 구간별 3.0%"));
    expect_amounts(e, {27'000'000, 2'700'000, 0, 29'700'000});
}

// Two houses outside adjusted areas follow the price bands like one house. At 750,000,000 won that
// means 2 %, which the rate table above cannot show because its price stays in the 1 % band.
TEST(CalcAcquisitionTax, TwoHousesOutsideAdjustedAreasUseTheStandardRules) {
    // 750,000,000 at 2 %: 15,000,000; education 10 % = 1,500,000; rural 0.2 % = 1,500,000.
    expect_amounts(tax::calc_acquisition_tax(750'000'000, true, 2, false, 100.0),
                   {15'000'000, 1'500'000, 1'500'000, 18'000'000});
    expect_amounts(tax::calc_acquisition_tax(750'000'000, true, 2, false, 84.0),
                   {15'000'000, 1'500'000, 0, 16'500'000});
}

// Rounding halves upwards would give 3 instead of 2 for the education tax of the first case and
// for the rural tax of the third. The cases that end on 3.5 go to 4 under either rule.
TEST(CalcAcquisitionTax, TiesGoToTheEvenWon) {
    const struct {
        double price;
        bool housing;
        Expected x;
    } cases[] = {
        // 2,500 × 1 % = 25; education 25 × 10 % = 2.5 → 2; rural 2,500 × 0.2 % = 5.
        {2'500, true, {25, 2, 5, 32}},
        // 3,500 × 1 % = 35; education 3.5 → 4; rural 7.
        {3'500, true, {35, 4, 7, 46}},
        // 1,250 × 4 % = 50; × 0.4 % = 5; × 0.2 % = 2.5 → 2.
        {1'250, false, {50, 5, 2, 57}},
        // 1,750 × 4 % = 70; × 0.4 % = 7; × 0.2 % = 3.5 → 4.
        {1'750, false, {70, 7, 4, 81}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.price);
        // House count, adjusted area and floor area are left at their defaults. For the housing
        // cases these lead to the standard 1 % rate with the rural tax charged.
        expect_amounts(tax::calc_acquisition_tax(c.price, c.housing), c.x);
    }
}

TEST(CalcAcquisitionTax, ThePriceIsAWholeNumberOfWonAndNotNegative) {
    // 100,000,000.9 is taken as 100,000,000: 4,000,000 + 400,000 + 200,000.
    expect_amounts(tax::calc_acquisition_tax(100'000'000.9, false),
                   {4'000'000, 400'000, 200'000, 4'600'000});
    // A negative price counts as 0, so the amounts are zeros and not negative taxes.
    expect_amounts(tax::calc_acquisition_tax(-100'000'000, false), {0, 0, 0, 0});
    // 3 won (a price typed as 3억): 0.12, 0.012, 0.006 all round to 0.
    expect_amounts(tax::calc_acquisition_tax(3, false), {0, 0, 0, 0});
}

// The reader drops thousands separators and surrounding text and returns the bare number. Units do
// not scale it ("3억" is 3) and a minus sign is lost ("-1,000" is 1000). Text without a digit, or
// with a second decimal point as in "1.2.3", gives no value.
TEST(ParseNumber, DisplayTexts) {
    const struct {
        const char* text;
        // std::nullopt expects that no number is found, which differs from "0", where the value 0
        // is found.
        std::optional<double> value;
    } cases[] = {
        {"123,000,000", 123'000'000.0},
        {"205,000,000원", 205'000'000.0},
        {"84.9㎡", 84.9},
        {"84.6㎡", 84.6},
        {"70%", 70.0},
        {"-1,000", 1'000.0},
        {" 42 ", 42.0},
        {"3억", 3.0},
        {"5.", 5.0},
        {".5", 0.5},
        {"0", 0.0},
        {"-", std::nullopt},
        {"", std::nullopt},
        {"억", std::nullopt},
        {"㎡", std::nullopt},
        {".", std::nullopt},
        {"1.2.3", std::nullopt},
        {"12.5.2024", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = tax::parse_number(QString::fromUtf8(c.text));
        // ASSERT leaves the test when one side has a value and the other does not. Past this line
        // a value in got means that c.value holds one too, so both can be dereferenced.
        ASSERT_EQ(got.has_value(), c.value.has_value());
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.value);
        }
    }
}
