// The watchlist window's "지금 확인" end to end: the real executable as the search worker,
// headless Chromium and the simulated court site, whose day moves (court_today) while
// named items follow the events a test gives them (court_item_events). The items'
// states are those a first check on the simulator's start day (2026-03-16) records: the
// items as the site shows them then (upkeep::observed_state). The window check compares
// with them, shows the facts in its D-day and 변경 columns and records nothing.
#include <httplib.h>

#include <QFile>
#include <QHeaderView>
#include <set>

#include "app/features/watchlist/watchlist_dialog.h"
#include "app/features/watchlist/watchlist_model.h"
#include "platform/process_tree.h"
#include "search/auction_item.h"
#include "tests/app/sim_window_fixture.h"
#include "upkeep/item_state.h"
#include "upkeep/watchlist.h"

using namespace windowtest;
using testsupport::wait_until;

namespace {

const char* const A = "B0003102024013001464711";   // 2024타경14647, sale 2026-03-17
const char* const B = "B0003102024013003191711";   // 2024타경31917, sale 2026-03-17
const char* const H1 = "B0003102024013000269211";  // 2024타경2692, sale 2026-03-26
// 2025타경41547, sale 2026-03-25, minimum 162,680,000 of 332,000,000 after two 유찰 at
// 대구지방법원 (× 0.7 each)
const char* const H2 = "B0003102025013004154711";

constexpr int CHECK_WAIT_MS = 250000;

class WatchlistCheckTest : public SimWindowTest {
protected:
    WatchlistCheckTest() : SimWindowTest(QStringLiteral("2026-03-16")) {}

    void SetUp() override {
        SimWindowTest::SetUp();
        // Watched and first checked on the start day.
        upkeep::ItemStates states;
        for (const char* id : {A, B, H1, H2}) {
            const search::AuctionItem item = site_item(id);
            upkeep::add_to_watchlist(search::row_map(search::result_row(item)));
            states[upkeep::key_of(upkeep::row_of(search::row_map(search::result_row(item))))] =
                upkeep::observed_state(item, QDateTime(QDate(2026, 3, 16), QTime(7, 0)));
        }
        upkeep::save_item_states(states);
        states_before_ = state_file();
        ASSERT_TRUE(states_before_.contains("2025타경41547"));
    }

    search::AuctionItem site_item(const char* docid) const {
        httplib::Client http("127.0.0.1", sim_->port());
        const auto rows = http.Get((std::string("/__sim/court/items?docid=") + docid).c_str());
        EXPECT_TRUE(rows && rows->status == 200);
        const Json list = platform::parse_json(rows->body);
        EXPECT_EQ(list["items"].size(), 1u) << docid;
        return search::parse_item(list["items"][0]);
    }

    QByteArray state_file() const {
        return folder_->read_text(QStringLiteral("관심물건_상태.json"));
    }

    // The day of the window and of the site.
    void move_to(const QDate& day) {
        platform::set_today(day);
        sim_->set_scenario(Json{{"court_today", day.toString(Qt::ISODate).toStdString()}});
    }

    app::WatchlistDialog* open_watchlist() {
        click(QStringLiteral("watchlist_button"));
        settle();
        const auto lists = app_->findChildren<app::WatchlistDialog*>();
        return lists.empty() ? nullptr : lists.back();
    }

