// The shared walk against the simulator: the same figures as the plain walk, each
// (operation, district, month) asked once per run, and an outage that is reported as
// one, within the lookup's deadline.
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "realprice/molit_p.h"
#include "tests/realprice/molit_fixture.h"

using namespace molittest;
using platform::Json;
namespace m = realprice;

namespace {

const char* const UNREACHABLE =
    "국토부 실거래가 서비스에 연결하지 못했습니다(응답 없음 또는 오류). 잠시 후 다시 시도해주세요.";

class MolitShared : public ::testing::Test {
protected:
    void SetUp() override {
        reset_state();
        m::set_walk_mode(m::WalkMode::Shared);
    }
    void TearDown() override {
        env().sim.point(env().folder);
        m::set_walk_mode(m::WalkMode::Sequential);
        // Fetches that outlived a lookup's deadline end before the next test.
        EXPECT_TRUE(m::shared_month_cache().wait_idle(std::chrono::seconds(20)));
        m::shared_month_cache().clear();
    }
};

using Triple = std::tuple<std::string, std::string, std::string>;

// The module's ministry requests in the log (the fixture's raw reads use another key).
std::vector<Triple> module_requests() {
    std::vector<Triple> out;
    for (const Json& q : env().sim.requests()) {
        const std::string path = q.value("path", std::string());
        if (path.rfind("/1613000/", 0) != 0) continue;
        if (q["query"].value("serviceKey", "") != SERVICE_KEY) continue;
        out.emplace_back(path, q["query"].value("LAWD_CD", ""), q["query"].value("DEAL_YMD", ""));
    }
    return out;
}

// Items of several complexes, several sizes each, over a few districts.
std::vector<m::PriceQuery> table_items() {
    std::vector<m::PriceQuery> items;
    std::set<std::string> districts;
    for (const auto& [d, c] : unambiguous_complexes(sim::BuildingKind::Apartment)) {
        if (districts.size() >= 3 && !districts.count(d->lawd_cd)) continue;
        districts.insert(d->lawd_cd);
        for (double a : c->areas) {
            m::PriceQuery q;
            q.address = QString::fromStdString(court_address(*d, *c));
            q.use = QStringLiteral("아파트");
            q.area = table_area(a);
            items.push_back(q);
            if (items.size() % 4 == 0) break;
        }
        if (items.size() >= 16) break;
    }
    return items;
}

TEST_F(MolitShared, FiguresEqualThePlainWalkWithOneCallPerDistrictAndMonth) {
    const std::vector<m::PriceQuery> items = table_items();
    ASSERT_GE(items.size(), 8u);

    // The plain walk, one item after the other: the figures to match.
    m::set_walk_mode(m::WalkMode::Sequential);
    struct Answers {
        m::Lookup<m::SaleStats> sale;
        m::Lookup<m::RentStats> rent;
        m::Lookup<m::AreaBreakdown> breakdown;
    };
    std::vector<Answers> expected;
    expected.reserve(items.size());
    for (const m::PriceQuery& item : items) {
        expected.push_back({m::fetch_stats(item, 6), m::fetch_rent_stats(item, 6),
                            m::fetch_complex_area_breakdown(item, 6)});
    }
    const size_t plain_calls = module_requests().size();
    int successes = 0;
    for (const Answers& a : expected) successes += a.sale.ok() + a.rent.ok() + a.breakdown.ok();
    ASSERT_GE(successes, 10) << "the subjects must have figures";
    // The monthly series of a sale holds exactly the deals of its figures, month by month.
    for (size_t i = 0; i < items.size(); ++i) {
        const m::Lookup<m::SaleStats>& sale = expected[i].sale;
        if (!sale.ok()) continue;
        const auto& series = sale.result->monthly;
        if (sale.result->basis.widened_months) {
            EXPECT_FALSE(series) << "no series for the widened lookup";
            continue;
        }
        ASSERT_TRUE(series) << items[i].address.toStdString();
        EXPECT_EQ(series->size(), 6u);
        long long deals = 0;
        for (const m::MonthPoint& mth : *series) deals += mth.count;
        EXPECT_EQ(deals, sale.result->figures.count);
        EXPECT_EQ(series->front().month.toStdString(), months(5, 6)[0]) << "oldest first";
    }

    env().sim.reset();
    m::set_walk_mode(m::WalkMode::Shared);
    std::vector<m::Lookup<m::SaleStats>> shared(items.size(),
                                                m::Lookup<m::SaleStats>{platform::Failure{}, 0});
    m::fetch_stats_each(
        items, 6, 4, [&](std::size_t i, m::Lookup<m::SaleStats> r) { shared[i] = std::move(r); });
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string what = items[i].address.toStdString();
        EXPECT_TRUE(shared[i] == expected[i].sale) << what;
        EXPECT_TRUE(m::fetch_rent_stats(items[i], 6) == expected[i].rent) << what;
        EXPECT_TRUE(m::fetch_complex_area_breakdown(items[i], 6) == expected[i].breakdown) << what;
    }

    const std::vector<Triple> calls = module_requests();
    const std::set<Triple> distinct(calls.begin(), calls.end());
    EXPECT_EQ(calls.size(), distinct.size()) << "no (operation, district, month) twice";
    EXPECT_LT(calls.size(), plain_calls) << "the plain walk asked again for every item";
    EXPECT_LE(m::shared_month_cache().most_running(), 4);

    // Asked again within the run: no call at all.
    env().sim.reset();
    EXPECT_TRUE(m::fetch_stats(items[0], 6) == expected[0].sale);
    EXPECT_TRUE(module_requests().empty());
}

TEST_F(MolitShared, AFailedMonthIsAskedAgainNextTime) {
    const std::vector<m::PriceQuery> items = table_items();
    const std::string failing = months(1, 2)[0];
    env().sim.set_scenario({{"molit_fail_months", Json::array({failing})}});
    const auto first = m::fetch_stats(items[0], 3);
    EXPECT_EQ(first.missing_months, 1) << first.message().toStdString();

    env().sim.reset();
    const auto second = m::fetch_stats(items[0], 3);
    EXPECT_EQ(second.missing_months, 0) << second.message().toStdString();
    const std::vector<Triple> calls = module_requests();
    ASSERT_FALSE(calls.empty());
    for (const Triple& t : calls)
        EXPECT_EQ(std::get<2>(t), failing) << "only the failed month is asked again";
}

TEST_F(MolitShared, OutagesFailTheLookup) {
    const std::vector<m::PriceQuery> items = table_items();
    // unreachable: a closed port
    env().sim.point(env().folder, Json{{"data_portal_api", "http://127.0.0.1:1"}});
    auto r = m::fetch_stats(items[0], 3);
    EXPECT_EQ(r.message().toStdString(), UNREACHABLE);
    env().sim.point(env().folder);

    // a stalled host: each request gives up at its time-out
    m::set_request_timeout_ms(300);
    env().sim.set_scenario({{"molit_delay_ms", 2000}});
    r = m::fetch_stats(items[0], 3);
    EXPECT_EQ(r.message().toStdString(), UNREACHABLE);
    EXPECT_EQ(r.missing_months, 3);

    // the lookup's deadline ends the wait even when the requests would still wait
    m::shared_month_cache().clear();
    m::set_request_timeout_ms(15000);
    m::set_lookup_deadline_ms(400);
    r = m::fetch_stats(items[1], 12);
    EXPECT_EQ(r.message().toStdString(), UNREACHABLE);
    EXPECT_EQ(r.missing_months, 12);
}

}  // namespace
