// The window's facility check end to end: the real executable as 토지이용계획_워커,
// headless Chromium, real HTTP over loopback to the simulated land-use site. The
// column fills while the worker runs; rows sharing an address get one answer, rows
// without one keep their cell, and a worker past its time limit is killed.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <map>

#include "app/busy_indicator.h"
#include "app/features/facility/facility_feature_p.h"
#include "app/features/watchlist/case_detail_dialog.h"
#include "platform/process_tree.h"
#include "sim/world.h"
#include "tests/app/sim_window_fixture.h"
#include "tests/landuse/window_rows.h"

using namespace windowtest;
using landusetest::row_with;
using testsupport::wait_until;

namespace {

// This test's live processes whose command line holds the needle: other tests running
// beside it have their own.
std::vector<qint64> own_processes_with(const QString& needle) {
    const std::vector<qint64> mine = platform::descendant_pids(QCoreApplication::applicationPid());
    std::vector<qint64> out;
    for (qint64 pid : testsupport::live_processes_with(needle))
        if (std::find(mine.begin(), mine.end(), pid) != mine.end()) out.push_back(pid);
    return out;
}

// This test's facility workers still alive.
std::vector<qint64> own_workers() {
    return own_processes_with(QStringLiteral("토지이용계획_워커"));
}

// The Chromium processes of this test's workers (their profiles are nurigom-chrome-…).
std::vector<qint64> own_chromium() {
    return own_processes_with(QStringLiteral("nurigom-chrome-"));
}

const sim::District& gangnam() {
    const sim::District* d =
        sim::World::get(testsupport::bin_dir().toStdString()).find("서울특별시", "강남구");
    if (!d) throw std::runtime_error("no 강남구");
    return *d;
}

class FacilityWindowEndToEndTest : public SimWindowTest {
protected:
    void SetUp() override {
        SimWindowTest::SetUp();
        open_main();
    }
    void TearDown() override {
        app::_set_facility_time_limit_override(std::nullopt);
        SimWindowTest::TearDown();
    }
    QString facility_status() const {
        return find<QLabel>(QStringLiteral("facility_status_lbl"))->text();
    }
    QPushButton* facility_button() const {
        return find<QPushButton>(QStringLiteral("facility_button"));
    }
    QString cell(int row) const { return testsupport::shown(*model(), row, app::Col::Facility); }

