// The watched items' check of the real `--morning` run: the executable with its search
// worker in headless Chromium against the simulated court site, whose day moves between
// runs (court_today) while named items follow the events a test gives them
// (court_item_events), and KakaoTalk's send-to-me answered by the simulated memo
// endpoint, whose received messages are the test's evidence. The simulator's world is
// fixed for 2026-03-16: 경상북도 청도군 has five items (see test_morning_run.cpp).
#include <gtest/gtest.h>
#include <httplib.h>

#include <QFile>
#include <QProcess>

#include "notify/morning_run.h"
#include "platform/process_tree.h"
#include "search/auction_item.h"
#include "tests/notify/morning_fixture.h"
#include "upkeep/item_state.h"
#include "upkeep/watchlist.h"

namespace {

using platform::Json;

const char* const A = "B0003102024013001464711";   // 2024타경14647, sale 2026-03-17
const char* const B = "B0003102024013003191711";   // 2024타경31917, sale 2026-03-17
const char* const H1 = "B0003102024013000269211";  // 2024타경2692, sale 2026-03-26
// 2025타경41547, sale 2026-03-25, minimum 162,680,000 of 332,000,000 after two 유찰 at
// 대구지방법원 (× 0.7 each)
const char* const H2 = "B0003102025013004154711";

class WatchMorningTest : public morningtest::MorningFixture {
protected:
    void SetUp() override {
        MorningFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(link_kakao("watch-rest-key"));
    }

    // Saves the item as the detail window does: its results row.
    void watch(const char* docid) {
        const auto rows = http().Get((std::string("/__sim/court/items?docid=") + docid).c_str());
        ASSERT_TRUE(rows && rows->status == 200);
        const Json list = Json::parse(rows->body);
        ASSERT_EQ(list["items"].size(), 1u) << docid;
        const search::AuctionItem item = search::parse_item(list["items"][0]);
        upkeep::add_to_watchlist(search::row_map(search::result_row(item)));
    }

    QProcessEnvironment environment(const QString& day) const {
        QProcessEnvironment env = folder_->environment();
        env.insert(QStringLiteral("NURIGOM_TODAY"), day);
        return env;
    }

    // One morning run on the day (the simulated site's day moved with it).
    int run_on(const QString& day) {
        sim_->set_scenario(Json{{"court_today", day.toStdString()}});
        return run_morning_role(environment(day)).exit_code;
    }

    // Every message the memo endpoint received, oldest first.
    QStringList memos() const {
        const auto got = http().Get("/__sim/kakao/memos");
        if (!got || got->status != 200) return {QStringLiteral("(memos unreadable)")};
        QStringList texts;
        for (const Json& m : Json::parse(got->body))
            texts << QString::fromStdString(m["template_object"].value("text", std::string()));
        return texts;
    }

    // The messages received since the last call.
    QStringList new_memos() {
        const QStringList all = memos();
        QStringList fresh = all.mid(seen_);
        seen_ = static_cast<int>(all.size());
        return fresh;
    }

