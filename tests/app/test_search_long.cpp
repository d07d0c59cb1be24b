// The condition search of many districts through the real window, the real worker,
// headless Chromium and the simulated court site: every item of all 44 districts of
// 경기도, without the window killing the worker. Several minutes: the long tier.
#include <QRegularExpression>
#include <iostream>

#include "search/options.h"
#include "tests/app/search_e2e_fixture.h"

using namespace windowtest;

TEST_F(SearchEndToEndTest, AllDistrictsOfAProvinceReadEveryItemThroughTheWindow) {
    const QStringList districts =
        search::option_districts(search::load_options(), QStringLiteral("경기도"));
    ASSERT_EQ(districts.size(), 44);
    save_conditions("경기도", districts);
    open_main();
    ASSERT_EQ(app_->condition_panel()->sigungu_list(), districts);
    std::multiset<QString> cases;
    for (const QString& d : districts) cases.merge(cases_in_period("경기도", d.toStdString()));
    const auto held = static_cast<long long>(cases.size());

    const QStringList seen = search_and_follow(900000);
    EXPECT_EQ(boxes(), std::vector<std::string>{});
    EXPECT_EQ(status(), QStringLiteral("총 %1건 중 %1건 표시").arg(held));
    EXPECT_EQ(row_count(), held);
    EXPECT_TRUE(table_cases() == cases) << "every item of the site, none twice";
    // The progress counted the districts done and left.
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const QString& t) {
        return t.contains(QStringLiteral("— 지역 43곳 끝, 1곳 남음"));
    })) << seen.join(" | ").toStdString();

    const QString log = QString::fromUtf8(folder_->read_text(QStringLiteral("_debug.log")));
    EXPECT_FALSE(log.contains(QStringLiteral("search timed out"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("worker process exited, code=0")));
    // The figures of the run, for the record (the benchmark holds the goal).
    const QRegularExpression figures(
        QStringLiteral("search_auctions returned .*|worker process exited, .*"));
    for (auto it = figures.globalMatch(log); it.hasNext();)
        std::cout << it.next().captured(0).toStdString() << "\n";
}
