// The case detail window and the watchlist windows on the real main window: a
// double-click on a result row, saving with the duplicate refusal, the watchlist
// windows' table, deleting several rows, copying rows back to the results table, the
// refresh after a save from a watchlist-opened detail, a damaged file.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QTreeView>

#include "app/features/watchlist/case_detail_dialog.h"
#include "app/features/watchlist/watchlist_dialog.h"
#include "app/results_view.h"
#include "search/auction_item.h"
#include "tests/app/window_fixture.h"

using namespace windowtest;
using testsupport::wait_until;

namespace {

// Two different addresses. The duplicate test gives both to one case number, so the address and
// the last item() argument are what set its two rows apart.
const char* const GANGNAM = "서울특별시 강남구 역삼동 123-4 래미안역삼 101동 1203호";
const char* const SEOCHO = "서울특별시 서초구 서초동 5";

// A saved record: fifteen texts in the order of the columns.
Json record(const QStringList& texts) {
    // row_map() turns texts into an object by position, so their order matters. Files written by
    // the tests and the records expected in them both come from here, which lets a plain JSON
    // comparison check a save.
    return search::row_map(texts);
}
// Builds the fifteen column texts with only case number, address and the text at index 10
// variable. The fixed prices agree with each other: 210,000,000 of 300,000,000 is 70%. row() and
// values() are compared with the whole list, so its length and order must match the columns.
QStringList texts(const char* case_no, const char* address, const char* checked = "-") {
    return {QString::fromUtf8(case_no),
            QString::fromUtf8(address),
            "아파트",
            "300,000,000",
            "210,000,000",
            "70%",
            "2025-03-17",
            "서울중앙지방법원",
            "경매1계",
            "유찰 1회",
            QString::fromUtf8(checked),
            "1.2억",
            "1.5억",
            "1.9억",
            "85.0㎡"};
}

// Drives the main window as a user would: files go into folder_, buttons are clicked, then the
// tests look at the open windows, the messages collected in fake_.shown and the file on disk.
// Helpers that contain an ASSERT return void, and a failed ASSERT leaves only the helper, not the
// test that called it.
class WatchlistTest : public WindowTest {
protected:
    // Logs in and fills the results table with the items through a search.
    void open_with_results(const Json& items) {
        // The search conditions and the scripted reply are both written before open_main(). The
        // reply carries the items and their number as total, so the later search fills the table
        // with exactly these rows.
        folder_->write_json(
            QStringLiteral("검색조건.json"),
            Json{{"sido", "서울특별시"}, {"sigungu", {"강남구"}}, {"대분류", "건물"}});
        write_script(Json{{"out", {{"ok", true}, {"results", items}, {"total", items.size()}}}});
        open_main();
        // With no items the window is only opened and no search runs. Tests that need nothing but
        // the watchlist file pass an empty array.
        if (items.empty()) return;
        click(QStringLiteral("search_button"));
        // The search runs as a job and is over once search_job() is null. Reading the table before
        // that could find it still empty.
        ASSERT_TRUE(wait_until([&] { return app_->searches().search_job() == nullptr; }, 30000));
        ASSERT_EQ(row_count(), static_cast<int>(items.size()));
        // Drops whatever messages the search left, so a test's first look at boxes() sees only
        // what its own steps caused.
        fake_.shown.clear();
    }

