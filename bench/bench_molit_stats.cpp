// bench_molit_stats [rounds]: the sale statistics of one complex item over 12 months
// against the simulator on loopback. Prints, per fetch_stats call, the ministry calls
// and address resolutions made, the wall time, the time spent waiting on the network
// and the rest (XML parsing, matching, statistics); then the same parsing and
// statistics alone, over the twelve months' answers read once.
#include <httplib.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "kakao/kakao_settings.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "realprice/molit_p.h"
#include "sim/world.h"
#include "tests/support/program_folder.h"
#include "tests/support/sim_process.h"

namespace m = realprice;
using Clock = std::chrono::steady_clock;

namespace {

// Keeps the fraction of a millisecond: 1,500,000 ns gives 1.5, where a cast to whole milliseconds
// would give 1 and blur the short times outside the network.
double ms(std::chrono::nanoseconds d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The figures of one measured fetch_stats call, times in milliseconds; outside is total less
// network, so the two parts add up to the total.
struct Row {
    double total = 0, network = 0, outside = 0;
    int calls = 0, resolutions = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // At least one round is run whatever the argument, so the means divide by no zero and the
    // median below has an element to read.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;

    testsupport::ProgramFolder folder;
    qputenv("LOCALAPPDATA", folder.local_app_data().toUtf8());
    testsupport::SimProcess sim;
    sim.point(folder);
    platform::override_program_dir(folder.path());
    kakao::setup_rest_api_key("bench-kakao-key");
    m::setup_service_key("bench-service-key");
    // Every round walks its months afresh (the shared walk would answer from its cache;
    // bench_molit_check compares the two).
    m::set_walk_mode(m::WalkMode::Sequential);

    // The first Seoul apartment complex with a size that sold in the last 12 months.
    const sim::World& world = sim::World::get(testsupport::bin_dir().toStdString());
    const sim::District* district = world.find("서울특별시", "강남구");
    if (!district) {
        std::fprintf(stderr, "the simulated world has no 서울특별시 강남구\n");
        return 1;
    }
    // Points into the world's own list of complexes, so nothing is copied and the world must stay
    // alive while it is used.
    const sim::Complex* complex = nullptr;
    for (const sim::Complex& c : district->complexes) {
        if (c.kind == sim::BuildingKind::Apartment) {
            complex = &c;
            break;
        }
    }
    if (!complex) return 1;
    const std::string address = district->road_address(*complex) + ", 101동 5층501호 (" +
                                complex->dong + "," + complex->name + ")";
    // One decimal, as the query carries it: 84.97 becomes 849.7, then 850, then 85.0.
    const double area = std::round(complex->areas.front() * 10) / 10;
    m::PriceQuery item;
    item.address = QString::fromStdString(address);
    item.use = QStringLiteral("아파트");
    item.area = area;

    std::printf("item: %s, %.1f㎡, 12 months\n", address.c_str(), area);
    m::fetch_stats(item, 12);  // warm-up: connections, the simulator's caches

    std::vector<Row> rows;
    // Starts as a failure only to have a value; the loop runs at least once and leaves the last
    // round's answer here for the printout.
    m::Lookup<m::SaleStats> last{platform::Failure{}, 0};
    for (int i = 0; i < rounds; ++i) {
        // Cleared before each round, so that the tally read after the call holds that call alone
        // and not the warm-up or earlier rounds.
        m::reset_network_tally();
        const auto t0 = Clock::now();
        last = m::fetch_stats(item, 12);
        // The clock is read before the tally, which keeps the reading of the tally out of the
        // measured time.
        const auto total = Clock::now() - t0;
        const m::NetworkTally t = m::network_tally();
        Row r;
        r.total = ms(total);
        r.network = ms(t.api_time + t.resolution_time);
        // The remainder means something only while network calls follow one another, as in the
        // sequential walk; waits that overlapped could add up to more than the wall time.
        r.outside = r.total - r.network;
        r.calls = t.api_calls;
        r.resolutions = t.resolutions;
        rows.push_back(r);
    }
    if (last.ok()) {
        const m::Summary& f = last.result->figures;
        std::printf("result: %lld sales, min %lld, avg %lld, max %lld won (%s)\n", f.count, f.min,
                    f.avg, f.max, last.result->complex_name.toStdString().c_str());
    } else {
        std::printf("result: %s\n", last.message().toStdString().c_str());
    }
    std::printf("%-6s %10s %12s %12s %12s %12s\n", "call", "api calls", "resolutions", "total ms",
                "network ms", "outside ms");
    double sum_total = 0, sum_net = 0, sum_out = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        std::printf("%-6zu %10d %12d %12.3f %12.3f %12.3f\n", i + 1, r.calls, r.resolutions,
                    r.total, r.network, r.outside);
        sum_total += r.total;
        sum_net += r.network;
        sum_out += r.outside;
    }
    const double n = static_cast<double>(rows.size());
    std::vector<double> outside;
    outside.reserve(rows.size());
    for (const Row& r : rows) outside.push_back(r.outside);
    // A sorted copy, so rows keep the order of the calls. The median is the element at half the
    // size: with 20 rounds index 10, the upper of the two middle values.
    std::sort(outside.begin(), outside.end());
    std::printf(
        "mean per call: total %.3f ms, network %.3f ms, outside the network %.3f ms (median %.3f "
        "ms)\n",
        sum_total / n, sum_net / n, sum_out / n, outside[outside.size() / 2]);

    // Parsing and statistics alone over the same twelve answers.
    std::vector<std::string> bodies;
    httplib::Client client("127.0.0.1", sim.port());
    size_t records = 0;
    // The answers are fetched once, before the clock of the second measurement starts, so no
    // network time enters it.
    for (const std::string& ym : m::_month_labels(platform::today(), 12)) {
        auto res = client.Get(
            std::string(
                "/1613000/RTMSDataSvcAptTrade/getRTMSDataSvcAptTrade?serviceKey=b&LAWD_CD=") +
            district->lawd_cd + "&DEAL_YMD=" + ym + "&numOfRows=1000");
        // A month whose request fails is left out, so the number of answers printed at the end can
        // be below twelve.
        if (res && res->status == 200) bodies.push_back(res->body);
    }
    // The pass over the answers is repeated and the time divided by this number, which evens out
    // the jitter of a single short pass.
    const int inner = 200;
    const auto p0 = Clock::now();
    // Gathers a result from each pass and is printed at the end, so the compiler cannot drop the
    // measured work as unused.
    long long checksum = 0;
    for (int k = 0; k < inner; ++k) {
        std::vector<long long> all, same;
        for (const std::string& body : bodies) {
            const m::ApiResponse r = m::_parse_response(body);
            if (m::_answer_outcome(r) != m::MonthOutcome::Ok) continue;
            for (const m::TradeItem& it : r.items) {
                if (it.text("umdNm") != complex->dong || m::_is_cancelled_deal(it)) continue;
                const auto price = m::_parse_amount(it.text("dealAmount"));
                if (!price) continue;
                all.push_back(*price);
                // A sale counts for the complex when its name matches either of the two names the
                // world gives it.
                if (m::_matches_any_complex(it.text("aptNm"), {complex->name, complex->kakao_name}))
                    same.push_back(*price);
            }
            // Counted in the first pass only; the passes read the same answers, and adding each
            // time would print 200 times the number.
            if (k == 0) records += r.items.size();
        }
        // The complex's own sales are summarized when there are any, else those of the whole dong.
        checksum += m::_summarize(m::_filter_outliers(same.empty() ? all : same)).avg;
    }
    const double per = ms(Clock::now() - p0) / inner;
    std::printf(
        "parsing and statistics alone: %zu answers, %zu records, %.3f ms per call (checksum "
        "%lld)\n",
        bodies.size(), records, per, checksum % 1000);
    return 0;
}
