// The watch window and the summary line of the main window's row "매일 아침 자동알림:".
#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QTreeWidget>

#include "app/checklist_popup.h"
#include "app/features/watch/watch_settings_dialog.h"
#include "notify/new_items.h"
#include "tests/app/window_fixture.h"

using namespace windowtest;

namespace {

// The helpers find the watch window and its widgets afresh at each call, so they stay right after
// the window is closed and opened again. The tests then compare three views of the same watches:
// the table, the summary line and the stored file.
class WatchWindowTest : public WindowTest {
protected:
    app::WatchSettingsDialog* open_watches() {
        click(QStringLiteral("watch_settings_button"));
        settle();
        return watch_window();
    }
    // The dialog is a child of the main window, so null means that it is not open. The table
    // helpers below do not check for that and need an open window.
    app::WatchSettingsDialog* watch_window() const {
        return app_ ? app_->findChild<app::WatchSettingsDialog*>() : nullptr;
    }
    QString summary() const { return find<QLabel>(QStringLiteral("watch_summary_lbl"))->text(); }
    // Gives start, end, facility and region. A row that does not exist gives an empty list, so a
    // comparison fails instead of crashing.
    QStringList table_row(int r) const {
        QStringList out;
        QTreeWidgetItem* item = watch_window()->table()->topLevelItem(r);
        if (!item) return out;
        for (int c = 0; c < 4; ++c) out << item->text(c);
        return out;
    }
    int table_rows() const { return watch_window()->table()->topLevelItemCount(); }
    QString error() const { return find<QLabel>(QStringLiteral("watch_error_lbl"))->text(); }
    QString button_text(const char* name) const {
        return find<QPushButton>(QString::fromUtf8(name))->text();
    }
    // The popup is searched among the top-level windows, and only a visible one counts, so a
    // closed popup that still waits for deletion is passed over.
    app::ChecklistPopup* open_popup() const {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<app::ChecklistPopup*>(w); p && p->isVisible()) return p;
        return nullptr;
    }
    // The names are the whole choice: every other box is unticked. A name that the popup does not
    // list is ignored without a failure, so callers check the button's text or the districts
    // afterwards.
    void tick(const QStringList& names) {
        click(QStringLiteral("watch_sigungu_button"));
        app::ChecklistPopup* popup = open_popup();
        ASSERT_NE(popup, nullptr);
        for (QCheckBox* box : popup->boxes()) box->setChecked(names.contains(box->text()));
        QTest::mouseClick(popup->findChild<QPushButton*>(QStringLiteral("checklist_ok")),
                          Qt::LeftButton);
        settle();
    }
    void set_date(const char* name, const QDate& d) const {
        find<QDateEdit>(QString::fromUtf8(name))->setDate(d);
    }
};