    int seen_ = 0;
};

Json events(std::initializer_list<std::pair<const char*, Json>> items) {
    Json all = Json::object();
    for (const auto& [docid, list] : items) all[docid] = list;
    return all;
}

// Postponed, withdrawn, the D-1 reminder, the day itself and a failed sale with its new
// minimum: each one message on its day, none the day after; the first run is quiet.
TEST_F(WatchMorningTest, EachChangeIsOneMessageOnItsDayAndNoneTheDayAfter) {
    for (const char* id : {A, B, H1, H2}) watch(id);
    sim_->set_scenario(Json{
        {"court_item_events",
         events({{A, Json::array(
                         {{{"on", "2026-03-17"}, {"kind", "postponed"}, {"to", "2026-04-21"}}})},
                 {B, Json::array({{{"on", "2026-03-17"}, {"kind", "withdrawn"}}})},
                 {H1, Json::array()},
                 {H2, Json::array(
                          {{{"on", "2026-03-26"}, {"kind", "failed"}, {"to", "2026-04-22"}}})}})}});

    EXPECT_EQ(run_on(QStringLiteral("2026-03-16")), notify::MORNING_OK);
    EXPECT_EQ(new_memos(), QStringList{});
    EXPECT_EQ(upkeep::load_item_states().states.size(), 4u);  // recorded quietly

    EXPECT_EQ(run_on(QStringLiteral("2026-03-17")), notify::MORNING_OK);
    EXPECT_EQ(new_memos(),
              (QStringList{
                  QStringLiteral("[관심물건] 2024타경14647 매각기일 변경: 2026-03-17 → 2026-04-21"),
                  QStringLiteral("[관심물건] 2024타경31917 취하됨"),
              }));
    EXPECT_EQ(run_on(QStringLiteral("2026-03-18")), notify::MORNING_OK);
    EXPECT_EQ(new_memos(), QStringList{});

    EXPECT_EQ(run_on(QStringLiteral("2026-03-25")), notify::MORNING_OK);
    EXPECT_EQ(new_memos(), (QStringList{
                               QStringLiteral("[관심물건] 2024타경2692 매각기일 D-1: 2026-03-26"),
                               QStringLiteral("[관심물건] 2025타경41547 매각기일 오늘: 2026-03-25"),
                           }));
    EXPECT_EQ(run_on(QStringLiteral("2026-03-26")), notify::MORNING_OK);
    EXPECT_EQ(new_memos(),
              (QStringList{QStringLiteral(
                  "[관심물건] 2025타경41547 유찰 → 최저가 1억 1,387만 6,000원 (34%)")}));
    EXPECT_EQ(run_on(QStringLiteral("2026-03-27")), notify::MORNING_OK);
    EXPECT_EQ(new_memos(), QStringList{});
}

// A run killed while its second message is under way (the memo endpoint holds it, and
// never records it) has kept the state of the first item: the next run sends the second
// change and nothing else. An item the site stops listing is said once.
TEST_F(WatchMorningTest, AKilledRunResendsNothingAndMissesNothing) {
    for (const char* id : {A, B}) watch(id);
    sim_->set_scenario(Json{
        {"court_item_events",
         events({{A, Json::array(
                         {{{"on", "2026-03-17"}, {"kind", "postponed"}, {"to", "2026-04-21"}}})},
                 {B, Json::array({{{"on", "2026-03-17"}, {"kind", "withdrawn"}}})}})}});
    EXPECT_EQ(run_on(QStringLiteral("2026-03-16")), notify::MORNING_OK);
    ASSERT_EQ(new_memos(), QStringList{});

    // The first message gets through, the second is held until the run is killed.
    sim_->set_scenario(Json{{"court_today", "2026-03-17"}, {"kakao_memo_hold_after", 1}});
    QProcess morning;
    start_morning_role(morning, environment(QStringLiteral("2026-03-17")));
    ASSERT_TRUE(morning.waitForStarted());
    const qint64 pid = morning.processId();
    ASSERT_TRUE(testsupport::wait_until(
        [&] {
            const auto held = http().Get("/__sim/kakao/held");
            return held && held->status == 200 && Json::parse(held->body)["held"] == 1;
        },
        240000));
    platform::kill_process_tree(pid);
    ASSERT_TRUE(morning.waitForFinished(15000));
    sim_->set_scenario(Json{{"kakao_memo_hold_after", nullptr}});
    EXPECT_EQ(new_memos(),
              (QStringList{QStringLiteral(
                  "[관심물건] 2024타경14647 매각기일 변경: 2026-03-17 → 2026-04-21")}));

    // The next run takes the dead run's lock over and sends only what was not sent.
    EXPECT_EQ(run_on(QStringLiteral("2026-03-17")), notify::MORNING_OK);
    EXPECT_EQ(new_memos(), (QStringList{QStringLiteral("[관심물건] 2024타경31917 취하됨")}));
    // No longer listed: said once.
    sim_->set_scenario(Json{{"court_hidden_docids", Json::array({B})}});
    EXPECT_EQ(run_on(QStringLiteral("2026-03-18")), notify::MORNING_OK);
    EXPECT_EQ(new_memos(), (QStringList{QStringLiteral(
                               "[관심물건] 2024타경31917 사이트에서 더 이상 조회되지 않습니다")}));
    EXPECT_EQ(run_on(QStringLiteral("2026-03-19")), notify::MORNING_OK);
    EXPECT_EQ(new_memos(), QStringList{});
}

}  // namespace
