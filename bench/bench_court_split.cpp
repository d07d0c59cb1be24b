// bench_court_split [case…] [--order default|districts|categories|all] [--profile]: the condition
// search (search::search_auctions) of large searches against the simulated court site, with the
// window's sale period (today to today + 14). Cases: gangnam (서울특별시 강남구, all
// categories), seoul (서울특별시 without a district), gyeonggi (all 44 districts of
// 경기도); without a case, all three. For each case and split order it prints the items
// read against the site's count and against the simulator's own list, the items not
// read, the wall time, the searches made and how many were extra splits, and the floor
// of the fixed waits of those searches (court_timing.h) with the wall time's ratio to it.
// With --profile, the time of each kind of call of the site is printed as well.
// Not a test: it prints figures and never fails on a slow machine.
#include <httplib.h>

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/browser/browser.h"
#include "platform/paths.h"
#include "search/auction_search.h"
#include "search/auction_search_p.h"
#include "search/browser_court_site.h"
#include "search/court_timing.h"
#include "search/options.h"
#include "tests/support/program_folder.h"
#include "tests/support/sim_process.h"

namespace {

using platform::Json;

struct Case {
    const char* key;
    QString sido;
    std::optional<QStringList> sigungu;
};

// The simulator's own rows of a province (or one district) within the period.
long long sim_count(int port, const QString& sido, const std::optional<QString>& sigungu,
                    const QDate& from, const QDate& to) {
    httplib::Client c("127.0.0.1", port);
    QByteArray path = "/__sim/court/items?sido=" + sido.toUtf8().toPercentEncoding();
    if (sigungu) path += "&sigungu=" + sigungu->toUtf8().toPercentEncoding();
    auto res = c.Get(path.toStdString());
    if (!res || res->status != 200) return -1;
    const Json items = platform::parse_json(res->body)["items"];
    long long n = 0;
    for (const Json& row : items) {
        const QDate d = QDate::fromString(QString::fromStdString(row["maeGiil"].get<std::string>()),
                                          QStringLiteral("yyyyMMdd"));
        if (d.isValid() && d >= from && d <= to) ++n;
    }
    return n;
}

// The court site with the time of each call added up, for --profile: where the wall
// time beyond the fixed waits goes.
class TimedSite final : public search::CourtSite {
public:
    explicit TimedSite(search::CourtSite& site) : site_(site) {}

    void open_detail_search() override {
        timed("open form", [&] { site_.open_detail_search(); });
    }
    bool fill_conditions(const search::RegionQuery& q) override {
        bool ok = false;
        timed("fill conditions", [&] { ok = site_.fill_conditions(q); });
        return ok;
    }
    search::SiteAnswer submit() override {
        search::SiteAnswer a;
        timed("submit (page 1)", [&] { a = site_.submit(); });
        return a;
    }
    bool has_page_button(int n) override {
        bool b = false;
        timed("page button check", [&] { b = site_.has_page_button(n); });
        return b;
    }
    search::SiteAnswer fetch_page(int n) override {
        search::SiteAnswer a;
        timed("further pages", [&] { a = site_.fetch_page(n); });
        return a;
    }
    QStringList middle_categories(const QString& m) override { return site_.middle_categories(m); }
    QStringList sub_categories(const QString& m, const QString& mid) override {
        return site_.sub_categories(m, mid);
    }
    QStringList districts(const QString& p) override { return site_.districts(p); }
    void pause(int ms) override {
        timed("pauses", [&] { site_.pause(ms); });
    }