    // The window is made tall enough first, as a user would, so the row is in view.
    void double_click_result(int row) {
        QWidget* window = tree()->window();
        window->resize(window->width(), std::max(window->height(), 1000));
        SimWindowTest::double_click_result(row);
    }
};

TEST_F(FacilityWindowEndToEndTest, TheColumnFillsRowByRowWhileTheWorkerRuns) {
    const std::string dong = gangnam().dongs.at(0);
    const QString a = QString::fromStdString("서울특별시 강남구 " + dong + " 55-5");
    const QString b = QString::fromStdString("서울특별시 강남구 없는동 7");
    // 주차장 has an image in 제2종일반주거지역 (the simulator's table).
    sim_->set_scenario({{"land_use_zones", {{a.toStdString(), {"제2종일반주거지역"}}}},
                        {"land_use_page_delay_ms", 1500}});
    testsupport::append_texts(*model(), {row_with(QStringLiteral("2024타경1"), a),
                                         row_with(QStringLiteral("2024타경2"), QStringLiteral("-")),
                                         row_with(QStringLiteral("2024타경3"), a),
                                         row_with(QStringLiteral("2024타경4"), b),
                                         row_with(QStringLiteral("2024타경5"), QString())});
    model()->set_facility(1, upkeep::facility_from_text(QStringLiteral("이전")));

    type_into(QStringLiteral("facility_entry"), QStringLiteral("주차장 "));
    click(QStringLiteral("facility_button"));
    EXPECT_EQ(column(app::Col::Facility),
              (QStringList{QStringLiteral("확인 중..."), QStringLiteral("이전"),
                           QStringLiteral("확인 중..."), QStringLiteral("확인 중..."),
                           QStringLiteral("-")}));
    EXPECT_EQ(facility_status(), QStringLiteral("0/2 확인 중..."));
    EXPECT_FALSE(facility_button()->isEnabled());
    auto* busy = find<app::BusyIndicator>(QStringLiteral("facility_busy"));
    ASSERT_NE(busy, nullptr);
    EXPECT_TRUE(busy->isVisible());
    EXPECT_EQ(busy->bar()->text(), QStringLiteral("0/2"));

    // Every distinct state of the column and the status while the run goes on, and of
    // the bar.
    std::vector<std::pair<QStringList, QString>> states;
    std::vector<QString> bars;
    ASSERT_TRUE(wait_until(
        [&] {
            const std::pair<QStringList, QString> now{column(app::Col::Facility),
                                                      facility_status()};
            if (states.empty() || states.back() != now) states.push_back(now);
            const QString bar = busy->busy() ? busy->bar()->text() : QStringLiteral("hidden");
            if (bars.empty() || bars.back() != bar) bars.push_back(bar);
            return facility_button()->isEnabled();
        },
        200000));
    // The bar counted the answered addresses and went away at the end.
    EXPECT_EQ(bars.front(), QStringLiteral("0/2"));
    EXPECT_NE(std::find(bars.begin(), bars.end(), QStringLiteral("1/2")), bars.end());
    EXPECT_EQ(bars.back(), QStringLiteral("hidden"));
    EXPECT_FALSE(busy->busy());
    // The first address's answer showed while the second was still being checked.
    bool partial_seen = false;
    for (const auto& [cells, text] : states) {
        if (cells[0] == "가능" && cells[2] == "가능" && cells[3] == "확인 중..." &&
            text == QStringLiteral("1/2 확인 중..."))
            partial_seen = true;
        // A failed address shows "조회실패" only once the output holds every address
        // and says it is final (or the worker has ended).
        if (cells[3] == "조회실패") {
            EXPECT_TRUE(text == QStringLiteral("2/2 확인 중...") ||
                        text == QStringLiteral("확인 완료: 가능 1 · 불가 0 · 실패 1 (2건)"))
                << text.toStdString();
        }
    }
    EXPECT_TRUE(partial_seen);
    EXPECT_EQ(column(app::Col::Facility),
              (QStringList{QStringLiteral("가능"), QStringLiteral("이전"), QStringLiteral("가능"),
                           QStringLiteral("조회실패"), QStringLiteral("-")}));
    EXPECT_EQ(facility_status(), QStringLiteral("확인 완료: 가능 1 · 불가 0 · 실패 1 (2건)"));
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("facility_stop_button"))->isEnabled());

    // The failed row says why: in its tooltip and in the detail window.
    const QString why = QStringLiteral("조회실패: 읍면동을 찾지 못했습니다: 없는동");
    EXPECT_EQ(model()->data(model()->index(3, 10), Qt::ToolTipRole).toString(), why);
    EXPECT_FALSE(model()->data(model()->index(0, 10), Qt::ToolTipRole).isValid());
    double_click_result(3);
    const auto details = app_->findChildren<app::CaseDetailDialog*>();
    ASSERT_EQ(details.size(), 1);
    EXPECT_EQ(details.front()->findChild<QLabel*>(QStringLiteral("detail_value_10"))->text(), why);
    details.front()->close();

    const QString log = QString::fromUtf8(folder_->read_text(QStringLiteral("_debug.log")));
    EXPECT_TRUE(log.contains(
        QStringLiteral("launching facility-check worker, 2 addresses, facility=주차장")));
    EXPECT_TRUE(log.contains(QStringLiteral("facility-check worker exited, code=0, elapsed=")));
    EXPECT_TRUE(own_workers().empty());
}

TEST_F(FacilityWindowEndToEndTest, AWorkerPastItsTimeLimitIsKilledAndTheCellsStay) {
    const QString a = QString::fromStdString("서울특별시 강남구 " + gangnam().dongs.at(0) + " 56");
    sim_->set_scenario({{"land_use_page_delay_ms", 25000}});
    app::_set_facility_time_limit_override(4.0);
    testsupport::append_texts(*model(), {row_with(QStringLiteral("2024타경1"), a)});
    type_into(QStringLiteral("facility_entry"), QStringLiteral("주차장"));
    click(QStringLiteral("facility_button"));
    ASSERT_TRUE(wait_until([&] { return facility_button()->isEnabled(); }, 60000));
    EXPECT_EQ(facility_status(), QStringLiteral("시간 초과"));
    EXPECT_EQ(cell(0), QStringLiteral("확인 중..."));
    const QString log = QString::fromUtf8(folder_->read_text(QStringLiteral("_debug.log")));
    EXPECT_TRUE(log.contains(QStringLiteral("facility check timed out, killing proc")));
    EXPECT_TRUE(wait_until([] { return own_workers().empty(); }, 10000));
}