    std::vector<app::CaseDetailDialog*> details() const {
        std::vector<app::CaseDetailDialog*> out;
        // findChildren() searches all descendants and also returns dialogs that are hidden but not
        // yet destroyed. The visibility check leaves the ones the user still has open.
        for (auto* d : app_->findChildren<app::CaseDetailDialog*>())
            if (d->isVisible()) out.push_back(d);
        return out;
    }
    std::vector<app::WatchlistDialog*> watchlists() const {
        std::vector<app::WatchlistDialog*> out;
        for (auto* d : app_->findChildren<app::WatchlistDialog*>())
            if (d->isVisible()) out.push_back(d);
        return out;
    }
    // Takes any window, so it serves both dialog kinds. Events are settled before the click, so
    // the button is in its current state, and after it, so the caller can check the effect at
    // once.
    static void press(QWidget* window, const char* name) {
        settle();
        auto* button = window->findChild<QPushButton*>(QString::fromUtf8(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }
    app::WatchlistDialog* open_watchlist() {
        click(QStringLiteral("watchlist_button"));
        settle();
        // The last visible window is taken for the one just opened. With none visible the result
        // is null, which callers assert on before using it.
        const auto lists = watchlists();
        return lists.empty() ? nullptr : lists.back();
    }
    static QStringList case_column(const app::WatchlistDialog* w) {
        QStringList out;
        for (int r = 0; r < w->row_count(); ++r) out << w->row(r).value(0);
        return out;
    }
    static void select_rows(app::WatchlistDialog* w, std::initializer_list<int> rows) {
        // set_row_selected() is called once per row, so the old selection has to go first;
        // otherwise rows picked earlier would be deleted or copied too.
        w->table()->clearSelection();
        for (int r : rows) w->table()->set_row_selected(r, true);
    }
    static void double_click_watch_row(app::WatchlistDialog* w, int row) {
        app::ResultsView* t = w->table();
        // visualRect() gives viewport coordinates, so the mouse events go to the viewport and not
        // to the table widget itself.
        const QRect rect = t->visualRect(t->view_index(row, 0));
        // A single click at the same point comes before the double-click, as with a real mouse.
        QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        QTest::mouseDClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        settle();
    }
    QString watch_file() const { return folder_->file(QStringLiteral("관심물건.json")); }
    // Reads the file anew on each call, so it shows what is on disk, which can differ from what an
    // open watchlist window still lists.
    Json saved() const { return platform::read_json_file(watch_file()); }
    // Writes past the windows, which are not told about it. Each test calls this before it opens
    // the watchlist window that should list the records.
    void write_watchlist(const Json& records) const {
        platform::write_json_file(watch_file(), records, platform::JsonStyle::Settings);
    }
};

}  // namespace

TEST_F(WatchlistTest, DoubleClickOpensTheDetailWithTheRowsValuesOnePerLine) {
    open_with_results(Json::array({item("2024타경1001", GANGNAM, "d1"),
                                   item("2024타경1002", SEOCHO, "d2", 450000000, 315000000)}));
    // Row 1 has its own case number, address and prices, so a detail that always took the first
    // row would fail here.
    double_click_result(1);
    const auto open = details();
    ASSERT_EQ(open.size(), 1u);
    app::CaseDetailDialog* d = open.front();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("물건 상세 - 2024타경1002"));
    EXPECT_EQ(d->size(), QSize(460, 560));
    struct Line {
        const char* label;
        const char* value;
    };
    // The position in this list is the number in the object names detail_label_0 to
    // detail_label_14 and their values. The four dashes belong to checks that have not run for
    // this row.
    const Line lines[] = {
        {"사건번호:", "2024타경1002"},
        {"소재지:", SEOCHO},
        {"물건종류:", "아파트"},
        {"감정가:", "450,000,000"},
        {"최저매각가:", "315,000,000"},
        {"최저가율:", "70%"},
        {"매각기일:", "2025-03-17"},
        {"법원:", "서울중앙지방법원"},
        {"담당계:", "경매1계"},
        {"유찰횟수:", "유찰 1회"},
        {"행위가능여부:", "-"},
        {"최저실거래가:", "-"},
        {"평균실거래가:", "-"},
        {"최고실거래가:", "-"},
        {"면적:", "85.0㎡"},
    };
    for (int i = 0; i < 15; ++i) {
        auto* label = d->findChild<QLabel*>(QStringLiteral("detail_label_%1").arg(i));
        auto* value = d->findChild<QLabel*>(QStringLiteral("detail_value_%1").arg(i));
        ASSERT_NE(label, nullptr);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(label->text(), QString::fromUtf8(lines[i].label));
        EXPECT_EQ(value->text(), QString::fromUtf8(lines[i].value));
    }
    QStringList buttons;
    for (const char* name :
         {"detail_save_button", "detail_copy_button", "detail_tax_button", "detail_close_button"})
        buttons << d->findChild<QPushButton*>(QString::fromUtf8(name))->text();
    EXPECT_EQ(buttons, (QStringList{"관심물건으로 저장", "사건번호 복사", "취득세 계산", "닫기"}));