    void print() const {
        for (const auto& [what, t] : totals_)
            std::printf("  %-18s %4d calls, %8.1f ms\n", what.c_str(), t.first, t.second);
    }

private:
    template <typename F>
    void timed(const char* what, F&& f) {
        QElapsedTimer t;
        t.start();
        f();
        auto& slot = totals_[what];
        ++slot.first;
        slot.second += static_cast<double>(t.nsecsElapsed()) / 1e6;
    }
    search::CourtSite& site_;
    std::map<std::string, std::pair<int, double>> totals_;
};

const char* order_name(const search::SplitOrder& order) {
    if (order == search::default_split_order())
        return "default (period, districts, categories, price)";
    if (order == search::districts_first_split_order())
        return "districts first (districts, period, categories, price)";
    return "categories first (districts, categories, period, price)";
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList wanted;
    QString order_arg = QStringLiteral("default");
    bool profile = false;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QStringLiteral("--profile"))
            profile = true;
        else if (a == QStringLiteral("--order") && i + 1 < argc)
            order_arg = QString::fromLocal8Bit(argv[++i]);
        else
            wanted << a;
    }
    const QDate today(2025, 3, 10);
    const QDate last = today.addDays(14);

    testsupport::SimProcess sim(today.toString(Qt::ISODate));
    testsupport::ProgramFolder folder;
    sim.point(folder);
    platform::override_program_dir(folder.path());

    const Json options = search::load_options();
    const std::vector<Case> cases = {
        {"gangnam", QStringLiteral("서울특별시"), QStringList{QStringLiteral("강남구")}},
        {"seoul", QStringLiteral("서울특별시"), std::nullopt},
        {"gyeonggi", QStringLiteral("경기도"),
         search::option_districts(options, QStringLiteral("경기도"))},
    };
    std::vector<search::SplitOrder> orders;
    const bool all = order_arg == QStringLiteral("all");
    if (all || order_arg == QStringLiteral("default"))
        orders.push_back(search::default_split_order());
    if (all || order_arg == QStringLiteral("districts"))
        orders.push_back(search::districts_first_split_order());
    if (all || order_arg == QStringLiteral("categories"))
        orders.push_back(search::categories_first_split_order());

    // The fixed waits outside the searches: one popup pass at load and the 500 ms of
    // silence that network idle needs.
    const long long start_floor_ms = search::COURT_TIMING.popup_pass_ms + 500;

    for (const Case& c : cases) {
        if (!wanted.isEmpty() && !wanted.contains(QString::fromUtf8(c.key))) continue;
        long long truth = 0;
        if (c.sigungu) {
            for (const QString& d : *c.sigungu)
                truth += sim_count(sim.port(), c.sido, d, today, last);
        } else {
            truth = sim_count(sim.port(), c.sido, std::nullopt, today, last);
        }
        for (const search::SplitOrder& order : orders) {
            search::SearchHooks hooks;
            hooks.order = order;
            QElapsedTimer t;
            t.start();
            search::SearchResult r;
            std::optional<TimedSite> timed;
            if (!profile) {
                search::SearchQuery query;
                query.sido = c.sido;
                query.sigungu = c.sigungu;
                query.date_start = today.toString(QStringLiteral("yyyy.MM.dd"));
                query.date_end = last.toString(QStringLiteral("yyyy.MM.dd"));
                r = search::search_auctions(query, search::DEFAULT_MAX_ITEMS, hooks);
            } else {
                // The same steps as search_auctions, with each call of the site timed.
                browser::Page* page = nullptr;
                std::unique_ptr<browser::Browser> b = search::open_court_page(page);
                search::dismiss_popups(*page);
                search::BrowserCourtSite site(*page);
                timed.emplace(site);
                search::RegionQuery base;
                base.sido = c.sido;
                base.date_start = today.toString(QStringLiteral("yyyy.MM.dd"));
                base.date_end = last.toString(QStringLiteral("yyyy.MM.dd"));
                r = search::_search_districts(*timed, base, c.sigungu, hooks);
                // One popup dismissal with no popup open, as each search makes three.
                QElapsedTimer d;
                d.start();
                for (int i = 0; i < 20; ++i) search::dismiss_popups(*page);
                std::printf("  popup dismissal with nothing open: %.1f ms each\n",
                            static_cast<double>(d.nsecsElapsed()) / 20e6);
                b->close();
            }
            const qint64 wall = t.elapsed();
            std::set<std::string> distinct;
            for (const search::AuctionItem& i : r.items)
                distinct.insert(i.사건고유번호.value_or(QString()).toStdString());
            const long long floor = r.stats.floor_ms + start_floor_ms;
            std::printf("%s: %s %s, %s\n", c.key, c.sido.toUtf8().constData(),
                        c.sigungu
                            ? (c.sigungu->size() == 1 ? c.sigungu->front().toUtf8().constData()
                                                      : QStringLiteral("%1 districts")
                                                            .arg(c.sigungu->size())
                                                            .toUtf8()
                                                            .constData())
                            : "no district",
                        order_name(order));
            std::printf(
                "  items read:    %zu (distinct %zu) of the site's count %lld; simulator "
                "lists %lld; not read %lld%s\n",
                r.items.size(), distinct.size(), r.total, truth, r.not_read(),
                r.complete() ? "" : " (incomplete)");
            std::printf("  searches:      %d, of them %d extra splits\n", r.stats.searches,
                        r.stats.extra_splits);
            std::printf("  wall time:     %.1f s\n", static_cast<double>(wall) / 1000.0);
            std::printf(
                "  fixed waits:   floor %.1f s (searches %.1f s + start %.1f s); wall / "
                "floor %.3f\n",
                static_cast<double>(floor) / 1000.0, static_cast<double>(r.stats.floor_ms) / 1000.0,
                static_cast<double>(start_floor_ms) / 1000.0,
                static_cast<double>(wall) / static_cast<double>(floor));
            if (timed) timed->print();
            std::fflush(stdout);
        }
    }
    return 0;
}