TEST_F(WatchWindowTest, TheWindowAsItOpens) {
    open_main();
    EXPECT_EQ(summary(), "설정 안 됨 (전체 신건 알림)");
    app::WatchSettingsDialog* w = open_watches();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "기간 한정 알림 설정 (최대 5개)");
    EXPECT_EQ(w->size(), QSize(620, 520));
    EXPECT_EQ(find<QLabel>(QStringLiteral("watch_hint"))->text(),
              "설정한 기간 동안 자동알림에서 그 지역+시설물이 '가능'인 신건만 카카오톡으로 "
              "알려줍니다.");
    EXPECT_EQ(find<QLabel>(QStringLiteral("watch_region_hint"))->text(),
              "지역을 '전국'으로 두면 전국 대상입니다.");
    QTreeWidget* table = w->table();
    EXPECT_EQ(table->headerItem()->text(0), "시작일");
    EXPECT_EQ(table->headerItem()->text(1), "종료일");
    EXPECT_EQ(table->headerItem()->text(2), "시설");
    EXPECT_EQ(table->headerItem()->text(3), "지역");
    EXPECT_EQ(table->columnWidth(0), 100);
    EXPECT_EQ(table->columnWidth(2), 140);
    EXPECT_EQ(table_rows(), 0);
    // Both editors start at the same day, 2025-03-10. The test of reversed dates depends on it: it
    // moves only the start to the 20th to put it after the end.
    EXPECT_EQ(find<QDateEdit>(QStringLiteral("watch_start_entry"))->text(), "2025-03-10");
    EXPECT_EQ(find<QDateEdit>(QStringLiteral("watch_end_entry"))->text(), "2025-03-10");
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("watch_facility_entry"))->text(), "");
    auto* province = find<app::ChoiceBox>(QStringLiteral("watch_sido_combo"));
    EXPECT_EQ(province->value(), "전국");
    // The whole-country entry stands above the provinces and is the one chosen at first.
    EXPECT_EQ(province->values().front(), "전국");
    EXPECT_EQ(province->values().at(1), "서울특별시");
    EXPECT_FALSE(province->isEditable());
    EXPECT_EQ(button_text("watch_sigungu_button"), "전체");
    EXPECT_EQ(error(), "");

    // A second opening, by the button or the menu entry, raises the same window.
    click(QStringLiteral("watch_settings_button"));
    // The menu entry is found by its text, which is the same as the window's title without the
    // limit in brackets.
    QAction* menu_entry = nullptr;
    for (QAction* a : app_->findChildren<QAction*>())
        if (a->text() == "기간 한정 알림 설정") menu_entry = a;
    ASSERT_NE(menu_entry, nullptr);
    menu_entry->trigger();
    settle();
    // Both the count and the pointer are checked: a window closed and made anew would also give a
    // count of one.
    EXPECT_EQ(app_->findChildren<app::WatchSettingsDialog*>().size(), 1);
    EXPECT_EQ(watch_window(), w);
}