    press(d, "detail_copy_button");
    EXPECT_EQ(fake_.clipboard, QStringLiteral("2024타경1002"));
    press(d, "detail_tax_button");  // no tax window given: nothing happens
    EXPECT_TRUE(fake_.shown.empty());
    // Neither copying nor the tax button may create the watchlist file; only saving does.
    EXPECT_FALSE(QFile::exists(watch_file()));
    press(d, "detail_close_button");
    EXPECT_TRUE(details().empty());
}

TEST_F(WatchlistTest, TaxButtonHandsTheRowsItemToTheGivenCall) {
    open_main();
    std::vector<search::AuctionItem> received;
    // The row is rebuilt from texts alone, as for a saved record, so its item must get its numbers
    // back from them: "210,000,000" becomes 210000000.
    const upkeep::ResultRow row = upkeep::row_from_stored_texts(texts("2024타경7", SEOCHO));
    // The main window is the parent and owns the dialog, so the test only closes it. The callback
    // keeps a reference to received, which therefore is declared first.
    auto* d = new app::CaseDetailDialog(
        app_.get(), row, {}, [&](const search::AuctionItem& item) { received.push_back(item); });
    d->show();
    EXPECT_EQ(d->values(), texts("2024타경7", SEOCHO));
    press(d, "detail_tax_button");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], row.item);
    EXPECT_EQ(received[0].최저매각가, 210000000);
    EXPECT_EQ(received[0].사건번호, QStringLiteral("2024타경7"));
    d->close();
}

TEST_F(WatchlistTest, TheDetailOfAResultRowOpensTheTaxWindowWithItsPrice) {
    open_with_results(Json::array({item("2024타경1002", SEOCHO, "d2", 450000000, 315000000)}));
    double_click_result(0);
    ASSERT_EQ(details().size(), 1u);
    press(details().front(), "detail_tax_button");
    QWidget* tax = nullptr;
    // The tax window is a window of its own, so it is looked up among all top-level widgets of the
    // application by object name, and only if visible.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QStringLiteral("acquisition_tax_dialog") && w->isVisible()) tax = w;
    }
    ASSERT_NE(tax, nullptr) << "the tax window opens over the main window";
    auto* price = tax->findChild<QLineEdit*>(QStringLiteral("price_entry"));
    ASSERT_NE(price, nullptr);
    EXPECT_EQ(price->text(), QStringLiteral("315,000,000")) << "the row's minimum sale price";
    tax->close();
}

TEST_F(WatchlistTest, ARowSavedWhileBeingCheckedKeepsItsLastAnswers) {
    open_with_results(Json::array({item("2024타경300", GANGNAM, "d1")}));
    // Both checks are running over the row: prices over an earlier check's figures.
    app_->results_model()->set_facility(
        0, upkeep::FacilityVerdict{
               upkeep::FacilityVerdict::Status::Checking, QStringLiteral("확인 중..."), {}, {}});
    app_->results_model()->set_prices(
        0, upkeep::RowPrices{upkeep::RowPrices::Stage::Checking,
                             realprice::Summary{3, 100000000, 200000000, 300000000},
                             {}});
    // Makes sure both cells really show a running check before saving. Without this the
    // expectations below could pass on a row that was never being checked.
    ASSERT_EQ(testsupport::shown(*model(), 0, app::Col::Facility), "확인 중...");
    ASSERT_EQ(testsupport::shown(*model(), 0, app::Col::TradeMin), "확인 중...");
    double_click_result(0);
    ASSERT_EQ(details().size(), 1u);
    press(details().front(), "detail_save_button");
    EXPECT_EQ(boxes(), (std::vector<std::string>{"info|저장 완료|관심물건에 저장했습니다."}));
    ASSERT_EQ(saved().size(), 1u);
    const Json stored = saved().at(0);
    // The facility check had no earlier answer, so "-" is stored. The price check had figures from
    // before, and those are stored with thousands separators instead of the progress text.
    EXPECT_EQ(stored["행위가능여부"], "-");
    EXPECT_EQ(stored["최저실거래가"], "100,000,000");
    EXPECT_EQ(stored["평균실거래가"], "200,000,000");
    EXPECT_EQ(stored["최고실거래가"], "300,000,000");

    // Brought back, the row shows those answers, not a check that never ends.
    app::WatchlistDialog* w = open_watchlist();
    ASSERT_NE(w, nullptr);
    // Columns 10 to 13: the facility answer, then the lowest, average and highest price.
    EXPECT_EQ(w->row(0).mid(10, 4),
              (QStringList{"-", "100,000,000", "200,000,000", "300,000,000"}));
}