    static void press(app::WatchlistDialog* w, const char* name) {
        settle();
        auto* button = w->findChild<QPushButton*>(QString::fromUtf8(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_TRUE(button->isEnabled()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }

    // Presses "지금 확인" and follows the check to its end.
    void check_and_follow(app::WatchlistDialog* w) {
        press(w, "watchlist_check_button");
        ASSERT_NE(w->check_job(), nullptr);
        ASSERT_TRUE(wait_until(
            [&] {
                note_processes(w->check_job());
                return w->check_job() == nullptr;
            },
            CHECK_WAIT_MS));
    }

    // Per row: case number, D-day, 변경.
    static std::vector<std::vector<std::string>> watch_columns(app::WatchlistDialog* w) {
        const QAbstractItemModel* m = w->table()->results();
        std::vector<std::vector<std::string>> out;
        out.reserve(static_cast<size_t>(w->row_count()));
        for (int r = 0; r < w->row_count(); ++r)
            out.push_back(
                {w->row(r).value(0).toStdString(),
                 m->index(r, app::WatchlistModel::D_DAY_COLUMN).data().toString().toStdString(),
                 m->index(r, app::WatchlistModel::CHANGE_COLUMN).data().toString().toStdString()});
        return out;
    }

    static QString tip(app::WatchlistDialog* w, int row, int column) {
        return w->table()->results()->index(row, column).data(Qt::ToolTipRole).toString();
    }

    QByteArray states_before_;
};

Json events() {
    return Json{
        {A, Json::array({{{"on", "2026-03-17"}, {"kind", "postponed"}, {"to", "2026-04-21"}}})},
        {B, Json::array({{{"on", "2026-03-17"}, {"kind", "withdrawn"}}})},
        {H1, Json::array()},
        {H2, Json::array({{{"on", "2026-03-26"}, {"kind", "failed"}, {"to", "2026-04-22"}}})}};
}

// Ten days on, the check finds a postponed, a withdrawn and a failed item: the columns
// say so, each change marked unsent, the D-day counts to the new dates (none for the
// withdrawn item, "오늘" for the sale of the day), and the state file stays as it was.
TEST_F(WatchlistCheckTest, TheColumnsShowThePostponedFailedAndWithdrawnItems) {
    sim_->set_scenario(Json{{"court_item_events", events()}});
    move_to(QDate(2026, 3, 26));
    open_main();
    app::WatchlistDialog* w = open_watchlist();
    ASSERT_NE(w, nullptr);
    // Before the check: the recorded states, nothing changed yet.
    EXPECT_EQ(watch_columns(w),
              (std::vector<std::vector<std::string>>{{"2024타경14647", "지남", ""},
                                                     {"2024타경31917", "지남", ""},
                                                     {"2024타경2692", "오늘", ""},
                                                     {"2025타경41547", "지남", ""}}));
    EXPECT_EQ(
        w->findChild<QPushButton*>(QStringLiteral("watchlist_check_button"))->toolTip(),
        QStringLiteral("선택한 물건의 진행 상황(매각기일, 최저가, 유찰, 취하 등)을 "
                       "법원경매정보 사이트에서 지금 확인합니다.\n선택한 물건이 없으면 목록의 "
                       "모든 물건을 확인합니다.\n찾은 변경은 '변경' 칸에 (미발송)으로 "
                       "표시되고, 카카오톡 알림은 매일 아침 자동알림이 보냅니다."));
    // On screen the two columns stand right after 소재지.
    const QHeaderView* header = w->table()->header();
    EXPECT_EQ(header->visualIndex(app::WatchlistModel::D_DAY_COLUMN), 2);
    EXPECT_EQ(header->visualIndex(app::WatchlistModel::CHANGE_COLUMN), 3);
    EXPECT_EQ(w->table()->model()->headerData(app::WatchlistModel::CHANGE_COLUMN, Qt::Horizontal),
              QStringLiteral("변경"));

    check_and_follow(w);
    EXPECT_EQ(w->status(), QStringLiteral("확인 완료: 4건, 변경 3건"));
    EXPECT_EQ(boxes(), std::vector<std::string>{});
    EXPECT_EQ(
        watch_columns(w),
        (std::vector<std::vector<std::string>>{
            {"2024타경14647", "D-26", "2026-03-26 매각기일 변경: 2026-03-17 → 2026-04-21 (미발송)"},
            {"2024타경31917", "", "2026-03-26 취하됨 (미발송)"},
            {"2024타경2692", "오늘", ""},
            {"2025타경41547", "D-27",
             "2026-03-26 유찰 → 최저가 1억 1,387만 6,000원 (34%) (미발송)"}}));
    EXPECT_TRUE(
        tip(w, 1, app::WatchlistModel::CHANGE_COLUMN)
            .startsWith(QStringLiteral("2026-03-26 취하됨 (미발송)\n확인시각: 2026-03-26 ")))
        << tip(w, 1, app::WatchlistModel::CHANGE_COLUMN).toStdString();
    EXPECT_EQ(tip(w, 0, app::WatchlistModel::D_DAY_COLUMN), QStringLiteral("매각기일 2026-04-21"));
    EXPECT_EQ(state_file(), states_before_);

    // D-day sorts by the date: the sale of the day, then the new dates, the one without last.
    w->table()->sortByColumn(app::WatchlistModel::D_DAY_COLUMN, Qt::AscendingOrder);
    QStringList order;
    for (int r : w->table()->shown_rows()) order << w->row(r).value(0);
    EXPECT_EQ(order,
              (QStringList{"2024타경2692", "2024타경14647", "2025타경41547", "2024타경31917"}));

    // Only the selected item is checked when one is selected: one case asked.
    w->table()->sortByColumn(-1, Qt::AscendingOrder);
    w->table()->clearSelection();
    w->table()->set_row_selected(1, true);
    check_and_follow(w);
    EXPECT_EQ(w->status(), QStringLiteral("확인 완료: 1건, 변경 1건"));
    EXPECT_EQ(state_file(), states_before_);
}

// "중지" while the worker's browser waits for the site ends the job with its browser;
// nothing is compared and the status says it was stopped.
TEST_F(WatchlistCheckTest, StopEndsTheJobAndComparesNothing) {
    sim_->set_scenario(Json{{"court_item_events", events()}, {"court_search_delay_ms", 60000}});
    move_to(QDate(2026, 3, 26));
    open_main();
    app::WatchlistDialog* w = open_watchlist();
    ASSERT_NE(w, nullptr);
    press(w, "watchlist_check_button");
    EXPECT_EQ(w->status(), QStringLiteral("관심물건 확인 중…"));
    jobs::WorkerJob* job = w->check_job();
    ASSERT_NE(job, nullptr);
    EXPECT_FALSE(w->findChild<QPushButton*>(QStringLiteral("watchlist_check_button"))->isEnabled());
    // The worker reports the first case once its browser runs.
    ASSERT_TRUE(wait_until(
        [&] {
            note_processes(w->check_job());
            return w->status().contains(QStringLiteral("1/4건 조회 중")) && seen_pids_.size() > 1;
        },
        CHECK_WAIT_MS))
        << w->status().toStdString();
    EXPECT_EQ(w->status(), QStringLiteral("관심물건 확인 중… 1/4건 조회 중: 대구지방법원 "
                                          "2024타경14647"));
    const std::set<qint64> processes = seen_pids_;
    press(w, "watchlist_stop_button");
    EXPECT_EQ(w->status(), QStringLiteral("확인 중지됨 — 바뀐 것은 없습니다."));
    EXPECT_EQ(w->check_job(), nullptr);
    EXPECT_TRUE(w->findChild<QPushButton*>(QStringLiteral("watchlist_check_button"))->isEnabled());
    EXPECT_FALSE(w->findChild<QPushButton*>(QStringLiteral("watchlist_stop_button"))->isEnabled());
    for (qint64 pid : processes)
        EXPECT_TRUE(wait_until([&] { return !platform::process_alive(pid); }, 10000)) << pid;
    EXPECT_EQ(watch_columns(w),
              (std::vector<std::vector<std::string>>{{"2024타경14647", "지남", ""},
                                                     {"2024타경31917", "지남", ""},
                                                     {"2024타경2692", "오늘", ""},
                                                     {"2025타경41547", "지남", ""}}));
    EXPECT_EQ(boxes(), std::vector<std::string>{});
    EXPECT_EQ(state_file(), states_before_);
}

// The site answers with its maintenance page: the window says so in words, the
// reader's text behind "자세히", and no state changes.
TEST_F(WatchlistCheckTest, ASiteFailureIsToldAndChangesNoState) {
    sim_->set_scenario(Json{{"court_item_events", events()}, {"court_non_json", true}});
    move_to(QDate(2026, 3, 26));
    open_main();
    app::WatchlistDialog* w = open_watchlist();
    ASSERT_NE(w, nullptr);
    check_and_follow(w);
    const QString sentence = QStringLiteral(
        "법원경매정보 사이트에서 요청한 자료 대신 다른 페이지가 왔습니다. 사이트가 점검 중일 수 "
        "있으니 잠시 후 다시 시도해주세요.");
    ASSERT_EQ(fake_.shown.size(), 1u) << testing::PrintToString(boxes());
    EXPECT_EQ(
        boxes(),
        (std::vector<std::string>{
            ("error|확인 실패|관심물건 확인 중 오류가 발생했습니다:\n" + sentence).toStdString()}));
    EXPECT_TRUE(fake_.shown[0].details.startsWith(QStringLiteral("Response body is not JSON: ")))
        << fake_.shown[0].details.toStdString();
    EXPECT_EQ(w->status(), QStringLiteral("확인 실패: ") + sentence);
    EXPECT_EQ(watch_columns(w),
              (std::vector<std::vector<std::string>>{{"2024타경14647", "지남", ""},
                                                     {"2024타경31917", "지남", ""},
                                                     {"2024타경2692", "오늘", ""},
                                                     {"2025타경41547", "지남", ""}}));
    EXPECT_EQ(state_file(), states_before_);
}

}  // namespace
