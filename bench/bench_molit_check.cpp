// bench_molit_check [rows] [latency_ms]: the price check of a results table (default
// 100 rows of apartments over 5 districts, 12 months) against the simulator, whose
// ministry API waits latency_ms (default 150) before each answer. Runs the check once
// with the plain walk (one row after the other, one call per month, nothing kept) and
// once with the shared walk (four rows at a time, each operation, district and month
// asked once), and prints for each the ministry calls the simulator answered, the
// distinct (operation, district, month) triples asked, the wall time, and whether the
// figures of both runs agree.
#include <httplib.h>

#include <QCoreApplication>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>
#include <tuple>
#include <vector>

#include "kakao/kakao_settings.h"
#include "platform/paths.h"
#include "realprice/molit_p.h"
#include "sim/world.h"
#include "tests/support/program_folder.h"
#include "tests/support/sim_process.h"

namespace m = realprice;
using Clock = std::chrono::steady_clock;
using platform::Json;

namespace {

struct Run {
    long long calls = 0;
    size_t distinct = 0;
    double seconds = 0;
    std::vector<m::Lookup<m::SaleStats>> results;
};

long long sim_calls(httplib::Client& client) {
    auto res = client.Get("/__sim/molit/calls");
    return res && res->status == 200 ? Json::parse(res->body).value("calls", 0LL) : -1;
}

size_t distinct_triples(const testsupport::SimProcess& sim) {
    std::set<std::tuple<std::string, std::string, std::string>> seen;
    for (const Json& q : sim.requests()) {
        const std::string path = q.value("path", std::string());
        if (path.rfind("/1613000/", 0) != 0) continue;
        seen.emplace(path, q["query"].value("LAWD_CD", ""), q["query"].value("DEAL_YMD", ""));
    }
    return seen.size();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const size_t rows = argc > 1 ? static_cast<size_t>(std::max(1, std::atoi(argv[1]))) : 100;
    const int latency = argc > 2 ? std::max(0, std::atoi(argv[2])) : 150;
    const int months = 12;

    testsupport::ProgramFolder folder;
    qputenv("LOCALAPPDATA", folder.local_app_data().toUtf8());
    testsupport::SimProcess sim;
    sim.point(folder);
    platform::override_program_dir(folder.path());
    kakao::setup_rest_api_key("bench-kakao-key");
    m::setup_service_key("bench-service-key");

    // Rows over five districts: every apartment size of each district's complexes in
    // turn, one district after the other.
    const sim::World& world = sim::World::get(testsupport::bin_dir().toStdString());
    std::vector<std::vector<m::PriceQuery>> per_district;
    for (const sim::District& d : world.districts()) {
        std::vector<m::PriceQuery> items;
        for (const sim::Complex& c : d.complexes) {
            if (c.kind != sim::BuildingKind::Apartment) continue;
            for (double a : c.areas) {
                m::PriceQuery q;
                q.address = QString::fromStdString(d.road_address(c) + ", 101동 5층501호 (" +
                                                   c.dong + "," + c.name + ")");
                q.use = QStringLiteral("아파트");
                q.area = std::round(a * 10) / 10;
                items.push_back(q);
            }
        }
        if (items.size() >= rows / 5 + 1) per_district.push_back(std::move(items));
        if (per_district.size() == 5) break;
    }
    std::vector<m::PriceQuery> items;
    for (size_t i = 0; items.size() < rows && !per_district.empty(); ++i) {
        const auto& list = per_district[i % per_district.size()];
        items.push_back(list[(i / per_district.size()) % list.size()]);
    }
    std::printf("rows: %zu over %zu districts, %d months, %d ms per ministry answer\n",
                items.size(), per_district.size(), months, latency);

    httplib::Client client("127.0.0.1", sim.port());
    auto run = [&](m::WalkMode mode) {
        sim.reset();
        sim.set_scenario(Json{{"molit_delay_ms", latency}});
        client.Post("/__sim/molit/calls/clear", "", "application/json");
        m::shared_month_cache().clear();
        m::set_walk_mode(mode);
        Run r;
        r.results.assign(items.size(), m::Lookup<m::SaleStats>{platform::Failure{}, 0});
        const auto t0 = Clock::now();
        if (mode == m::WalkMode::Sequential) {
            for (size_t i = 0; i < items.size(); ++i)
                r.results[i] = m::fetch_stats(items[i], months);
        } else {
            m::fetch_stats_each(items, months, 4, [&](std::size_t i, m::Lookup<m::SaleStats> res) {
                r.results[i] = std::move(res);
            });
        }
        r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        r.calls = sim_calls(client);
        r.distinct = distinct_triples(sim);
        return r;
    };

    const Run plain = run(m::WalkMode::Sequential);
    const Run shared = run(m::WalkMode::Shared);
    int agree = 0, with_figures = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        agree += plain.results[i] == shared.results[i];
        with_figures += plain.results[i].ok();
    }
    std::printf("%-28s %12s %18s %12s\n", "walk", "calls", "distinct triples", "wall s");
    std::printf("%-28s %12lld %18zu %12.2f\n", "plain (one row at a time)", plain.calls,
                plain.distinct, plain.seconds);
    std::printf("%-28s %12lld %18zu %12.2f\n", "shared (cache, 4 at once)", shared.calls,
                shared.distinct, shared.seconds);
    std::printf("rows with figures: %d; rows whose results agree: %d of %zu\n", with_figures, agree,
                items.size());
    std::printf("shared calls at most the distinct triples: %s\n",
                shared.calls <= static_cast<long long>(shared.distinct) ? "yes" : "NO");
    return agree == static_cast<int>(items.size()) ? 0 : 1;
}