TEST_F(WatchlistTest, SaveThenTheSameItemIsRefusedAndASecondItemOfTheCaseIsSaved) {
    open_with_results(
        Json::array({item("2024타경300", GANGNAM, "d1"), item("2024타경300", SEOCHO, "d2")}));
    double_click_result(0);
    ASSERT_EQ(details().size(), 1u);
    press(details().front(), "detail_save_button");
    EXPECT_EQ(boxes(), (std::vector<std::string>{"info|저장 완료|관심물건에 저장했습니다."}));
    ASSERT_TRUE(saved().is_array());
    EXPECT_EQ(saved(), Json::array({record(testsupport::shown_row(*model(), 0))}));
    // The raw bytes are kept because a JSON comparison would not notice a file that was rewritten
    // with other formatting.
    const QByteArray before = folder_->read_text(QStringLiteral("관심물건.json"));

    fake_.shown.clear();
    press(details().front(), "detail_save_button");
    EXPECT_EQ(boxes(), (std::vector<std::string>{"info|안내|이미 관심물건에 저장되어 있습니다."}));
    EXPECT_EQ(folder_->read_text(QStringLiteral("관심물건.json")), before);

    // Item 2 of the same case, another address: saved beside item 1.
    details().front()->close();
    fake_.shown.clear();
    double_click_result(1);
    ASSERT_EQ(details().size(), 1u);
    press(details().front(), "detail_save_button");
    EXPECT_EQ(boxes(), (std::vector<std::string>{"info|저장 완료|관심물건에 저장했습니다."}));
    // The second item is appended, so the file keeps the order of saving.
    EXPECT_EQ(saved(), Json::array({record(testsupport::shown_row(*model(), 0)),
                                    record(testsupport::shown_row(*model(), 1))}));
}

