// The tenant judgement and the reading of what the user types, worked out by hand.
#include <gtest/gtest.h>

#include "rights/tenants.h"

namespace {

using rights::analyze_tenants;
using rights::JudgedTenant;
using rights::Tenant;

QDate d(int y, int m, int day) {
    return QDate(y, m, day);
}

// Priority needs a move-in date strictly before the baseline. With the baseline at 2020-03-10, a
// move-in on 2020-03-09 has it and one on 2020-03-10 does not.
TEST(AnalyzeTenants, TheFiveCasesAndTheBaselineDay) {
    const QDate baseline = d(2020, 3, 10);
    struct Case {
        const char* what;
        Tenant tenant;
        // Empty means that no judgement was possible, which differs from false: without a move-in
        // date there is nothing to compare with the baseline.
        std::optional<bool> priority;
        // Empty and 0 must stay apart. 0 says the buyer takes over nothing, or that the deposit
        // itself is 0; empty says the amount cannot be told, either for want of a move-in date or
        // because it depends on the dividend ranking.
        std::optional<long long> amount;
        const char* explanation;
    };
    const std::vector<Case> cases = {
        {"no move-in date",
         {QStringLiteral("김갑"), std::nullopt, d(2020, 1, 2), false, 30000000},
         std::nullopt,
         std::nullopt,
         "전입일자가 입력되지 않았습니다."},
        {"moved in on the baseline day",
         {QStringLiteral("이을"), d(2020, 3, 10), std::nullopt, false, 50000000},
         false,
         0,
         "전입일(2020-03-10)이 말소기준권리일(2020-03-10) 이후라 대항력이 없습니다. 매각으로 "
         "임차권이 소멸되어 매수인이 추가로 인수할 금액이 없습니다."},
        {"moved in after the baseline",
         {QStringLiteral("박병"), d(2021, 7, 1), std::nullopt, true, 10000000},
         false,
         0,
         "전입일(2021-07-01)이 말소기준권리일(2020-03-10) 이후라 대항력이 없습니다. 매각으로 "
         "임차권이 소멸되어 매수인이 추가로 인수할 금액이 없습니다."},
        {"the day before, no dividend demand",
         {QStringLiteral("최정"), d(2020, 3, 9), std::nullopt, false, 50000000},
         true,
         50000000,
         "대항력이 있는데 배당요구를 하지 않아, 보증금 전액을 매수인이 인수해야 합니다."},
        {"priority, no demand, no deposit",
         {QStringLiteral("(이름없음)"), d(2019, 1, 1), std::nullopt, false, 0},
         true,
         0,
         "대항력이 있는데 배당요구를 하지 않아, 보증금 전액을 매수인이 인수해야 합니다."},
        {"priority and a dividend demand",
         {QStringLiteral("정무"), d(2018, 5, 5), d(2018, 5, 6), true, 120000000},
         true,
         std::nullopt,
         "대항력이 있고 배당요구도 했습니다. 확정일자에 따른 배당순위에서 보증금을 못 받는 "
         "부분만 매수인이 인수합니다 — 다른 채권자 순위까지 확인해야 정확한 금액을 알 수 있어 "
         "참고용입니다(최악의 경우 보증금 120,000,000원 전액이 인수될 수 있습니다)."},
    };
    std::vector<Tenant> input;
    input.reserve(std::size(cases));
    for (const Case& c : cases) input.push_back(c.tenant);
    const std::vector<JudgedTenant> out = analyze_tenants(baseline, input);
    // The loop below indexes the results by case number, so a shorter list has to end the test
    // here instead of being read past its end. It also relies on the results keeping the order of
    // the tenants.
    ASSERT_EQ(out.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(out[i].tenant, cases[i].tenant);
        EXPECT_EQ(out[i].대항력, cases[i].priority);
        EXPECT_EQ(out[i].인수금액, cases[i].amount);
        EXPECT_EQ(out[i].설명, QString::fromUtf8(cases[i].explanation));
    }
}

TEST(AnalyzeTenants, TheConfirmedDateChangesNothing) {
    // This tenant has priority and has demanded a dividend, the case whose explanation speaks of
    // the confirmed date, so an influence of the date would be most likely to show here.
    const Tenant without{QStringLiteral("갑"), d(2020, 3, 9), std::nullopt, true, 1000};
    Tenant with = without;
    // The date lies years after the baseline, where a rule that compared the two would have to
    // give another result than for no date.
    with.확정일자 = d(2024, 12, 31);
    const auto a = analyze_tenants(d(2020, 3, 10), {without});
    const auto b = analyze_tenants(d(2020, 3, 10), {with});
    EXPECT_EQ(a[0].대항력, b[0].대항력);
    EXPECT_EQ(a[0].인수금액, b[0].인수금액);
    EXPECT_EQ(a[0].설명, b[0].설명);
    // No tenants is a valid input and gives an empty list.
    EXPECT_TRUE(analyze_tenants(d(2020, 3, 10), {}).empty());
}

TEST(Amounts, WithThousands) {
    // 999 and 1000 are the two sides of the first comma; 0 must give a digit and not an empty
    // text.
    EXPECT_EQ(rights::with_thousands(0), QStringLiteral("0"));
    EXPECT_EQ(rights::with_thousands(999), QStringLiteral("999"));
    EXPECT_EQ(rights::with_thousands(1000), QStringLiteral("1,000"));
    EXPECT_EQ(rights::with_thousands(123456789), QStringLiteral("123,456,789"));
}

}  // namespace
