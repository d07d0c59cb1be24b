// 배당: worked cases, each with the arithmetic by hand beside it (amounts in 만원 there;
// the expected figures below are in won). The tables are the shipped data file.
#include <gtest/gtest.h>

#include <map>

#include "distribution/bid_cost.h"
#include "distribution/distribution.h"
#include "distribution/distribution_p.h"

namespace {

using namespace distribution;

const SmallTenantTables& tables() {
    static const SmallTenantTables t = [] {
        auto r = load_small_tenant_tables(
            QStringLiteral(NURIGOM_SOURCE_DIR "/data/소액임차인_기준.json"));
        if (!r) ADD_FAILURE() << r.message().toStdString();
        return r ? *r : SmallTenantTables{};
    }();
    return t;
}

QDate d(const char* iso) {
    return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

SecurityRight mortgage(const char* name, const char* date, qint64 amount) {
    return {QString::fromUtf8(name), SecurityKind::RootMortgage, d(date), amount};
}

Tenant tenant(const char* name, std::optional<QDate> move_in, std::optional<QDate> confirmed,
              qint64 deposit, bool demanded = true, qint64 rent = 0, const char* household = "") {
    return {QString::fromUtf8(name),     move_in, confirmed, deposit, rent, demanded,
            QString::fromUtf8(household)};
}

Case base(qint64 sale, qint64 costs, RegionClass region,
          PropertyKind kind = PropertyKind::Housing) {
    Case c;
    c.sale_price = sale;
    c.costs = costs;
    c.region = region;
    c.kind = kind;
    c.sale_date = d("2026-12-01");
    c.as_of = d("2026-12-21");
    return c;
}

struct Expect {
    std::map<QString, qint64> received;    // by claim name, in all
    std::map<QString, qint64> taken_over;  // by tenant name
    qint64 surplus = 0;
};

struct Worked {
    const char* what;
    Case c;
    Expect x;
};

void check(const Worked& w) {
    SCOPED_TRACE(w.what);
    const Distribution out = distribute(w.c, tables());
    std::map<QString, qint64> received;
    for (const ClaimTotal& t : out.totals) received[t.name] = t.received;
    for (const auto& [name, amount] : w.x.received) {
        ASSERT_TRUE(received.count(name)) << name.toStdString();
        EXPECT_EQ(received[name], amount) << name.toStdString();
    }
    std::map<QString, qint64> taken;
    for (const TenantOutcome& t : out.tenants) taken[t.name] = t.taken_over;
    EXPECT_EQ(taken, w.x.taken_over);
    EXPECT_EQ(out.surplus, w.x.surplus);
}

}  // namespace

TEST(Distribution, WorkedCases) {
    std::vector<Worked> cases;
    {
        // Half-price cap: 10 households of 1,000 on a sale of 10,000 (Seoul, mortgage set
        // 2023-03-01 → row 2023-02-21, 16,500/5,500). Each protected min(1,000, 5,500) = 1,000;
        // together 10,000 > half 5,000 → 5,000 × 1,000/10,000 = 500 each. The mortgage gets
        // the other 5,000. Moved in after the mortgage: no 대항력, nothing taken over.
        Case c = base(100'000'000, 0, RegionClass::Seoul);
        c.rights.push_back(mortgage("근저당 가은행", "2023-03-01", 200'000'000));
        Expect x;
        for (int i = 1; i <= 10; ++i) {
            const QByteArray name = "임차인" + QByteArray::number(i);
            c.tenants.push_back(
                tenant(name.constData(), d("2023-06-01"), std::nullopt, 10'000'000));
            x.received[QString::fromUtf8(name)] = 5'000'000;
            x.taken_over[QString::fromUtf8(name)] = 0;
        }
        x.received[QStringLiteral("근저당 가은행")] = 50'000'000;
        cases.push_back({"half-price cap", c, x});
    }
    {
        // Move-in the day before the mortgage (2022-05-09, mortgage 2022-05-10), 확정일자 the
        // same day: 대항력, rank from 0:00 of 05-10, before the mortgage. Sale 25,000 less
        // costs 400 = 24,600, all to the tenant (deposit 30,000 > 15,000: no small tenant);
        // 30,000 − 24,600 = 5,400 taken over. The mortgage gets nothing.
        Case c = base(250'000'000, 4'000'000, RegionClass::Seoul);
        c.rights.push_back(mortgage("근저당 나은행", "2022-05-10", 200'000'000));
        c.tenants.push_back(tenant("갑", d("2022-05-09"), d("2022-05-09"), 300'000'000));
        cases.push_back({"move-in the day before",
                         c,
                         {{{QStringLiteral("집행비용"), 4'000'000},
                           {QStringLiteral("갑"), 246'000'000},
                           {QStringLiteral("근저당 나은행"), 0}},
                          {{QStringLiteral("갑"), 54'000'000}}}});
    }
    {
        // Move-in on the mortgage's day (2022-05-10): no 대항력; rank 05-11, after the
        // mortgage. 24,600: mortgage 20,000, tenant 4,600; the rest of the deposit is lost.
        Case c = base(250'000'000, 4'000'000, RegionClass::Seoul);
        c.rights.push_back(mortgage("근저당 나은행", "2022-05-10", 200'000'000));
        c.tenants.push_back(tenant("갑", d("2022-05-10"), d("2022-05-10"), 300'000'000));
        cases.push_back(
            {"move-in the same day",
             c,
             {{{QStringLiteral("근저당 나은행"), 200'000'000}, {QStringLiteral("갑"), 46'000'000}},
              {{QStringLiteral("갑"), 0}}}});
    }
    {
        // 확정일자 (2020-02-20) before the move-in (2020-03-02): rank 0:00 of 03-03, before the
        // mortgage of 03-05. Other region, row 2018-09-18 (5,000/1,700): deposit 8,000 is no
        // small tenant. 12,000: tenant 8,000, mortgage 4,000. Nothing taken over.
        Case c = base(120'000'000, 0, RegionClass::Other);
        c.rights.push_back(mortgage("근저당 다은행", "2020-03-05", 100'000'000));
        c.tenants.push_back(tenant("을", d("2020-03-02"), d("2020-02-20"), 80'000'000));
        cases.push_back(
            {"confirmed before the move-in",
             c,
             {{{QStringLiteral("을"), 80'000'000}, {QStringLiteral("근저당 다은행"), 40'000'000}},
              {{QStringLiteral("을"), 0}}}});
    }
    {
        // 확정일자 (2020-03-10) after the move-in (2020-03-02): rank 03-10, after the mortgage
        // of 03-05. 12,000: mortgage 10,000, tenant 2,000. 대항력 (moved in before 03-05):
        // 8,000 − 2,000 = 6,000 taken over.
        Case c = base(120'000'000, 0, RegionClass::Other);
        c.rights.push_back(mortgage("근저당 다은행", "2020-03-05", 100'000'000));
        c.tenants.push_back(tenant("을", d("2020-03-02"), d("2020-03-10"), 80'000'000));
        cases.push_back(
            {"confirmed after the move-in",
             c,
             {{{QStringLiteral("근저당 다은행"), 100'000'000}, {QStringLiteral("을"), 20'000'000}},
              {{QStringLiteral("을"), 60'000'000}}}});
    }
    {
        // Commercial, Seoul, mortgage 2015-06-01 → row 2014-01-01 (6,500/2,200).
        // 병: 3,000 + 30 × 100 = 6,000 ≤ 6,500 → small: min(3,000, 2,200) = 2,200.
        // 정: 3,000 + 40 × 100 = 7,000 > 6,500 → none. Half of 20,000 = 10,000 ≥ 2,200.
        // 20,000: 병 2,200, mortgage 17,800, 정 nothing (no 확정일자).
        Case c = base(200'000'000, 0, RegionClass::Seoul, PropertyKind::Commercial);
        c.rights.push_back(mortgage("근저당 라은행", "2015-06-01", 300'000'000));
        c.tenants.push_back(tenant("병", d("2016-01-04"), std::nullopt, 30'000'000, true, 300'000));
        c.tenants.push_back(tenant("정", d("2016-01-04"), std::nullopt, 30'000'000, true, 400'000));
        cases.push_back({"commercial with monthly rent",
                         c,
                         {{{QStringLiteral("병"), 22'000'000},
                           {QStringLiteral("정"), 0},
                           {QStringLiteral("근저당 라은행"), 178'000'000}},
                          {{QStringLiteral("병"), 0}, {QStringLiteral("정"), 0}}}});
    }
    {
        // Mortgage 2023-02-20 → row 2021-05-11 (Seoul 15,000/5,000): deposit 6,000 → 5,000.
        // 20,000: tenant 5,000, mortgage 15,000.
        Case c = base(200'000'000, 0, RegionClass::Seoul);
        c.rights.push_back(mortgage("근저당 마은행", "2023-02-20", 300'000'000));
        c.tenants.push_back(tenant("무", d("2023-05-02"), std::nullopt, 60'000'000));
        cases.push_back(
            {"row boundary: 2023-02-20",
             c,
             {{{QStringLiteral("무"), 50'000'000}, {QStringLiteral("근저당 마은행"), 150'000'000}},
              {{QStringLiteral("무"), 0}}}});
    }
    {
        // Mortgage 2023-02-21 → row 2023-02-21 (Seoul 16,500/5,500): 5,500; mortgage 14,500.
        Case c = base(200'000'000, 0, RegionClass::Seoul);
        c.rights.push_back(mortgage("근저당 마은행", "2023-02-21", 300'000'000));
        c.tenants.push_back(tenant("무", d("2023-05-02"), std::nullopt, 60'000'000));
        cases.push_back(
            {"row boundary: 2023-02-21",
             c,
             {{{QStringLiteral("무"), 55'000'000}, {QStringLiteral("근저당 마은행"), 145'000'000}},
              {{QStringLiteral("무"), 0}}}});
    }
    const auto tax_case = [](const char* sale_date) {
        // Tenant 기: move-in and 확정일자 2021-01-04 (rank 0:00 of 01-05, 대항력 before the
        // mortgage of 2021-03-02), deposit 20,000 (other region, row 2018-09-18: no small
        // tenant). 당해세 3,000 with 법정기일 2022-06-01, later than the 확정일자. Sale 20,000.
        Case c = base(200'000'000, 0, RegionClass::Other);
        c.sale_date = d(sale_date);
        c.rights.push_back(mortgage("근저당 바은행", "2021-03-02", 100'000'000));
        c.tenants.push_back(tenant("기", d("2021-01-04"), d("2021-01-04"), 200'000'000));
        c.taxes.push_back({QStringLiteral("재산세"), d("2022-06-01"), 30'000'000, true});
        return c;
    };
    // Sold 2023-03-15, before the rule: 당해세 3,000 first; tenant 17,000; mortgage 0;
    // 20,000 − 17,000 = 3,000 taken over.
    cases.push_back({"당해세 before the 2023 rule",
                     tax_case("2023-03-15"),
                     {{{QStringLiteral("재산세"), 30'000'000},
                       {QStringLiteral("기"), 170'000'000},
                       {QStringLiteral("근저당 바은행"), 0}},
                      {{QStringLiteral("기"), 30'000'000}}}});
    // Sold 2023-05-10, after: the 당해세's share 3,000 goes to the tenant; the tax takes the
    // tenant's place for 3,000. Rank 4 with 17,000: tenant 17,000 (owed 20,000 − 3,000),
    // the tax in its place 0, mortgage 0. Tenant 20,000 in all, nothing taken over.
    cases.push_back({"당해세 after the 2023 rule",
                     tax_case("2023-05-10"),
                     {{{QStringLiteral("재산세"), 0},
                       {QStringLiteral("기"), 200'000'000},
                       {QStringLiteral("근저당 바은행"), 0}},
                      {{QStringLiteral("기"), 0}}}});
    {
        // 가압류 between two mortgages, and a later 가압류: A 10,000 (2019-01-10), 가압류 B
        // 10,000 (2019-06-01), C 10,000 (2020-02-01), 가압류 D 10,000 (2020-05-01). Sale 25,000.
        // A first in full: 15,000 left. B, C, D share it 1:1:1 → 5,000 each. C ranks before
        // D and absorbs its unpaid 5,000 from D's share: B 5,000, C 10,000, D 0.
        Case c = base(250'000'000, 0, RegionClass::Other);
        c.rights.push_back(mortgage("근저당 A", "2019-01-10", 100'000'000));
        c.rights.push_back(mortgage("근저당 C", "2020-02-01", 100'000'000));
        c.attachments.push_back({QStringLiteral("가압류 B"), d("2019-06-01"), 100'000'000});
        c.attachments.push_back({QStringLiteral("가압류 D"), d("2020-05-01"), 100'000'000});
        cases.push_back({"가압류 between two mortgages",
                         c,
                         {{{QStringLiteral("근저당 A"), 100'000'000},
                           {QStringLiteral("가압류 B"), 50'000'000},
                           {QStringLiteral("근저당 C"), 100'000'000},
                           {QStringLiteral("가압류 D"), 0}},
                          {}}});
    }
    {
        // Too little to reach the tenants: 15,000 less costs 300 = 14,700, all to the mortgage
        // of 20,000 (2019-01-10). 경 (moved in after it, 확정일자, deposit 10,000 > 5,000 of row
        // 2018-09-18: no small tenant) gets nothing and has no 대항력: nothing taken over.
        // 신 moved in before the mortgage (대항력) and made no dividend demand: its whole
        // 5,000 is taken over.
        Case c = base(150'000'000, 3'000'000, RegionClass::Other);
        c.rights.push_back(mortgage("근저당 사은행", "2019-01-10", 200'000'000));
        c.tenants.push_back(tenant("경", d("2019-05-01"), d("2019-05-01"), 100'000'000));
        c.tenants.push_back(tenant("신", d("2018-12-01"), std::nullopt, 50'000'000, false));
        cases.push_back(
            {"too little to reach the tenants",
             c,
             {{{QStringLiteral("근저당 사은행"), 147'000'000}, {QStringLiteral("경"), 0}},
              {{QStringLiteral("경"), 0}, {QStringLiteral("신"), 50'000'000}}}});
    }
    {
        // One household of two (3,000 + 3,000, Seoul, row 2023-02-21): 6,000 ≤ 16,500 →
        // min(6,000, 5,500) = 5,500 for the household, by deposit 2,750 each. Wages' priority
        // part 1,000 ranks with them. 30,000: 2,750 + 2,750 + 1,000; mortgage 23,500 of
        // 40,000; the rest of the wages (2,000) after it: nothing.
        Case c = base(300'000'000, 0, RegionClass::Seoul);
        c.rights.push_back(mortgage("근저당 아은행", "2023-08-01", 400'000'000));
        c.tenants.push_back(
            tenant("부", d("2023-09-01"), std::nullopt, 30'000'000, true, 0, "101호"));
        c.tenants.push_back(
            tenant("모", d("2023-09-01"), std::nullopt, 30'000'000, true, 0, "101호"));
        c.wages.push_back({QStringLiteral("근로자"), 10'000'000, 20'000'000});
        cases.push_back({"one household, and wages",
                         c,
                         {{{QStringLiteral("부"), 27'500'000},
                           {QStringLiteral("모"), 27'500'000},
                           {QStringLiteral("근로자"), 10'000'000},
                           {QStringLiteral("근저당 아은행"), 235'000'000}},
                          {{QStringLiteral("부"), 0}, {QStringLiteral("모"), 0}}}});
    }
    for (const Worked& w : cases) check(w);
}

TEST(Distribution, EachFigureCarriesItsRuleAndRow) {
    // The 2023-02-21 boundary case: costs 500 off 20,000 → 19,500; tenant 5,500 by row
    // 2023-02-21 Seoul 16,500/5,500; mortgage 14,000.
    Case c = base(200'000'000, 5'000'000, RegionClass::Seoul);
    c.rights.push_back(mortgage("근저당 마은행", "2023-02-21", 300'000'000));
    c.tenants.push_back(tenant("무", d("2023-05-02"), std::nullopt, 60'000'000));
    const Distribution out = distribute(c, tables());
    ASSERT_EQ(out.allotments.size(), 3u);
    EXPECT_EQ(out.allotments[0].rule, Rule::Costs);
    EXPECT_EQ(out.allotments[0].received, 5'000'000);
    EXPECT_EQ(out.allotments[1].rule, Rule::SmallTenant);
    EXPECT_EQ(out.allotments[1].rank, 2);
    EXPECT_EQ(out.allotments[1].received, 55'000'000);
    ASSERT_TRUE(out.allotments[1].table_row);
    EXPECT_EQ(*out.allotments[1].table_row,
              (TableRef{PropertyKind::Housing, d("2023-02-21"), RegionClass::Seoul, 165'000'000,
                        55'000'000}));
    EXPECT_EQ(out.allotments[2].rule, Rule::ByDate);
    EXPECT_EQ(out.allotments[2].rank, 4);
    EXPECT_EQ(out.allotments[2].date, d("2023-02-21"));
    EXPECT_EQ(out.allotments[2].received, 140'000'000);
    EXPECT_EQ(out.distributable, 195'000'000);
    EXPECT_EQ(out.half_cap, 100'000'000);
    EXPECT_EQ(out.baseline, d("2023-02-21"));
}

TEST(Distribution, TheHalfCapRuleNamesTheCut) {
    // 3 tenants of 5,000 in Seoul (row 2023-02-21: each min(5,000, 5,500) = 5,000; 15,000 >
    // half of 20,000 = 10,000) → 10,000 × 5,000/15,000 = 3,333.3333 each: 33,333,333 won,
    // the 1 won left over to the first: 33,333,334.
    Case c = base(200'000'000, 0, RegionClass::Seoul);
    c.rights.push_back(mortgage("근저당", "2024-01-02", 500'000'000));
    for (const char* n : {"가", "나", "다"})
        c.tenants.push_back(tenant(n, d("2024-03-04"), std::nullopt, 50'000'000));
    const Distribution out = distribute(c, tables());
    std::vector<qint64> got;
    for (const Allotment& a : out.allotments) {
        if (a.claim.kind != ClaimKind::Tenant) continue;
        EXPECT_EQ(a.rule, Rule::SmallTenantHalf);
        got.push_back(a.received);
    }
    EXPECT_EQ(got, (std::vector<qint64>{33'333'334, 33'333'333, 33'333'333}));
}

TEST(SplitProRata, RoundsDownAndHandsOutTheWonLeft) {
    const struct {
        qint64 total;
        std::vector<qint64> weights;
        std::vector<qint64> shares;
    } cases[] = {
        {100, {1, 1, 1}, {34, 33, 33}},  // 33.33 each, 1 left → first
        {10, {0, 5, 5}, {0, 5, 5}},      // a zero weight gets nothing
        {7, {0, 0}, {0, 0}},             // nothing to weigh by
        {2, {1, 1, 1}, {1, 1, 0}},       // 0.67 each → 0, 2 left → first two
    };
    for (const auto& c : cases) EXPECT_EQ(split_pro_rata(c.total, c.weights), c.shares);
}

TEST(BidCost, TotalAndTheMarket) {
    const struct {
        BidCostInput in;
        qint64 total;
        std::optional<qint64> versus;
        std::optional<double> percent;
    } cases[] = {
        // 30,000 + 330 + 5,400 + 300 = 36,030; average 40,000 → −3,970 = −9.925 % → −9.9 %
        {{300'000'000, 3'300'000, 54'000'000, 3'000'000, 400'000'000},
         360'300'000,
         -39'700'000,
         -9.9},
        // 20,000 + 220 = 20,220 over 20,000 → +220 = +1.1 %
        {{200'000'000, 2'200'000, 0, 0, 200'000'000}, 202'200'000, 2'200'000, 1.1},
        // no market figures: the total alone
        {{100'000'000, 1'100'000, 0, 500'000, std::nullopt},
         101'600'000,
         std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        const BidCost b = bid_cost(c.in);
        EXPECT_EQ(b.total, c.total);
        EXPECT_EQ(b.versus_market, c.versus);
        EXPECT_EQ(b.percent.has_value(), c.percent.has_value());
        if (b.percent && c.percent) {
            EXPECT_DOUBLE_EQ(*b.percent, *c.percent);
        }
    }
}

TEST(DefaultCosts, OnePerCentDownToTenThousandWon) {
    EXPECT_EQ(default_costs(571'200'000), 5'710'000);  // 5,712,000 → 5,710,000
    EXPECT_EQ(default_costs(99'999), 0);               // 999 → 0
    EXPECT_EQ(default_costs(-5), 0);
}
