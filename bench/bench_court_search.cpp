// bench_court_search [runs]: a one-district condition search (search::search_auctions)
// against the simulated court site, several times; prints the median wall time, the
// floor (the fixed waits on that path plus the 500 ms network-idle window), their ratio,
// the browser start time and the time of one 6 MB answer over the protocol pipe. Goals:
// the median within 1.5 s of the floor, the browser started in under 1 s. Not a test: it prints
// figures and never fails on a slow machine.
#include <httplib.h>

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/browser/browser.h"
#include "platform/paths.h"
#include "search/auction_search.h"
#include "search/court_timing.h"
#include "tests/support/program_folder.h"
#include "tests/support/sim_process.h"

namespace {

qint64 median(std::vector<qint64> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

QString list(const std::vector<qint64>& v) {
    QStringList s;
    for (qint64 x : v) s << QString::number(x);
    return s.join(QStringLiteral(", "));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const QString today = QStringLiteral("2026-03-16");
    const QDate day = QDate::fromString(today, Qt::ISODate);

    // Two notice popups at load, no late ones: the dismissal then takes one pass.
    testsupport::SimProcess sim(today,
                                platform::Json{{"court_popups", 2}, {"court_late_popups", 0}});
    testsupport::ProgramFolder folder;
    sim.point(folder);
    platform::override_program_dir(folder.path());

    // A district with a handful of items in the period (one or two result pages, no split).
    QString sido, sigungu;
    int expected = 0;
    {
        httplib::Client c("127.0.0.1", sim.port());
        auto res = c.Get("/__sim/court/summary");
        const platform::Json summary = res ? platform::parse_json(res->body) : platform::Json();
        for (auto it = summary["by_district"].begin(); it != summary["by_district"].end(); ++it) {
            const int n = it.value().get<int>();
            const QString key = QString::fromStdString(it.key());
            if (n >= 5 && n <= 15 && key.contains(QLatin1Char(' '))) {
                sido = key.section(QLatin1Char(' '), 0, 0);
                sigungu = key.section(QLatin1Char(' '), 1);
                expected = n;
                break;
            }
        }
    }
    if (sido.isEmpty()) {
        std::fprintf(stderr, "no suitable district in the simulator's data\n");
        return 1;
    }
    const QString start = day.toString(QStringLiteral("yyyy.MM.dd"));
    const QString end = day.addDays(13).toString(QStringLiteral("yyyy.MM.dd"));

    // Browser start alone, and one answer of 6 MB over the protocol pipe.
    std::vector<qint64> starts, big_answers;
    for (int i = 0; i < runs; ++i) {
        auto b = browser::Browser::launch();
        starts.push_back(b->launch_ms());
        browser::Page& page = b->new_page();
        QElapsedTimer t;
        t.start();
        page.evaluate(QStringLiteral("'가나다ABC123'.repeat(400000)"));
        big_answers.push_back(t.elapsed());
    }

    std::vector<qint64> walls;
    long long total = -1;
    size_t items = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        search::SearchQuery query;
        query.sido = sido;
        query.sigungu = QStringList{sigungu};
        query.date_start = start;
        query.date_end = end;
        const search::SearchResult r = search::search_auctions(query);
        walls.push_back(t.elapsed());
        total = r.total;
        items = r.items.size();
    }

    // Fixed waits on this path: popups at load (one pass of 300 ms), 1,500 ms
    // before the detail-search link, 1,500 ms after the form opens, 200 ms after each
    // period field, 500 ms after the region choice, 800 ms after the province, 400 ms after
    // the district; plus the 500 ms of silence that network idle needs.
    const search::CourtTiming& timing = search::COURT_TIMING;
    const qint64 idle = 500, popups = timing.popup_pass_ms, link = timing.before_link_ms,
                 form = timing.form_open_ms, period = qint64{2} * timing.period_field_ms,
                 region = timing.region_choice_ms + timing.province_ms + timing.district_ms;
    const qint64 floor = idle + popups + link + form + period + region;
    const qint64 wall = median(walls);
    std::printf(
        "court search benchmark: %s %s, %s-%s, %d runs (site total %lld, items %zu; simulator "
        "counts %d in all dates)\n",
        sido.toUtf8().constData(), sigungu.toUtf8().constData(), start.toUtf8().constData(),
        end.toUtf8().constData(), runs, total, items, expected);
    std::printf("browser start:     median %lld ms (runs: %s) goal < 1000 ms\n", median(starts),
                list(starts).toUtf8().constData());
    std::printf("6 MB answer:       median %lld ms (runs: %s)\n", median(big_answers),
                list(big_answers).toUtf8().constData());
    std::printf("search wall time:  median %lld ms (runs: %s)\n", wall,
                list(walls).toUtf8().constData());
    std::printf(
        "floor:             %lld ms (idle %lld + popups %lld + link %lld + form %lld + period %lld "
        "+ region %lld)\n",
        floor, idle, popups, link, form, period, region);
    std::printf("ratio:             %.2f, over the floor by %lld ms (goal: within 1500 ms)\n",
                static_cast<double>(wall) / static_cast<double>(floor), wall - floor);
    return 0;
}