TEST_F(WatchWindowTest, ADateTypedOverTheEditorsIsTakenWhole) {
    open_main();
    open_watches();
    auto* start = find<QDateEdit>(QStringLiteral("watch_start_entry"));
    auto* end = find<QDateEdit>(QStringLiteral("watch_end_entry"));
    // How the text is replaced before typing: all of it selected (Ctrl+A, a drag over
    // it), the cursor at its start, or the first section chosen by a click into it.
    enum class Over { All, Start, Click };
    // The separators may be a hyphen, a dot, a slash or none, and month and day may have one digit
    // when separated. "2028/2/5" must give 5 February, with no digit running over into the next
    // section.
    const struct {
        Over over;
        const char* typed;
        QDate date;
    } cases[] = {
        {Over::All, "2028-02-15", QDate(2028, 2, 15)},
        {Over::All, "2028.02.15", QDate(2028, 2, 15)},
        {Over::All, "2028/2/5", QDate(2028, 2, 5)},
        {Over::All, "2028-1-5", QDate(2028, 1, 5)},
        {Over::All, "20280215", QDate(2028, 2, 15)},
        {Over::Start, "2028-02-15", QDate(2028, 2, 15)},
        {Over::Click, "2028-02-15", QDate(2028, 2, 15)},
        {Over::Click, "2024-12-31", QDate(2024, 12, 31)},
    };
    for (const auto& c : cases) {
        const char* const over_names[] = {"all selected", "cursor at the start", "click"};
        SCOPED_TRACE(std::string(c.typed) + ", " + over_names[static_cast<int>(c.over)]);
        // No case types this date, so an editor that ignores the keys fails instead of passing on
        // its old value.
        start->setDate(QDate(2025, 3, 10));
        start->setFocus();
        // Starting in the day section makes the test strict: if Ctrl+A, Home or the click did not
        // lead back to the year, the typed digits would land in the day.
        start->setCurrentSection(QDateTimeEdit::DaySection);
        switch (c.over) {
            case Over::All:
                QTest::keyClick(start, Qt::Key_A, Qt::ControlModifier);
                break;
            case Over::Start:
                QTest::keyClick(start, Qt::Key_Home);
                break;
            case Over::Click: {
                // Into the text, on the year's first digit.
                auto* text = start->findChild<QLineEdit*>();
                // The click goes to the line edit inside the editor, 3 pixels from its left edge,
                // because that is where the text and its cursor are.
                QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(3, text->height() / 2));
                break;
            }
        }
        QTest::keyClicks(start, QString::fromUtf8(c.typed));
        EXPECT_EQ(start->date(), c.date);
    }

    // The typed dates are the watch's.
    start->setDate(QDate(2025, 3, 10));
    start->setFocus();
    QTest::keyClick(start, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(start, QStringLiteral("2028-02-15"));
    // The end date is typed in another form than the start, with dots, and the row below must show
    // both with hyphens.
    end->setFocus();
    QTest::keyClick(end, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(end, QStringLiteral("2028.03.01"));
    type_into(QStringLiteral("watch_facility_entry"), QStringLiteral("주차장"));
    click(QStringLiteral("watch_add_button"));
    EXPECT_EQ(error(), "");
    ASSERT_EQ(table_rows(), 1);
    EXPECT_EQ(table_row(0), (QStringList{"2028-02-15", "2028-03-01", "주차장", "전국"}));
}

TEST_F(WatchWindowTest, AddingShowsFailuresKeepsInputsAndResetsOnSuccess) {
    open_main();
    open_watches();
    // The district button asks for a province first.
    click(QStringLiteral("watch_sigungu_button"));
    // The province is still "전국", which has no districts to choose from, so a box appears in place
    // of the popup.
    EXPECT_EQ(boxes(), (std::vector<std::string>{"info|안내|먼저 지역(시도)을 선택하세요."}));
    EXPECT_EQ(open_popup(), nullptr);

    choose("watch_sido_combo", QStringLiteral("서울특별시"));
    tick({QStringLiteral("강남구"), QStringLiteral("서초구")});
    // The text is the first district and the number of the others: two chosen gives "외 1곳".
    // Ticking them in the other order does not change which one is first.
    EXPECT_EQ(button_text("watch_sigungu_button"), "서초구 외 1곳");  // options-file order
    EXPECT_EQ(watch_window()->districts(), (QStringList{"서초구", "강남구"}));

    // No facility: the message, and every input stays.
    click(QStringLiteral("watch_add_button"));
    EXPECT_EQ(error(), "시설물 이름을 입력하세요.");
    EXPECT_EQ(button_text("watch_sigungu_button"), "서초구 외 1곳");
    // Reversed dates.
    type_into(QStringLiteral("watch_facility_entry"), QStringLiteral("  주차장 "));
    // The end still stands at 2025-03-10, so this start is ten days too late.
    set_date("watch_start_entry", QDate(2025, 3, 20));
    click(QStringLiteral("watch_add_button"));
    EXPECT_EQ(error(), "시작일이 종료일보다 늦을 수 없습니다.");
    // The spaces typed around the name stay in the field after a refusal; the row added later
    // shows the name without them.
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("watch_facility_entry"))->text(), "  주차장 ");
    EXPECT_EQ(table_rows(), 0);

    // Only the end is corrected. The facility and the districts must have survived both refusals,
    // or the row checked below could not be complete.
    set_date("watch_end_entry", QDate(2025, 3, 24));
    click(QStringLiteral("watch_add_button"));
    EXPECT_EQ(error(), "");
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("watch_facility_entry"))->text(), "");
    EXPECT_EQ(find<app::ChoiceBox>(QStringLiteral("watch_sido_combo"))->value(), "전국");
    EXPECT_EQ(button_text("watch_sigungu_button"), "전체");
    EXPECT_TRUE(watch_window()->districts().isEmpty());
    // Success resets the facility and the region but leaves the dates, so several watches for one
    // period can be entered in a row.
    EXPECT_EQ(find<QDateEdit>(QStringLiteral("watch_start_entry"))->text(), "2025-03-20");
    ASSERT_EQ(table_rows(), 1);
    EXPECT_EQ(table_row(0),
              (QStringList{"2025-03-20", "2025-03-24", "주차장", "서울특별시 서초구 외 1곳"}));
    EXPECT_EQ(summary(), "1. 주차장 (서울특별시 서초구 외 1곳) 2025-03-20~2025-03-24");
    // Read back through the notify side, which shows that the add itself stored the watch, without
    // closing the window.
    const auto stored = notify::load_watches();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].시군구, (QStringList{"서초구", "강남구"}));

    // A whole-country watch of one day.
    type_into(QStringLiteral("watch_facility_entry"), QStringLiteral("주유소"));
    // The end is still 2025-03-24 from the watch before, so both dates are now equal. That is
    // allowed: only a start after the end is refused.
    set_date("watch_start_entry", QDate(2025, 3, 24));
    click(QStringLiteral("watch_add_button"));
    ASSERT_EQ(table_rows(), 2);
    EXPECT_EQ(table_row(1), (QStringList{"2025-03-24", "2025-03-24", "주유소", "전국"}));
    // Each watch is numbered from 1 and the parts are joined by "  /  " on one line.
    EXPECT_EQ(summary(),
              "1. 주차장 (서울특별시 서초구 외 1곳) 2025-03-20~2025-03-24  /  2. 주유소 (전국) "
              "2025-03-24~2025-03-24");
}

