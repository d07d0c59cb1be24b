// bench_land_use [addresses]: the facility-check worker (`nurigom-auction --worker
// 토지이용계획_워커`) on 20 demo addresses (the lot addresses among the simulated
// court items) against the simulated land-use site, once with one browser for the whole run
// and once with a browser per address; prints the wall time per address of each and
// their ratio. Not a test: it prints figures and never fails on a slow machine.
#include <httplib.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <set>

#include "landuse/land_use.h"
#include "platform/json_file.h"
#include "tests/support/program_folder.h"
#include "tests/support/sim_process.h"

namespace {

struct Run {
    qint64 ms = 0;
    int exit_code = -1;
    int answered = 0;  // addresses with ok true
    int results = 0;
    QStringList failures;  // "address: message"
};

Run run_worker(const testsupport::ProgramFolder& folder, const QStringList& addresses,
               bool per_address) {
    QTemporaryDir job;
    const QString in = QDir(job.path()).filePath(QStringLiteral("in.json"));
    const QString out = QDir(job.path()).filePath(QStringLiteral("out.json"));
    platform::Json list = platform::Json::array();
    for (const QString& a : addresses) list.push_back(a.toStdString());
    platform::write_json_file(
        in,
        platform::Json{
            {"주소_목록", list}, {"시설", "주차장"}, {"browser_per_address", per_address}},
        platform::JsonStyle::Job);
    QElapsedTimer t;
    t.start();
    const testsupport::RunResult r = testsupport::run_program(
        folder.executable(),
        {QStringLiteral("--worker"), QStringLiteral("토지이용계획_워커"), in, out},
        folder.environment(), folder.path(), 30 * 60 * 1000);
    Run run;
    run.ms = t.elapsed();
    run.exit_code = r.exit_code;
    const platform::Json o = platform::read_json_file(out);
    if (o.is_object() && o["results"].is_object()) {
        for (const auto& [address, result] : o["results"].items()) {
            ++run.results;
            if (result.value("ok", false))
                ++run.answered;
            else
                run.failures << QString::fromStdString(address + ": " +
                                                       platform::json_string(result["error"]));
        }
    }
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int wanted = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    testsupport::SimProcess sim(QStringLiteral("2026-03-16"));
    testsupport::ProgramFolder folder;
    sim.point(folder);

    // Distinct lot addresses of the court items, in the site's order.
    QStringList addresses;
    {
        httplib::Client c("127.0.0.1", sim.port());
        auto res = c.Get("/__sim/court/items");
        const platform::Json items = res ? platform::parse_json(res->body) : platform::Json();
        std::set<QString> seen;
        for (const platform::Json& row : items["items"]) {
            const QString address = QString::fromStdString(row.value("printSt", std::string()));
            // Lot addresses only: a unit address's block ("101동") is no neighbourhood.
            const auto parts = landuse::parse_address(address);
            if (!parts || parts->dong.front().isDigit() || !seen.insert(address).second) continue;
            addresses << address;
            if (addresses.size() == wanted) break;
        }
    }
    if (addresses.isEmpty()) {
        std::fprintf(stderr, "no lot addresses in the simulator's items\n");
        return 1;
    }
    std::printf("addresses: %lld\n", static_cast<long long>(addresses.size()));
    const Run shared = run_worker(folder, addresses, false);
    const Run own = run_worker(folder, addresses, true);
    const double n = static_cast<double>(addresses.size());
    std::printf(
        "one browser for the run:   %7.0f ms per address (total %lld ms, exit %d, %d/%d "
        "answered)\n",
        static_cast<double>(shared.ms) / n, static_cast<long long>(shared.ms), shared.exit_code,
        shared.answered, shared.results);
    std::printf(
        "a browser per address:     %7.0f ms per address (total %lld ms, exit %d, %d/%d "
        "answered)\n",
        static_cast<double>(own.ms) / n, static_cast<long long>(own.ms), own.exit_code,
        own.answered, own.results);
    for (const QString& f : shared.failures)
        std::printf("  not answered: %s\n", f.toUtf8().constData());
    if (shared.ms > 0)
        std::printf("ratio (per address / one): %.2f\n",
                    static_cast<double>(own.ms) / static_cast<double>(shared.ms));
    return 0;
}
