// The watched items' state: the comparison of one check with the last known state
// (the lines the bidder gets, in order, and the state kept after each), the D-day
// texts, the file with its damaged form kept aside.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/json_file.h"
#include "tests/support/temporary_program_folder.h"
#include "upkeep/item_state.h"

namespace {

using platform::Json;
using namespace upkeep;

// One day after the 확인시각 that state() sets, so a kept state carrying this time must have taken it
// from the new check and not from the old state.
const QDateTime READ_AT(QDate(2027, 1, 2), QTime(7, 30));

// An item as the case-number search gives it.
search::AuctionItem item(const char* sale_date, long long minimum, long long misses,
                         const char* status = nullptr) {
    // Address, case number and appraisal are fixed; the tests vary the rest. A null status leaves
    // 진행상태 at its default, which the comparison below reports as 진행 when an earlier 정지 is gone.
    search::AuctionItem i;
    i.사건번호 = QStringLiteral("2024타경12345");
    i.소재지 = QStringLiteral("서울특별시 강남구 역삼동 123");
    i.감정가 = 196'875'000;
    i.최저매각가 = minimum;
    i.매각기일 = QString::fromUtf8(sale_date);
    i.유찰횟수 = misses;
    if (status) i.진행상태 = QString::fromUtf8(status);
    return i;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a fixture's state, written out in full
ItemState state(const char* sale_date, long long minimum, long long misses, int reminded = 0,
                const char* status = "") {
    // 알림 holds the last reminder step given: 0 for none, 3 once the D-3 or D-2 line is out, 1 once
    // the D-1 or same-day line is out. 최근변경 and 조회안됨 stay at their defaults, so a test that needs
    // them sets them itself.
    ItemState s;
    s.매각기일 = QString::fromUtf8(sale_date);
    s.최저매각가 = minimum;
    s.감정가 = 196'875'000;
    s.유찰횟수 = misses;
    s.상태 = QString::fromUtf8(status);
    s.확인시각 = QDateTime(QDate(2027, 1, 1), QTime(7, 30));
    s.알림 = reminded;
    return s;
}

// Runs compare_state once per row of the table and checks the lines in their exact order, the
// reminder step kept and the check time. A new rule for a line needs a row here, and so does its
// quiet counterpart, since an empty list is what proves that nothing is sent.
TEST(ItemState, EachCheckGivesTheLinesOfWhatChanged) {
    // An empty `old` means the item was never checked, an empty `found` that the search no longer
    // lists it. `today` comes last so that rows can leave it out.
    struct Case {
        const char* why;
        std::optional<ItemState> old;
        std::optional<search::AuctionItem> found;
        std::vector<const char*> lines;
        int reminded_after;  // 알림 of the state kept
        QDate today = QDate(2027, 1, 2);
    };
    // The minimum after one 유찰: 80 % of the appraisal of 196,875,000.
    const long long M = 157'500'000;
    // The percentage is of the appraisal: 126,000,000 / 196,875,000 = 64 %. A quiet first check
    // three days before the sale still keeps step 3, so the next run does not send a late D-3
    // line. Moving the sale date puts the step back to 0, and a near new date raises it again at
    // once: moved to 2027-01-03 with today 2027-01-02, the row expects both the change and D-1,
    // and keeps 1.
    const Case cases[] = {
        {"first check: quiet", std::nullopt, item("2027-01-05", M, 1), {}, 3},
        {"first check, far sale: quiet", std::nullopt, item("2027-02-05", M, 1), {}, 0},
        {"nothing changed", state("2027-02-05", M, 1), item("2027-02-05", M, 1), {}, 0},
        {"postponed",
         state("2027-01-05", M, 1, 3),
         item("2027-02-09", M, 1),
         {"매각기일 변경: 2027-01-05 → 2027-02-09"},
         0},
        {"failed with a lower minimum and a new date",
         state("2026-12-29", M, 1, 1),
         item("2027-02-02", 126'000'000, 2),
         {"유찰 → 최저가 1억 2,600만원 (64%)"},
         0},
        {"minimum lowered without a count",
         state("2027-02-05", M, 1),
         item("2027-02-05", 126'000'000, 1),
         {"유찰 → 최저가 1억 2,600만원 (64%)"},
         0},
        {"minimum raised",
         state("2027-02-05", 126'000'000, 1),
         item("2027-02-05", M, 1),
         {"최저가 변경: 1억 2,600만원 → 1억 5,750만원"},
         0},
        {"withdrawn", state("2027-02-05", M, 1), item("2027-02-05", M, 1, "취하"), {"취하됨"}, 0},
        {"sold on the day, no reminder after",
         state("2027-01-02", M, 1, 1),
         item("2027-01-02", M, 1, "매각"),
         {"매각됨"},
         1},
        {"stopped", state("2027-02-05", M, 1), item("2027-02-05", M, 1, "정지"), {"정지됨"}, 0},
        {"stop lifted",
         state("2027-02-05", M, 1, 0, "정지"),
         item("2027-02-05", M, 1),
         {"상태 변경: 정지 → 진행"},
         0},
        {"D-3",
         state("2027-01-05", M, 1),
         item("2027-01-05", M, 1),
         {"매각기일 D-3: 2027-01-05"},
         3},
        {"D-3 given already",
         state("2027-01-05", M, 1, 3),
         item("2027-01-05", M, 1),
         {},
         3,
         QDate(2027, 1, 3)},
        {"D-2 when the D-3 run was missed",
         state("2027-01-04", M, 1),
         item("2027-01-04", M, 1),
         {"매각기일 D-2: 2027-01-04"},
         3},
        {"D-1 after D-3",
         state("2027-01-03", M, 1, 3),
         item("2027-01-03", M, 1),
         {"매각기일 D-1: 2027-01-03"},
         1},
        {"D-1 given already", state("2027-01-03", M, 1, 1), item("2027-01-03", M, 1), {}, 1},
        {"on the day when D-1 was missed",
         state("2027-01-02", M, 1, 3),
         item("2027-01-02", M, 1),
         {"매각기일 오늘: 2027-01-02"},
         1},
        {"postponed to a near date: the change, then its reminder",
         state("2026-12-31", M, 1, 1),
         item("2027-01-03", M, 1),
         {"매각기일 변경: 2026-12-31 → 2027-01-03", "매각기일 D-1: 2027-01-03"},
         1},
        {"no longer listed",
         state("2027-02-05", M, 1),
         std::nullopt,
         {"사이트에서 더 이상 조회되지 않습니다"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Comparison r = compare_state(c.old, c.found, c.today, READ_AT);
        // Converted to std::string so that the comparison is of texts, not of the table's char
        // pointers, and a failure prints readable lines.
        std::vector<std::string> lines;
        for (const Change& change : r.changes) lines.push_back(change.line.toStdString());
        EXPECT_EQ(lines, std::vector<std::string>(c.lines.begin(), c.lines.end()));
        EXPECT_EQ(r.next.알림, c.reminded_after);
        EXPECT_EQ(r.next.확인시각, READ_AT);
        // Once the last line went out, the state to keep must be the one the whole check ends in;
        // otherwise the next run would repeat or lose something. The guard is needed because
        // back() on an empty list is undefined.
        if (!r.changes.empty()) {
            EXPECT_EQ(r.changes.back().after, r.next);
        }
    }
}

TEST(ItemState, TheStateKeptRemembersTheLastChangeAndGoneOnce) {
    // Feeds the state kept by one comparison into the next, as successive daily runs do. The first
    // check moves the sale from 01-05 to 02-09.
    const QDate day(2027, 1, 2);
    const Comparison postponed = compare_state(state("2027-01-05", 157'500'000, 1, 3),
                                               item("2027-02-09", 157'500'000, 1), day, READ_AT);
    EXPECT_EQ(postponed.next.매각기일, QStringLiteral("2027-02-09"));
    EXPECT_EQ(postponed.next.최근변경, QStringLiteral("매각기일 변경: 2027-01-05 → 2027-02-09"));
    // The day of the change is the `today` argument, not the new sale date.
    EXPECT_EQ(postponed.next.최근변경일, day);
    // The next day nothing is said again, and the last change is kept.
    const Comparison after =
        compare_state(postponed.next, item("2027-02-09", 157'500'000, 1), day.addDays(1), READ_AT);
    // The kept state already has the new date, so the same item compares as unchanged. The change
    // text and its day must survive this quiet check rather than be cleared or moved to the next
    // day.
    EXPECT_TRUE(after.changes.empty());
    EXPECT_EQ(after.next.최근변경, QStringLiteral("매각기일 변경: 2027-01-05 → 2027-02-09"));
    EXPECT_EQ(after.next.최근변경일, day);

    // An item missing from the search gives one line and sets 조회안됨. That flag silences the
    // following check, which finds nothing either. The last known sale date stays, so the item can
    // still be shown with it.
    const Comparison gone =
        compare_state(state("2027-02-05", 157'500'000, 1), std::nullopt, day, READ_AT);
    ASSERT_EQ(gone.changes.size(), 1u);
    EXPECT_TRUE(gone.next.조회안됨);
    EXPECT_EQ(gone.next.매각기일, QStringLiteral("2027-02-05"));
    EXPECT_TRUE(compare_state(gone.next, std::nullopt, day.addDays(1), READ_AT).changes.empty());
    // A first check of an item the site does not list records it quietly.
    const Comparison never = compare_state(std::nullopt, std::nullopt, day, READ_AT);
    EXPECT_TRUE(never.changes.empty());
    EXPECT_TRUE(never.next.조회안됨);
}

// Two lines of one check: the state after the first is what a run keeps when the
// second cannot be sent, so the next run sends only the second again.
TEST(ItemState, EachLineCarriesTheStateToKeepOnceItWentOut) {
    // The old state has reminder step 1 from the earlier sale date. The state after the first line
    // must hold the new date and no longer count that reminder as given; if it kept step 1, the
    // repeated check would treat D-1 as already sent and stay silent.
    const Comparison r =
        compare_state(state("2026-12-31", 157'500'000, 1, 1), item("2027-01-03", 157'500'000, 1),
                      QDate(2027, 1, 2), READ_AT);
    ASSERT_EQ(r.changes.size(), 2u);
    const Comparison again = compare_state(r.changes[0].after, item("2027-01-03", 157'500'000, 1),
                                           QDate(2027, 1, 2), READ_AT);
    ASSERT_EQ(again.changes.size(), 1u);
    EXPECT_EQ(again.changes[0].line, QStringLiteral("매각기일 D-1: 2027-01-03"));
}

TEST(ItemState, MessagesAndDDays) {
    EXPECT_EQ(message_text(QStringLiteral("2024타경12345"),
                           QStringLiteral("매각기일 변경: 2027-01-05 → 2027-02-09")),
              QStringLiteral("[관심물건] 2024타경12345 매각기일 변경: 2027-01-05 → 2027-02-09"));
    // From 2 January to 2 March 2027 is 29 + 28 + 2 = 59 days. The sale day itself reads 오늘, an
    // earlier day 지남, and a text that is no date gives an empty string instead of a wrong count.
    const QDate today(2027, 1, 2);
    const struct {
        const char* date;
        const char* text;
    } cases[] = {{"2027-01-05", "D-3"},
                 {"2027-01-03", "D-1"},
                 {"2027-01-02", "오늘"},
                 {"2027-01-01", "지남"},
                 {"2027-03-02", "D-59"},
                 {"-", ""},
                 {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(d_day_text(QString::fromUtf8(c.date), today).toStdString(), c.text) << c.date;
}

// The watchlist window's two cells: the D-day of the latest known sale date (none once
// the sale ended), the recorded change with its day, a window check's unsent lines
// (reminders left to the D-day), and a window check overtaken by a recorded one.
TEST(ItemState, TheWindowsCellsShowTheLatestKnownFacts) {
    // The recorded state is what the last run kept, the checked comparison what the open window
    // found by itself. These comparisons come from compare_state itself, so the cells are tested
    // with states and lines it really produces.
    const QDate today(2027, 1, 2);
    // A recorded state whose change is already out, with its own day, 2027-01-01, one day before
    // `today`.
    ItemState told = state("2027-02-02", 126'000'000, 2);
    told.최근변경 = QStringLiteral("유찰 → 최저가 1억 2,600만원 (64%)");
    told.최근변경일 = QDate(2027, 1, 1);
    const Comparison postponed = compare_state(state("2027-01-05", 157'500'000, 1, 3),
                                               item("2027-02-09", 157'500'000, 1), today, READ_AT);
    const Comparison withdrawn =
        compare_state(state("2027-01-05", 157'500'000, 1, 3),
                      item("2027-01-05", 157'500'000, 1, "취하"), today, READ_AT);
    const Comparison reminder_only = compare_state(
        state("2027-01-05", 157'500'000, 1), item("2027-01-05", 157'500'000, 1), today, READ_AT);
    // Checked one hour after the window's comparison, so the recorded state is the newer of the
    // two. It has no 최근변경, which is why the overtaken case expects an empty change cell, not the
    // comparison's unsent line.
    ItemState later = state("2027-02-09", 157'500'000, 1);
    later.확인시각 = READ_AT.addSecs(3600);
    // record_date is the sale date stored with the watchlist record, used when there is neither a
    // recorded state nor a window check. An invalid QDate in sale_day stands for no day to count
    // to.
    struct Case {
        const char* why;
        const char* record_date;
        std::optional<ItemState> recorded;
        std::optional<Comparison> checked;
        const char* d_day;
        QDate sale_day;
        const char* change;
        const char* tip;
    };
    // The recorded date wins over the record's: 2026-12-29 is in the record, yet 2027-02-02 gives
    // D-31. The postponed sale on 2027-02-09 gives D-38. The tip repeats the change and adds the
    // time of the check it came from, and it stays empty when there is no change to show.
    const Case cases[] = {
        {"never checked: the record's date", "2027-01-05", std::nullopt, std::nullopt, "D-3",
         QDate(2027, 1, 5), "", ""},
        {"never checked, no date", "-", std::nullopt, std::nullopt, "", QDate(), "", ""},
        {"recorded change", "2026-12-29", told, std::nullopt, "D-31", QDate(2027, 2, 2),
         "2027-01-01 유찰 → 최저가 1억 2,600만원 (64%)",
         "2027-01-01 유찰 → 최저가 1억 2,600만원 (64%)\n확인시각: 2027-01-01 07:30"},
        {"window check: postponed, unsent", "2027-01-05", state("2027-01-05", 157'500'000, 1, 3),
         postponed, "D-38", QDate(2027, 2, 9),
         "2027-01-02 매각기일 변경: 2027-01-05 → 2027-02-09 (미발송)",
         "2027-01-02 매각기일 변경: 2027-01-05 → 2027-02-09 (미발송)\n확인시각: 2027-01-02 "
         "07:30"},
        {"window check: withdrawn, no D-day", "2027-01-05", state("2027-01-05", 157'500'000, 1, 3),
         withdrawn, "", QDate(), "2027-01-02 취하됨 (미발송)",
         "2027-01-02 취하됨 (미발송)\n확인시각: 2027-01-02 07:30"},
        {"window check: only a reminder", "2027-01-05", state("2027-01-05", 157'500'000, 1),
         reminder_only, "D-3", QDate(2027, 1, 5), "", ""},
        {"window check overtaken by a recorded one", "2027-01-05", later, postponed, "D-38",
         QDate(2027, 2, 9), "", ""},
        {"sale day passed", "2026-12-29", state("2026-12-29", 157'500'000, 1), std::nullopt, "지남",
         QDate(2026, 12, 29), "", ""},
    };
    // The table is run with one `today`, so the expected D-day texts all count from 2027-01-02.
    for (const Case& c : cases) {
        const WatchCells cells =
            watch_cells(QString::fromUtf8(c.record_date), c.recorded, c.checked, today);
        EXPECT_EQ(cells.d_day.toStdString(), c.d_day) << c.why;
        EXPECT_EQ(cells.sale_day, c.sale_day) << c.why;
        EXPECT_EQ(cells.change.toStdString(), c.change) << c.why;
        EXPECT_EQ(cells.change_tip.toStdString(), c.tip) << c.why;
    }
}

TEST(ItemState, TheItemOfARecordIsFoundByItsAddress) {
    // The minimum prices 1 and 2 serve as labels that tell which of the two items was returned;
    // case number and sale date are the same in both.
    search::AuctionItem first = item("2027-01-05", 1, 0);
    search::AuctionItem second = item("2027-01-05", 2, 0);
    second.소재지 = QStringLiteral("서울특별시 강남구 역삼동 124");
    const WatchKey key{QStringLiteral("2024타경12345"),
                       QStringLiteral("서울특별시 강남구 역삼동 124")};
    ASSERT_TRUE(item_of_record({first, second}, key));
    EXPECT_EQ(item_of_record({first, second}, key)->최저매각가, 2);
    const WatchKey other{QStringLiteral("2024타경12345"), QStringLiteral("다른 주소")};
    // With several items and no matching address nothing is returned, because a guess could attach
    // another item's prices to the record.
    EXPECT_FALSE(item_of_record({first, second}, other));
    EXPECT_EQ(item_of_record({first}, other)->최저매각가, 1);  // the case's only item
    // An empty search result must give no item, even though a lone item would have been accepted.
    EXPECT_FALSE(item_of_record({}, key));
}

// Each test gets its own program folder, so no state file exists before the first save.
class ItemStateFile : public testsupport::TemporaryProgramFolderTest {};

TEST_F(ItemStateFile, SavesLoadsAndKeepsADamagedFileAside) {
    // A missing file reads as no states, which is the normal first run.
    EXPECT_TRUE(load_item_states().states.empty());
    ItemStates states;
    // The step, status and last change are all filled in, so a field lost in writing or reading
    // would break the equality below.
    ItemState s = state("2027-02-05", 157'500'000, 1, 3, "정지");
    s.최근변경 = QStringLiteral("정지됨");
    s.최근변경일 = QDate(2027, 1, 2);
    states[{QStringLiteral("2024타경12345"), QStringLiteral("서울특별시 강남구 역삼동 123")}] = s;
    // The return value is the path a damaged file was moved to; empty means that nothing had to be
    // moved.
    EXPECT_EQ(save_item_states(states), QString());
    const LoadedItemStates loaded = load_item_states();
    EXPECT_FALSE(loaded.damaged);
    EXPECT_EQ(loaded.states, states);

    // Three kinds of damage: JSON cut off in the middle, valid JSON with an array as its root, and
    // an object whose `items` is a number. The last two parse without error, so the loader has to
    // check the shape as well.
    for (const QByteArray& damaged : {QByteArray(R"({"items": [{"사건번호": "2024타경1)"),
                                      QByteArray(R"([])"), QByteArray(R"({"items": 3})")}) {
        SCOPED_TRACE(damaged.toStdString());
        // Clears the copies set aside in the previous round, so that each kind of damage starts
        // without one.
        for (const QString& old :
             QDir(dir_.path()).entryList({QStringLiteral("관심물건_상태.json.damaged-*")}))
            QFile::remove(QDir(dir_.path()).filePath(old));
        QFile f(item_state_path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(damaged);
        // Closed before loading, so that the bytes are on disk and not in the write buffer.
        f.close();
        const LoadedItemStates read = load_item_states();
        EXPECT_TRUE(read.damaged);
        EXPECT_TRUE(read.states.empty());
        // Saving over a damaged file must first move it aside and return the new path. The bytes
        // there are compared with the damaged input, so no content is lost, and the file at the
        // usual place must hold the new states.
        const QString moved = save_item_states(states);
        ASSERT_FALSE(moved.isEmpty());
        QFile aside(moved);
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), damaged);
        EXPECT_EQ(load_item_states().states, states);
    }
}

}  // namespace
