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
std::vector<Json> table_items() {
    std::vector<Json> items;
    std::set<std::string> districts;
    for (const auto& [d, c] : unambiguous_complexes(sim::BuildingKind::Apartment)) {
        if (districts.size() >= 3 && !districts.count(d->lawd_cd)) continue;
        districts.insert(d->lawd_cd);
        for (double a : c->areas) {
            items.push_back(Json{
                {"소재지", court_address(*d, *c)}, {"용도", "아파트"}, {"면적", table_area(a)}});
            if (items.size() % 4 == 0) break;
        }
        if (items.size() >= 16) break;
    }
    return items;
}

TEST_F(MolitShared, FiguresEqualThePlainWalkWithOneCallPerDistrictAndMonth) {
    const std::vector<Json> items = table_items();
    ASSERT_GE(items.size(), 8u);

    // The plain walk, one item after the other: the figures to match.
    m::set_walk_mode(m::WalkMode::Sequential);
    std::vector<Json> expected;
    for (const Json& item : items) {
        expected.push_back(m::fetch_stats(item, 6));
        expected.push_back(m::fetch_rent_stats(item, 6));
        expected.push_back(m::fetch_complex_area_breakdown(item, 6));
    }
    const size_t plain_calls = module_requests().size();
    int successes = 0;
    for (const Json& r : expected) successes += r.value("ok", false) == true;
    ASSERT_GE(successes, 10) << "the subjects must have figures";
    // The monthly series of a sale holds exactly the deals of its figures, month by month.
    for (size_t i = 0; i < items.size(); ++i) {
        const Json& sale = expected[3 * i];
        if (sale.value("ok", false) != true) continue;
        const Json series = sale.value("월별", Json());
        if (sale.value("조회기간_개월", Json()).is_number()) {
            EXPECT_TRUE(series.is_null()) << "no series for the widened lookup";
            continue;
        }
        ASSERT_TRUE(series.is_array()) << sale.dump();
        EXPECT_EQ(series.size(), 6u);
        long long deals = 0;
        for (const Json& mth : series) deals += mth.value("count", 0LL);
        EXPECT_EQ(deals, sale.value("count", -1LL)) << sale.dump();
        EXPECT_EQ(series.front().value("월", ""), months(5, 6)[0]) << "oldest first";
    }

    env().sim.reset();
    m::set_walk_mode(m::WalkMode::Shared);
    std::vector<Json> shared(items.size());
    m::fetch_stats_each(items, 6, 4, [&](std::size_t i, Json r) { shared[i] = std::move(r); });
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(shared[i], expected[3 * i]) << items[i].dump();
        EXPECT_EQ(m::fetch_rent_stats(items[i], 6), expected[3 * i + 1]) << items[i].dump();
        EXPECT_EQ(m::fetch_complex_area_breakdown(items[i], 6), expected[3 * i + 2])
            << items[i].dump();
    }

    const std::vector<Triple> calls = module_requests();
    const std::set<Triple> distinct(calls.begin(), calls.end());
    EXPECT_EQ(calls.size(), distinct.size()) << "no (operation, district, month) twice";
    EXPECT_LT(calls.size(), plain_calls) << "the plain walk asked again for every item";
    EXPECT_LE(m::shared_month_cache().most_running(), 4);

    // Asked again within the run: no call at all.
    env().sim.reset();
    EXPECT_EQ(m::fetch_stats(items[0], 6), expected[0]);
    EXPECT_TRUE(module_requests().empty());
}

TEST_F(MolitShared, AFailedMonthIsAskedAgainNextTime) {
    const std::vector<Json> items = table_items();
    const std::string failing = months(1, 2)[0];
    env().sim.set_scenario({{"molit_fail_months", Json::array({failing})}});
    const Json first = m::fetch_stats(items[0], 3);
    EXPECT_EQ(first.value("누락_개월", 0), 1) << first.dump();

    env().sim.reset();
    const Json second = m::fetch_stats(items[0], 3);
    EXPECT_FALSE(second.contains("누락_개월")) << second.dump();
    const std::vector<Triple> calls = module_requests();
    ASSERT_FALSE(calls.empty());
    for (const Triple& t : calls)
        EXPECT_EQ(std::get<2>(t), failing) << "only the failed month is asked again";
}

TEST_F(MolitShared, OutagesFailTheLookup) {
    const std::vector<Json> items = table_items();
    // unreachable: a closed port
    env().sim.point(env().folder, Json{{"data_portal_api", "http://127.0.0.1:1"}});
    Json r = m::fetch_stats(items[0], 3);
    EXPECT_EQ(r.value("error", ""), UNREACHABLE) << r.dump();
    env().sim.point(env().folder);

    // a stalled host: each request gives up at its time-out
    m::set_request_timeout_ms(300);
    env().sim.set_scenario({{"molit_delay_ms", 2000}});
    r = m::fetch_stats(items[0], 3);
    EXPECT_EQ(r.value("error", ""), UNREACHABLE) << r.dump();
    EXPECT_EQ(r.value("누락_개월", 0), 3);

    // the lookup's deadline ends the wait even when the requests would still wait
    m::shared_month_cache().clear();
    m::set_request_timeout_ms(15000);
    m::set_lookup_deadline_ms(400);
    r = m::fetch_stats(items[1], 12);
    EXPECT_EQ(r.value("error", ""), UNREACHABLE) << r.dump();
    EXPECT_EQ(r.value("누락_개월", 0), 12);
}

}  // namespace