// "중지" while the worker waits on a parcel the site does not know: the worker and its
// browser are gone at once, the answered address keeps its answer, the rows not yet
// answered get their earlier text back, and the status counts what was answered.
TEST_F(FacilityWindowEndToEndTest, TheStopButtonEndsTheRunAndKeepsTheAnsweredRows) {
    const std::string dong = gangnam().dongs.at(0);
    const QString a = QString::fromStdString("서울특별시 강남구 " + dong + " 57");
    const QString stuck = QString::fromStdString("서울특별시 강남구 " + dong + " 58");
    const QString c = QString::fromStdString("서울특별시 강남구 " + dong + " 59");
    sim_->set_scenario({{"land_use_zones", {{a.toStdString(), {"제2종일반주거지역"}}}},
                        {"land_use_unknown_parcel", Json::array({stuck.toStdString()})}});
    testsupport::append_texts(*model(), {row_with(QStringLiteral("2024타경1"), a),
                                         row_with(QStringLiteral("2024타경2"), stuck),
                                         row_with(QStringLiteral("2024타경3"), c)});
    model()->set_facility(2, upkeep::facility_from_text(QStringLiteral("이전")));
    QPushButton* stop = find<QPushButton>(QStringLiteral("facility_stop_button"));
    EXPECT_FALSE(stop->isEnabled());

    type_into(QStringLiteral("facility_entry"), QStringLiteral("주차장"));
    click(QStringLiteral("facility_button"));
    EXPECT_TRUE(stop->isEnabled());
    // The first address answered; the second one hangs (no result ever shows).
    ASSERT_TRUE(wait_until([&] { return cell(0) == QStringLiteral("가능"); }, 120000));
    ASSERT_TRUE(wait_until([&] { return !own_workers().empty(); }, 10000));
    EXPECT_EQ(cell(1), QStringLiteral("확인 중..."));

    const std::vector<qint64> chromium = own_chromium();
    EXPECT_FALSE(chromium.empty());
    QElapsedTimer took;
    took.start();
    click(QStringLiteral("facility_stop_button"));
    EXPECT_TRUE(facility_button()->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_EQ(column(app::Col::Facility),
              (QStringList{QStringLiteral("가능"), QStringLiteral("-"), QStringLiteral("이전")}));
    EXPECT_EQ(facility_status(), QStringLiteral("중지됨: 가능 1 · 불가 0 · 실패 0 (1/3건 확인)"));
    // The worker and the Chromium it ran are gone.
    ASSERT_TRUE(wait_until(
        [&] {
            if (!own_workers().empty()) return false;
            for (qint64 pid : chromium)
                if (platform::process_alive(pid)) return false;
            return true;
        },
        10000));
    const qint64 gone_ms = took.elapsed();
    std::fprintf(stderr, "[facility stop] worker and browser gone %lld ms after 중지\n",
                 static_cast<long long>(gone_ms));
    const QString log = QString::fromUtf8(folder_->read_text(QStringLiteral("_debug.log")));
    EXPECT_TRUE(log.contains(QStringLiteral("facility check stopped by the user after 1 of 3")));

    // Stopping again, or with nothing running, does nothing.
    click(QStringLiteral("facility_stop_button"));
    EXPECT_EQ(facility_status(), QStringLiteral("중지됨: 가능 1 · 불가 0 · 실패 0 (1/3건 확인)"));
}

// A facility name that the site's table does not list: the run stops on the first
// address, the box names the facility, and the rows not asked keep their text.
TEST_F(FacilityWindowEndToEndTest, AFacilityTheSiteDoesNotListStopsTheRunWithItsName) {
    const std::string dong = gangnam().dongs.at(0);
    const QString a = QString::fromStdString("서울특별시 강남구 " + dong + " 60");
    const QString b = QString::fromStdString("서울특별시 강남구 " + dong + " 61");
    testsupport::append_texts(*model(), {row_with(QStringLiteral("2024타경1"), a),
                                         row_with(QStringLiteral("2024타경2"), b)});
    type_into(QStringLiteral("facility_entry"), QStringLiteral("주차"));
    click(QStringLiteral("facility_button"));
    ASSERT_TRUE(wait_until([&] { return facility_button()->isEnabled(); }, 120000));
    EXPECT_EQ(facility_status(), QStringLiteral("확인 중단: '주차' 항목이 표에 없습니다"));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0],
              "warning|입력 오류|'주차' 항목이 토지이음의 행위가능여부 표에 없어 확인을 "
              "멈췄습니다. 시설 이름을 표에 나온 그대로 입력해주세요(예: 주차장). 비슷한 항목: "
              "주차장");
    EXPECT_EQ(column(app::Col::Facility),
              (QStringList{QStringLiteral("조회실패"), QStringLiteral("-")}));
    EXPECT_EQ(testsupport::tip_shown(*model(), 0, app::Col::Facility),
              QStringLiteral("조회실패: '주차' 항목을 표에서 찾지 못했습니다."));
}

}  // namespace