TEST_F(WatchWindowTest, ChoosingAnotherProvinceEmptiesTheDistricts) {
    open_main();
    open_watches();
    choose("watch_sido_combo", QStringLiteral("경기도"));
    tick({QStringLiteral("화성시")});
    EXPECT_EQ(button_text("watch_sigungu_button"), "화성시");
    // The chosen districts belong to the old province, so keeping them would pair 부산광역시 with 화성시.
    choose("watch_sido_combo", QStringLiteral("부산광역시"));
    EXPECT_EQ(button_text("watch_sigungu_button"), "전체");
    EXPECT_TRUE(watch_window()->districts().isEmpty());
}

TEST_F(WatchWindowTest, DeletingRemovesTheTopmostSelectedRow) {
    notify::save_watches(
        {{QStringLiteral("2025-03-01"), QStringLiteral("2025-03-31"), QStringLiteral("a"), {}, {}},
         {QStringLiteral("2025-03-01"), QStringLiteral("2025-03-31"), QStringLiteral("b"), {}, {}},
         {QStringLiteral("bad"), QStringLiteral("2025-03-31"), QStringLiteral("c"), {}, {}}});
    open_main();
    // The list was stored before the window opened, so the line is filled at the start. The bad
    // date is shown as it is stored.
    EXPECT_EQ(summary(),
              "1. a (전국) 2025-03-01~2025-03-31  /  2. b (전국) 2025-03-01~2025-03-31  /  3. c "
              "(전국) bad~2025-03-31");
    open_watches();
    ASSERT_EQ(table_rows(), 3);  // an entry with a bad date is listed all the same
    click(QStringLiteral("watch_delete_button"));  // no selection: nothing
    EXPECT_EQ(table_rows(), 3);
    QTreeWidget* table = watch_window()->table();
    // The lower row is selected first on purpose: b must go because it stands higher, not because
    // of the order of selection.
    table->topLevelItem(2)->setSelected(true);
    table->topLevelItem(1)->setSelected(true);
    click(QStringLiteral("watch_delete_button"));
    // One press removes one row, though two were selected.
    ASSERT_EQ(table_rows(), 2);
    EXPECT_EQ(table_row(0).at(2), "a");
    EXPECT_EQ(table_row(1).at(2), "c");
    EXPECT_EQ(notify::load_watches().size(), 2u);
    // The numbers follow the position in the list, so c moves from 3 to 2 when b is gone.
    EXPECT_EQ(summary(), "1. a (전국) 2025-03-01~2025-03-31  /  2. c (전국) bad~2025-03-31");
}

TEST_F(WatchWindowTest, ClosingRefreshesTheSummaryLine) {
    open_main();
    open_watches();
    // Another program (a settings restore) replaces the file meanwhile.
    notify::save_watches({{QStringLiteral("2025-04-01"),
                           QStringLiteral("2025-04-02"),
                           QStringLiteral("창고"),
                           QStringLiteral("경기도"),
                           {}}});
    // The line does not follow the file by itself: it still shows the state from before the
    // watches were replaced.
    EXPECT_EQ(summary(), "설정 안 됨 (전체 신건 알림)");
    // Closing reads the stored watches again, though nothing was added or deleted in this window.
    click(QStringLiteral("watch_close_button"));
    settle();
    EXPECT_EQ(summary(), "1. 창고 (경기도) 2025-04-01~2025-04-02");
    EXPECT_EQ(watch_window(), nullptr);
    // It opens afresh.
    ASSERT_NE(open_watches(), nullptr);
    // The new window lists the replaced file's watch, which the first one had never shown.
    EXPECT_EQ(table_rows(), 1);
}

}  // namespace