TEST_F(WatchlistTest, EveryPressOpensANewWindowListingTheFileWithDashesForMissingKeys) {
    // The first record holds the text of a running check. The second has only some keys: "용도"
    // supplies the 물건종류 column, and "비고" adds nothing to the fifteen texts that row() returns.
    write_watchlist(Json::array({record(texts("2024타경201234", GANGNAM, "확인 중...")),
                                 Json::parse(R"({"사건번호": "2023타경9", "용도": "토지",
                                                 "비고": "ignored"})")}));
    open_with_results(Json::array());
    app::WatchlistDialog* first = open_watchlist();
    ASSERT_NE(first, nullptr);
    app::WatchlistDialog* second = open_watchlist();
    ASSERT_EQ(watchlists().size(), 2u);
    EXPECT_NE(first, second);

    EXPECT_EQ(first->windowTitle(), QStringLiteral("관심물건"));
    EXPECT_EQ(first->size(), QSize(1100, 420));
    EXPECT_TRUE(first->isWindow());
    EXPECT_FALSE(first->isModal());
    EXPECT_EQ(first->table()->selectionMode(), QAbstractItemView::ExtendedSelection);
    QStringList headings;
    for (int c = 0; c < 15; ++c)
        headings << first->table()->model()->headerData(c, Qt::Horizontal).toString();
    // The columns fit their texts: the case number and the long address show whole.
    const QFontMetrics fm(first->table()->font());
    // The widths are measured with the table's own font, so the check holds whichever font the
    // machine has. Strictly greater leaves room around the text.
    EXPECT_GT(first->table()->columnWidth(0),
              fm.horizontalAdvance(QStringLiteral("2024타경201234")));
    EXPECT_GT(first->table()->columnWidth(0), fm.horizontalAdvance(QStringLiteral("사건번호")));
    EXPECT_EQ(headings.join(','),
              QStringLiteral("사건번호,소재지,물건종류,감정가,최저매각가,최저가율,"
                             "매각기일,법원,담당계,유찰횟수,행위가능여부,"
                             "최저실거래가,평균실거래가,최고실거래가,면적"));
    ASSERT_EQ(first->row_count(), 2);
    // A check in progress when the item was saved is no answer: "-".
    EXPECT_EQ(first->row(0), texts("2024타경201234", GANGNAM));
    // Two of the fifteen texts come from the record; the other thirteen are dashes.
    EXPECT_EQ(first->row(1), (QStringList{"2023타경9", "-", "토지", "-", "-", "-", "-", "-", "-",
                                          "-", "-", "-", "-", "-", "-"}));
    EXPECT_EQ(first->findChild<QLabel*>(QStringLiteral("watchlist_hint"))->text(),
              QStringLiteral("※ 행을 더블클릭하면 상세 팝업이 뜹니다."));
    EXPECT_TRUE(fake_.shown.empty());

    // A double-click opens that row's detail, whose save is refused: it is saved already.
    double_click_watch_row(first, 0);
    ASSERT_EQ(details().size(), 1u);
    EXPECT_EQ(details().front()->values(), texts("2024타경201234", GANGNAM));
    // The file still says "확인 중..." where the detail shows "-", and the save is refused all the
    // same, so a duplicate is recognised without comparing that column.
    press(details().front(), "detail_save_button");
    EXPECT_EQ(boxes(), (std::vector<std::string>{"info|안내|이미 관심물건에 저장되어 있습니다."}));

    press(second, "watchlist_close_button");
    EXPECT_EQ(watchlists().size(), 1u);
}

TEST_F(WatchlistTest, DeleteRemovesEverySelectedRowInOneWriteAndKeepsTheOrder) {
    // B and C share the case number 2024타경2, so deleting by case number alone would remove both.
    write_watchlist(
        Json::array({record(texts("2024타경1", "A")), record(texts("2024타경2", "B")),
                     record(texts("2024타경2", "C")), record(texts("2024타경4", "D"))}));
    open_with_results(Json::array());
    app::WatchlistDialog* w = open_watchlist();
    ASSERT_NE(w, nullptr);

    press(w, "watchlist_delete_button");
    EXPECT_EQ(boxes(), (std::vector<std::string>{"info|안내|먼저 지울 물건을 선택하세요."}));
    EXPECT_EQ(saved().size(), 4u);

    fake_.shown.clear();
    // The chosen rows are not adjacent. Removing them one by one from the top would shift the
    // rest: once row 0 is gone, C is at 1 and index 2 is D.
    select_rows(w, {0, 2});  // 2024타경1 and item C of 2024타경2
    press(w, "watchlist_delete_button");
    EXPECT_TRUE(fake_.shown.empty());
    EXPECT_EQ(saved(),
              Json::array({record(texts("2024타경2", "B")), record(texts("2024타경4", "D"))}));
    EXPECT_EQ(case_column(w), (QStringList{"2024타경2", "2024타경4"}));
    // The address shows that B is the item of the shared case that stayed.
    EXPECT_EQ(w->row(0).value(1), QStringLiteral("B"));
}

TEST_F(WatchlistTest, CopyPutsTheNewRowsOnTopInReverseOrderAndCountsThem) {
    open_with_results(Json::array({item("2024타경1001", GANGNAM, "d1")}));
    // Kept to show later that copying leaves the searched row's texts alone.
    const QStringList searched = testsupport::shown_row(*model(), 0);
    // The third record has the searched row's case number but another address. Copying counts it
    // as already in the table, while saving, which also looks at the address, would treat it as a
    // new item.
    write_watchlist(
        Json::array({record(texts("2024타경1", "A", "확인 중...")), record(texts("2024타경2", "B")),
                     record(texts("2024타경1001", SEOCHO)), record(texts("2024타경3", "C"))}));
    app::WatchlistDialog* w = open_watchlist();
    ASSERT_NE(w, nullptr);

    press(w, "watchlist_to_main_button");
    EXPECT_EQ(boxes(), (std::vector<std::string>{"info|안내|먼저 가져올 물건을 선택하세요."}));
    EXPECT_EQ(row_count(), 1);

    fake_.shown.clear();
    tree()->setColumnWidth(11, 400);  // wider than any fitted column
    select_rows(w, {0, 1, 2, 3});     // the third one's case is in the table already
    press(w, "watchlist_to_main_button");
    // The two numbers add up to the four selected rows.
    EXPECT_EQ(boxes(), (std::vector<std::string>{"info|완료|3건 추가, 1건은 이미 표에 있습니다"}));
    ASSERT_EQ(row_count(), 4);
    // Each new row goes in at the top, so records 1, 2 and 3 end up as 3, 2, 1 above the searched
    // row.
    EXPECT_EQ(column(app::Col::CaseNo),
              (QStringList{"2024타경3", "2024타경2", "2024타경1", "2024타경1001"}));
    // The saved check in progress reads as no answer.
    EXPECT_EQ(testsupport::shown_row(*model(), 2), texts("2024타경1", "A"));
    EXPECT_EQ(testsupport::shown_row(*model(), 0), texts("2024타경3", "C"));
    EXPECT_EQ(testsupport::shown_row(*model(), 3), searched);
    // The columns were fitted to their texts again.
    EXPECT_LE(tree()->columnWidth(11), app::MAX_COLUMN_WIDTH);

    // All of them are in the table now: nothing is added, and the count says so.
    fake_.shown.clear();
    // The selection in the watchlist window outlasts the first copy, so this press offers the same
    // four rows again.
    press(w, "watchlist_to_main_button");
    EXPECT_EQ(boxes(), (std::vector<std::string>{"info|완료|0건 추가, 4건은 이미 표에 있습니다"}));
    EXPECT_EQ(row_count(), 4);

    // None of them in the table: the plain count.
    fake_.shown.clear();
    // With the results table emptied, records 1 and 3 are both new, and the message leaves out the
    // part about rows already there.
    app_->results_model()->clear();
    select_rows(w, {1, 3});
    press(w, "watchlist_to_main_button");
    EXPECT_EQ(boxes(), (std::vector<std::string>{"info|완료|2건을 결과 표에 추가했습니다."}));
    EXPECT_EQ(row_count(), 2);
}

TEST_F(WatchlistTest, SaveFromAWatchlistOpenedDetailRefreshesOnlyThatWindow) {
    write_watchlist(
        Json::array({record(texts("2024타경1", "A")), record(texts("2024타경2", "B"))}));
    open_with_results(Json::array({item("2024타경1001", GANGNAM, "d1")}));
    app::WatchlistDialog* mine = open_watchlist();
    app::WatchlistDialog* other = open_watchlist();
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(other, nullptr);

    select_rows(mine, {0});
    double_click_watch_row(mine, 0);
    ASSERT_EQ(details().size(), 1u);
    // Held on to because a second detail window opens later and details() will then return both.
    app::CaseDetailDialog* detail = details().front();
    // Meanwhile the other window deletes that item.
    select_rows(other, {0});
    press(other, "watchlist_delete_button");
    EXPECT_EQ(case_column(other), (QStringList{"2024타경2"}));
    // The other window's deletion changed the file but not this window's list, so the two now
    // disagree.
    EXPECT_EQ(case_column(mine), (QStringList{"2024타경1", "2024타경2"}));

    press(detail, "detail_save_button");
    EXPECT_EQ(boxes(), (std::vector<std::string>{"info|저장 완료|관심물건에 저장했습니다."}));
    // The item was gone from the file, so the save appends it after 2024타경2. The reversed order
    // proves that this window read the file again.
    EXPECT_EQ(case_column(mine), (QStringList{"2024타경2", "2024타경1"}));
    EXPECT_EQ(case_column(other), (QStringList{"2024타경2"}));

    // A save from the main table's detail refreshes no watchlist window.
    double_click_result(0);
    app::CaseDetailDialog* from_main = nullptr;
    // Both details are open now; the one that is not the watchlist's came from the results table.
    for (auto* d : details())
        if (d != detail) from_main = d;
    ASSERT_NE(from_main, nullptr);
    press(from_main, "detail_save_button");
    EXPECT_EQ(saved().size(), 3u);
    EXPECT_EQ(case_column(mine), (QStringList{"2024타경2", "2024타경1"}));
    EXPECT_EQ(case_column(other), (QStringList{"2024타경2"}));
    // Only a newly opened window reads the file with all three records; the two older ones keep
    // their lists.
    EXPECT_EQ(case_column(open_watchlist()),
              (QStringList{"2024타경2", "2024타경1", "2024타경1001"}));
}

TEST_F(WatchlistTest, ATruncatedFileIsNamedByTheWindowAndKeptAsideByTheNextSave) {
    const std::string whole = platform::dump_json(
        Json::array({record(texts("2024타경1", "A")), record(texts("2024타경2", "B"))}),
        platform::JsonStyle::Settings);
    // The cut is counted in bytes and takes at least the closing brackets, so the rest is not
    // valid JSON.
    const QByteArray truncated = QByteArray::fromStdString(whole.substr(0, whole.size() - 40));
    folder_->write_text(QStringLiteral("관심물건.json"), truncated);
    open_with_results(Json::array({item("2024타경1001", GANGNAM, "d1")}));

    app::WatchlistDialog* w = open_watchlist();
    ASSERT_NE(w, nullptr);
    settle();
    // The window still opens on a damaged file, with no rows and a single warning.
    EXPECT_EQ(w->row_count(), 0);
    ASSERT_EQ(fake_.shown.size(), 1u);
    EXPECT_EQ(fake_.shown[0].kind, QStringLiteral("warning"));
    EXPECT_EQ(fake_.shown[0].title, QStringLiteral("관심물건 파일 손상"));
    EXPECT_TRUE(fake_.shown[0].text.startsWith(
        QStringLiteral("관심물건 파일이 손상되어 읽을 수 없습니다.\n") + watch_file() + '\n'))
        << fake_.shown[0].text.toStdString();
    // Opening the window only reads: the damaged bytes must still be there for someone to recover.
    EXPECT_EQ(folder_->read_text(QStringLiteral("관심물건.json")), truncated);

    fake_.shown.clear();
    double_click_result(0);
    ASSERT_EQ(details().size(), 1u);
    press(details().front(), "detail_save_button");
    // The end of the copy's name varies, so it is found by pattern, and exactly one copy is
    // expected.
    const QStringList copies =
        QDir(folder_->path()).entryList({QStringLiteral("관심물건.json.damaged-*")}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    const QString kept = QDir(folder_->path()).filePath(copies.first());
    EXPECT_EQ(folder_->read_text(copies.first()), truncated);
    // The note about the file moved aside is part of the save message, so one box appears and not
    // two.
    ASSERT_EQ(fake_.shown.size(), 1u);
    EXPECT_EQ(fake_.shown[0].title, QStringLiteral("저장 완료"));
    EXPECT_EQ(fake_.shown[0].text,
              QStringLiteral("관심물건에 저장했습니다.\n\n손상되어 읽을 수 없던 이전 파일은 다음 "
                             "이름으로 옮겨 두었습니다.\n") +
                  kept);
    // The new file starts over with the saved row alone; nothing is salvaged from the damaged one.
    EXPECT_EQ(saved(), Json::array({record(testsupport::shown_row(*model(), 0))}));
}

// "내보내기" of the watchlist window writes its rows as the results table does: here a
// CSV, its saved texts and the remarks' tag included.
TEST_F(WatchlistTest, TheWindowExportsItsRowsAsShown) {
    Json with_remarks = record(texts("2024타경2", "B"));
    // Added after row_map(), since the remark is not among the fifteen texts. Its tag, "유치권", is
    // what the export shows.
    with_remarks["비고"] = "유치권 신고 있음";
    write_watchlist(Json::array({record(texts("2024타경1", "A")), with_remarks}));
    open_with_results(Json::array());
    app::WatchlistDialog* w = open_watchlist();
    ASSERT_NE(w, nullptr);
    // All columns are hidden first and three shown again, because the export writes only the
    // visible ones.
    for (int c = 0; c < w->table()->header()->count(); ++c)
        w->table()->header()->setSectionHidden(c, true);
    for (search::Col c : {search::Col::CaseNo, search::Col::Address, search::Col::Tags})
        w->table()->header()->setSectionHidden(search::column_index(c), false);
    const QString out = folder_->file(QStringLiteral("관심.csv"));
    // Queues the path that the faked file dialog will return when the export asks where to save.
    fake_.file_answers = {out};
    press(w, "watchlist_export_button");
    EXPECT_EQ(boxes(), (std::vector<std::string>{"info|내보내기|2건을 저장했습니다:\n" +
                                                 QFileInfo(out).absoluteFilePath().toStdString()}));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file starts with the UTF-8 byte order mark and its lines end in CRLF. The first record
    // has no remark, so its line ends with an empty field after the comma.
    EXPECT_EQ(f.readAll(), QByteArray("\xEF\xBB\xBF") +
                               QStringLiteral("사건번호,소재지,특이사항\r\n2024타경1,A,\r\n"
                                              "2024타경2,B,유치권\r\n")
                                   .toUtf8());
}
