// The results table's rows: records of data shown as fifteen texts per row, their raw
// values, the features' prices and verdicts, Qt's model tester over every change, the
// condition search's append, the case-number search's put-on-top of new cases, and the
// view's selection helpers.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QDate>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

#include "app/results_model.h"
#include "app/results_view.h"

namespace {

using app::Col;
using search::AuctionItem;

// Fixture item shared by the tests below. The minimum price of 210,000,000 and the rate of 70 fit
// only the default appraisal (210/300 = 70%). Another appraisal leaves both as they are, so the
// record is then not consistent in itself. No remarks are set, and two calls with the same
// arguments give equal items, which the tests use to check that the model hands a record back
// unchanged.
AuctionItem item(const char* case_no, const char* address, long long appraisal = 300000000) {
    AuctionItem i;
    i.사건번호 = QString::fromUtf8(case_no);
    i.소재지 = QString::fromUtf8(address);
    i.용도 = QStringLiteral("아파트");
    i.감정가 = appraisal;
    i.최저매각가 = 210000000;
    i.최저가율 = 70;
    i.매각기일 = QStringLiteral("2025-03-17");
    i.법원 = QStringLiteral("서울중앙지방법원");
    i.담당계 = QStringLiteral("경매1계");
    i.유찰횟수 = 1;
    i.사건고유번호 = QStringLiteral("d-") + QString::fromUtf8(case_no);
    i.면적 = 84.97;
    return i;
}

// Reads the display text through the model's public interface, as a view would. A row outside the
// table gives an empty string here, so this helper cannot tell "no such cell" from a cell with an
// empty text. Use raw() or a QVariant where that difference matters.
QString shown(const app::ResultsModel& m, int row, Col c) {
    return m.data(m.index(row, search::column_index(c))).toString();
}
// Stops at COLUMN_COUNT, the fifteen columns whose texts are stored, and not at columnCount(),
// which is 18. Tags, market ratio and expected price are therefore left out, and the result can be
// compared directly with upkeep::stored_texts.
QStringList shown_row(const app::ResultsModel& m, int row) {
    QStringList out;
    for (int c = 0; c < search::COLUMN_COUNT; ++c) out << m.data(m.index(row, c)).toString();
    return out;
}
// Returns the QVariant itself, not a converted value, because the tests check its type and whether
// it is valid at all. An invalid variant means that the cell holds no value.
QVariant raw(const app::ResultsModel& m, int row, Col c) {
    return m.data(m.index(row, search::column_index(c)), app::ResultsModel::RawRole);
}

// The arguments follow the order of realprice::Summary: number of deals, lowest, average, highest.
// The average is the figure the market ratio divides by, and the message stays empty because
// figures need no reason.
app::RowPrices found(long long count, long long min, long long avg, long long max) {
    return {app::RowPrices::Stage::Found, realprice::Summary{count, min, avg, max}, {}};
}

TEST(ResultsModel, AppendedRowsShowTheFifteenTextsAndHoldTheirItems) {
    app::ResultsModel model;
    EXPECT_EQ(model.columnCount(), 18);
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "물건종류");
    EXPECT_EQ(model.headerData(14, Qt::Horizontal).toString(), "면적");
    EXPECT_EQ(model.headerData(15, Qt::Horizontal).toString(), "특이사항");
    EXPECT_EQ(model.headerData(16, Qt::Horizontal).toString(), "최저가/시세");
    EXPECT_EQ(model.headerData(17, Qt::Horizontal).toString(), "예상낙찰가(참고)");
    // The columns are numbered 0 to 17, so 18 is the first section past the end and must give an
    // invalid heading.
    EXPECT_FALSE(model.headerData(18, Qt::Horizontal).isValid());

    // Two separate appends show that a later batch goes below the earlier one and does not replace
    // it. The order of case_numbers() further down depends on this.
    model.append({item("2024타경1", "가"), item("2024타경2", "나", 1500000000)});
    model.append({item("2024타경3", "다")});
    ASSERT_EQ(model.row_count(), 3);
    EXPECT_EQ(
        shown_row(model, 0),
        (QStringList{"2024타경1", "가", "아파트", "300,000,000", "210,000,000", "70%", "2025-03-17",
                     "서울중앙지방법원", "경매1계", "유찰 1회", "-", "-", "-", "-", "85.0㎡"}));
    EXPECT_EQ(shown(model, 1, Col::Appraisal), "1,500,000,000");
    EXPECT_EQ(model.item(1), item("2024타경2", "나", 1500000000)) << "the record, unchanged";
    EXPECT_EQ(model.row(2).item, item("2024타경3", "다"));
    EXPECT_FALSE(model.row(2).prices.has_value());
    EXPECT_FALSE(model.row(2).facility.has_value());
    EXPECT_EQ(model.case_numbers(), (QStringList{"2024타경1", "2024타경2", "2024타경3"}));

    // Prices set on a row change its three price cells and its market ratio only, and
    // tell the view.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Expects two notices because the changed cells are not adjacent: columns 11 to 13 hold the
    // three prices, and column 16 the market ratio. One range over 11 to 16 would also announce
    // area and tags, which have not changed. The count is asserted before the signals are indexed,
    // since reading a missing entry would be invalid.
    model.set_prices(1, found(7, 310000000, 342500000, 371000000));
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed[0][0].toModelIndex(), model.index(1, 11));
    EXPECT_EQ(changed[0][1].toModelIndex(), model.index(1, 13));
    EXPECT_EQ(changed[1][0].toModelIndex(), model.index(1, 16));
    EXPECT_EQ(changed[1][1].toModelIndex(), model.index(1, 16));
    // The item's minimum price over the average just set: 210,000,000 / 342,500,000 = 0.6131,
    // shown with one decimal as 61.3%.
    EXPECT_EQ(shown(model, 1, Col::MarketRatio), "61.3%");
    EXPECT_EQ(shown(model, 1, Col::TradeMin), "310,000,000");
    EXPECT_EQ(shown(model, 1, Col::TradeAvg), "342,500,000");
    EXPECT_EQ(shown(model, 1, Col::TradeMax), "371,000,000");
    EXPECT_EQ(shown(model, 0, Col::TradeMin), "-");
    EXPECT_EQ(model.row(1).prices, found(7, 310000000, 342500000, 371000000));

    // Outside the table nothing is read or written.
    model.set_prices(3, found(1, 1, 1, 1));
    // Row 3 is one past the last of the three rows and -1 lies before the first, so both ends of
    // the range check are covered. The signal count must stay at 2, because a notice for a row
    // that does not exist would mislead attached views.
    model.set_facility(-1, upkeep::facility_from_text(QStringLiteral("가능")));
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(shown(model, 3, Col::Address), "");
    // Reading past the end gives a default-constructed item, so a caller that needs to know
    // whether the row exists has to check row_count() itself.
    EXPECT_EQ(model.item(7), AuctionItem{});
    EXPECT_FALSE(raw(model, 7, Col::Address).isValid());

    model.clear();
    EXPECT_EQ(model.row_count(), 0);
    EXPECT_TRUE(model.case_numbers().isEmpty());
}

// The raw role gives the typed value behind each cell, not its text.
TEST(ResultsModel, TheRawRoleGivesNumbersDatesAndTextsAndNothingAsInvalid) {
    app::ResultsModel model;
    // The second row holds the awkward values: no case number, prices or area, a rate and a sale
    // date that are words, and a failed-sale count of 0. That zero is a real value and must not be
    // treated like a field that was never set.
    AuctionItem bare;
    bare.소재지 = QStringLiteral("나");
    bare.최저가율 = "7할";
    bare.매각기일 = QStringLiteral("추후지정");
    bare.유찰횟수 = 0;
    model.append({item("2024타경1", "가"), bare});
    model.set_prices(0, found(3, 310000000, 342500000, 371000000));
    model.set_facility(
        0, upkeep::FacilityVerdict{
               upkeep::FacilityVerdict::Status::Allowed, QStringLiteral("가능"), {}, {}});

    // The values are built with their exact types, such as qlonglong and QDate, because the loop
    // compares metatypes as well. A plain int literal would fail even where the number is right.
    // Text that cannot be read as a number or date is expected back as the text itself.
    const struct {
        int row;
        Col col;
        QVariant value;  // invalid: nothing
    } cases[] = {
        {0, Col::CaseNo, QStringLiteral("2024타경1")},
        {0, Col::Address, QStringLiteral("가")},
        {0, Col::Usage, QStringLiteral("아파트")},
        {0, Col::Appraisal, qlonglong(300000000)},
        {0, Col::MinPrice, qlonglong(210000000)},
        {0, Col::MinRate, qlonglong(70)},
        {0, Col::SaleDate, QDate(2025, 3, 17)},
        {0, Col::Court, QStringLiteral("서울중앙지방법원")},
        {0, Col::Department, QStringLiteral("경매1계")},
        {0, Col::FailCount, qlonglong(1)},
        {0, Col::Facility, QStringLiteral("가능")},
        {0, Col::TradeMin, qlonglong(310000000)},
        {0, Col::TradeAvg, qlonglong(342500000)},
        {0, Col::TradeMax, qlonglong(371000000)},
        {0, Col::Area, 84.97},
        {1, Col::CaseNo, {}},
        {1, Col::Address, QStringLiteral("나")},
        {1, Col::Appraisal, {}},
        {1, Col::MinRate, QStringLiteral("7할")},
        {1, Col::SaleDate, QStringLiteral("추후지정")},
        {1, Col::FailCount, qlonglong(0)},
        {1, Col::Facility, {}},
        {1, Col::TradeMin, {}},
        {1, Col::Area, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << int(c.col));
        const QVariant got = raw(model, c.row, c.col);
        EXPECT_EQ(got.isValid(), c.value.isValid());
        if (c.value.isValid()) {
            // The type is checked separately because QVariant can find numbers of different types
            // equal, so comparing values alone would let an int or a double pass for a qlonglong.
            EXPECT_EQ(got.metaType(), c.value.metaType());
            EXPECT_EQ(got, c.value);
        }
    }
    // The texts of the same cells, for contrast.
    EXPECT_EQ(shown(model, 1, Col::FailCount), "신건");
    // Missing appraisal is the opposite case to the zero count above: it has a placeholder text on
    // screen and no raw value, while the count has a special text and the raw value 0.
    EXPECT_EQ(shown(model, 1, Col::Appraisal), "-");

    // While a check runs, and after it failed, no price is a value.
    model.set_prices(0, app::RowPrices{app::RowPrices::Stage::Checking,
                                       realprice::Summary{3, 310000000, 342500000, 371000000},
                                       {}});
    // Only the lowest-price cell carries the progress text. The other two keep showing the figures
    // handed over with the Checking stage, yet the raw role withholds them, so code that reads
    // values never takes an earlier figure for a settled one.
    EXPECT_EQ(shown(model, 0, Col::TradeMin), "확인 중...");
    EXPECT_EQ(shown(model, 0, Col::TradeAvg), "342,500,000") << "the earlier figures stay in view";
    EXPECT_FALSE(raw(model, 0, Col::TradeAvg).isValid());
    model.set_prices(0, app::RowPrices{app::RowPrices::Stage::NoDeals, std::nullopt,
                                       QStringLiteral("매매 내역이 없습니다.")});
    // The stage was replaced together with its figures, so nothing is left from the earlier check.
    // An answer without deals shows a dash, whereas a failed lookup writes its failure text into
    // the price cells, which keeps the two apart on screen.
    EXPECT_EQ(shown(model, 0, Col::TradeMin), "-");
    EXPECT_EQ(shown(model, 0, Col::TradeAvg), "-");
    EXPECT_FALSE(raw(model, 0, Col::TradeMin).isValid());
    model.set_prices(0, app::RowPrices{app::RowPrices::Stage::Failed, std::nullopt,
                                       QStringLiteral("서비스에 연결하지 못했습니다.")});
    EXPECT_EQ(shown(model, 0, Col::TradeMin), "조회실패");
    EXPECT_EQ(shown(model, 0, Col::TradeMax), "조회실패");
    EXPECT_FALSE(raw(model, 0, Col::TradeMin).isValid());
}

// The price cells of a row without figures say why in their tooltip: the lookup's message,
// for a failure and for an answer without deals; none for figures, a running check, a row
// never checked, or a failure read back from a saved record.
TEST(ResultsModel, ThePriceTooltipIsTheReasonOfARowWithoutFigures) {
    using Stage = app::RowPrices::Stage;
    app::ResultsModel model;
    // The row at index 4 gets no prices below and stands for a row that was never checked. Index 5
    // is added later from stored texts.
    model.append({item("2024타경1", "가"), item("2024타경2", "나"), item("2024타경3", "다"),
                  item("2024타경4", "라"), item("2024타경5", "마")});
    model.set_prices(
        0, app::RowPrices{Stage::Failed, std::nullopt,
                          QStringLiteral("국토부 실거래가 서비스에 연결하지 못했습니다.")});
    model.set_prices(1, app::RowPrices{Stage::NoDeals, std::nullopt,
                                       QStringLiteral("최근 3개월간 '역삼동' 지역 아파트 매매 "
                                                      "내역이 없습니다.")});
    model.set_prices(2, found(2, 1, 2, 3));
    model.set_prices(3, app::RowPrices{Stage::Checking, std::nullopt, {}});
    // Stored texts come in column order, so positions 11 to 13 are the three price cells. They
    // restore the failure text but carry no message, which is why this row shows the failure and
    // still has no tooltip.
    model.append_rows(
        {upkeep::row_from_stored_texts({"2024타경6", "바", "", "", "", "", "", "", "", "", "",
                                        "조회실패", "조회실패", "조회실패", ""})});
    const auto tip = [&](int row, Col c) {
        return model.data(model.index(row, search::column_index(c)), Qt::ToolTipRole);
    };
    for (Col c : {Col::TradeMin, Col::TradeAvg, Col::TradeMax}) {
        EXPECT_EQ(tip(0, c).toString(), "국토부 실거래가 서비스에 연결하지 못했습니다.");
        EXPECT_EQ(tip(1, c).toString(), "최근 3개월간 '역삼동' 지역 아파트 매매 내역이 없습니다.");
        // Rows 2 to 5 are, in order: figures found, check running, never checked, and a failure
        // restored from texts. The tooltip must be invalid and not merely an empty string, hence
        // the check on the QVariant.
        for (int r : {2, 3, 4, 5}) EXPECT_FALSE(tip(r, c).isValid()) << r;
    }
    EXPECT_EQ(shown(model, 5, Col::TradeAvg), "조회실패");
    EXPECT_FALSE(tip(0, Col::Address).isValid());
}

// A verdict's tooltip goes with the verdict: a new verdict without one drops the old note,
// and rows put on top keep the notes of the rows below with their rows.
TEST(ResultsModel, TheFacilityTooltipFollowsItsVerdictAndItsRow) {
    using Status = upkeep::FacilityVerdict::Status;
    app::ResultsModel model;
    model.append({item("2024타경1", "가"), item("2024타경2", "나")});
    // The verdict's fields are its status, the cell text, the tooltip and the bare reason. The
    // tooltip repeats the cell text in front of the reason, and the reason alone stays readable
    // through row().
    model.set_facility(
        1, upkeep::FacilityVerdict{Status::Failed, QStringLiteral("조회실패"),
                                   QStringLiteral("조회실패: 주소를 인식하지 못했습니다: 나"),
                                   QStringLiteral("주소를 인식하지 못했습니다: 나")});
    EXPECT_EQ(shown(model, 1, Col::Facility), "조회실패");
    EXPECT_EQ(model.data(model.index(1, 10), Qt::ToolTipRole).toString(),
              "조회실패: 주소를 인식하지 못했습니다: 나");
    EXPECT_FALSE(model.data(model.index(0, 10), Qt::ToolTipRole).isValid());
    EXPECT_FALSE(model.data(model.index(1, 1), Qt::ToolTipRole).isValid());
    EXPECT_EQ(model.row(1).facility->reason, "주소를 인식하지 못했습니다: 나");

    // One new case on top moves the failed row from index 1 to 2. The note must be found at 2 and
    // not at 0, which would break if notes were kept by row number instead of with the row.
    model.prepend_new({item("2024타경9", "다")});
    EXPECT_EQ(model.data(model.index(2, 10), Qt::ToolTipRole).toString(),
              "조회실패: 주소를 인식하지 못했습니다: 나");
    EXPECT_FALSE(model.data(model.index(0, 10), Qt::ToolTipRole).isValid());

    model.set_facility(
        2, upkeep::FacilityVerdict{Status::Checking, QStringLiteral("확인 중..."), {}, {}});
    EXPECT_FALSE(model.data(model.index(2, 10), Qt::ToolTipRole).isValid());
    // Taking the verdict away altogether brings back the dash of a row that was never checked.
    // This differs from the Checking verdict before it, which has a text of its own but no
    // tooltip.
    model.set_facility(2, std::nullopt);
    EXPECT_EQ(shown(model, 2, Col::Facility), "-");
    EXPECT_FALSE(model.data(model.index(5, 10), Qt::ToolTipRole).isValid());
}

// Qt's own model checks run over every change the features make: rows appended and put
// on top, prices and verdicts arriving, the table emptied.
TEST(ResultsModel, PassesQtsModelTesterThroughRowsPricesVerdictsAndClearing) {
    app::ResultsModel model;
    // Must be attached before the first change, since it checks the model by following its
    // signals. In Fatal mode a broken rule ends the whole test program at once instead of being
    // recorded as one failed expectation.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.append({item("2024타경1", "가"), item("2024타경2", "나")});
    // An empty batch has to return without announcing an insertion, because beginInsertRows needs
    // a last row that is not before the first.
    model.append({});
    model.prepend_new({item("2025타경1", "다"), item("2024타경1", "가")});
    model.append_rows({upkeep::row_from_stored_texts({"2023타경9", "라"})});
    // Goes over every row, including the one restored from only two texts, so each kind of row
    // receives default prices and a running verdict while the tester listens.
    for (int r = 0; r < model.row_count(); ++r) {
        model.set_prices(r, app::RowPrices{});
        model.set_facility(r, upkeep::facility_from_text(QStringLiteral("확인 중...")));
    }
    model.set_prices(0, found(2, 1, 2, 3));
    model.set_facility(1, upkeep::facility_from_text(QStringLiteral("불가")));
    model.set_prices(2, app::RowPrices{app::RowPrices::Stage::Failed, std::nullopt, {}});
    // Two appended, none from the empty batch, one put on top (the other case was already there)
    // and one restored: 2 + 0 + 1 + 1 = 4.
    EXPECT_EQ(model.row_count(), 4);
    model.clear();
    // Clearing a table that is already empty must also keep Qt's rules for change notices.
    model.clear();
    model.append({item("2024타경3", "마")});
    EXPECT_EQ(model.row_count(), 1);
}

TEST(ResultsModel, NewCasesGoOnTopInReverseOrder) {
    struct Case {
        const char* what;
        std::vector<AuctionItem> incoming;
        int added;
        QStringList addresses;  // the whole table afterwards
    };
    // Incoming items are matched by case number against the table as it was before the call. Three
    // properties of one new case are therefore all added, although they share a number, while a
    // known case is dropped even if its address differs, and the existing row is not updated. Each
    // added item goes above the one before it, which gives the reverse order.
    const Case cases[] = {
        {"three properties of one new case",
         {item("2025타경9", "천안 1"), item("2025타경9", "천안 2"), item("2025타경9", "천안 3")},
         3,
         {"천안 3", "천안 2", "천안 1", "가", "나"}},
        {"a case already in the table", {item("2024타경2", "나 again")}, 0, {"가", "나"}},
        {"one old, one new",
         {item("2024타경1", "가 again"), item("2025타경7", "새것")},
         1,
         {"새것", "가", "나"}},
        {"nothing", {}, 0, {"가", "나"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app::ResultsModel model;
        model.append({item("2024타경1", "가"), item("2024타경2", "나")});
        EXPECT_EQ(model.prepend_new(c.incoming), c.added);
        // Addresses are compared rather than case numbers, because properties of the same case
        // could not be told apart by number.
        QStringList addresses;
        for (int r = 0; r < model.row_count(); ++r) addresses << model.item(r).소재지;
        EXPECT_EQ(addresses, c.addresses);
    }
    // Into an empty table.
    app::ResultsModel empty;
    EXPECT_EQ(empty.prepend_new({item("2025타경1", "a"), item("2025타경2", "b")}), 2);
    EXPECT_EQ(empty.case_numbers(), (QStringList{"2025타경2", "2025타경1"}));
}

TEST(ResultsView, SelectionHelpersFollowTableOrder) {
    app::ResultsModel model;
    model.append({item("2024타경1", "가"), item("2024타경2", "나"), item("2024타경3", "다")});
    app::ResultsView view(&model, nullptr);
    QSignalSpy changed(&view, &app::ResultsView::selection_changed);
    EXPECT_FALSE(view.first_selected_row().has_value());
    // Selected from the bottom up on purpose: the helpers must answer in table order, {0, 2}, and
    // not in the order of selection.
    view.set_row_selected(2, true);
    view.set_row_selected(0, true);
    EXPECT_EQ(view.selected_rows(), (QList<int>{0, 2}));
    EXPECT_EQ(view.first_selected_row(), std::optional<int>(0));
    view.set_row_selected(0, false);
    EXPECT_EQ(view.first_selected_row(), std::optional<int>(2));
    // One notice for each of the three calls that changed the selection. The exact count matters,
    // since clear_rows() below must add exactly one more.
    EXPECT_EQ(changed.size(), 3);
    // Emptying the table drops the selection first, with a notice.
    view.clear_rows();
    EXPECT_EQ(changed.size(), 4);
    EXPECT_TRUE(view.selected_rows().isEmpty());
    EXPECT_EQ(model.row_count(), 0);
    // Starting widths, in column order.
    const int widths[] = {110, 240, 80, 100, 100, 60, 90, 110, 70, 60, 110, 110, 110, 110, 80, 120};
    // Compares the first sixteen columns only. The last two of the eighteen have no expected width
    // here.
    for (int c = 0; c < 16; ++c) EXPECT_EQ(view.columnWidth(c), widths[c]) << c;
}

}  // namespace

namespace {

// The model's rows in the order the view shows them, by case number.
QStringList shown_cases(const app::ResultsView& view) {
    // Walks as many view positions as the model has rows, so it suits only a view without a
    // filter. row_at() translates each position into a model row, which is where the sorted order
    // becomes visible.
    QStringList out;
    for (int at = 0; at < view.results()->row_count(); ++at)
        out << shown(*view.results(), view.row_at(at), Col::CaseNo);
    return out;
}

}  // namespace

TEST(ResultsView, ColumnsSortByTheirValues) {
    using Set = void (*)(AuctionItem&, int which);
    // Each case sets one column on three otherwise similar items and lists the expected case
    // numbers for both directions. The setters capture nothing, so they convert to the plain
    // function pointer Set.
    const struct {
        const char* what;
        Col column;
        Set set;  // the column's value of the items "2024타경1" (0), "…2" (1) and "…3" (2)
        QStringList ascending;
        QStringList descending;
    } cases[] = {
        {"won amounts: 1억 above 9,000만 and 15억",
         Col::Appraisal,
         [](AuctionItem& i, int w) {
             // Sorting by the displayed text would fail here: "1,500,000,000" comes before
             // "100,000,000", and "90,000,000" last. By value the order is 90 million, 100
             // million, 1.5 billion.
             const long long v[] = {100000000, 90000000, 1500000000};
             i.감정가 = v[w];
         },
         {"2024타경2", "2024타경1", "2024타경3"},
         {"2024타경3", "2024타경1", "2024타경2"}},
        {"유찰 counts: 신건, 2, 10",
         Col::FailCount,
         [](AuctionItem& i, int w) {
             const long long v[] = {10, 0, 2};
             i.유찰횟수 = v[w];
         },
         {"2024타경2", "2024타경3", "2024타경1"},
         {"2024타경1", "2024타경3", "2024타경2"}},
        {"rates as numbers and as the site's text",
         Col::MinRate,
         [](AuctionItem& i, int w) {
             // One rate is a JSON string between two numbers. It must be ranked by its numeric
             // value, giving 64, 70, 100. Keeping strings apart from numbers, or comparing texts,
             // would break this order.
             const platform::Json v[] = {100, "64", 70};
             i.최저가율 = v[w];
         },
         {"2024타경2", "2024타경3", "2024타경1"},
         {"2024타경1", "2024타경3", "2024타경2"}},
        {"sale dates",
         Col::SaleDate,
         [](AuctionItem& i, int w) {
             const char* v[] = {"2025-03-17", "2024-12-01", "2025-01-05"};
             i.매각기일 = QString::fromUtf8(v[w]);
         },
         {"2024타경2", "2024타경3", "2024타경1"},
         {"2024타경1", "2024타경3", "2024타경2"}},
        {"areas",
         Col::Area,
         [](AuctionItem& i, int w) {
             const double v[] = {120.0, 9.5, 84.97};
             i.면적 = v[w];
         },
         {"2024타경2", "2024타경3", "2024타경1"},
         {"2024타경1", "2024타경3", "2024타경2"}},
        {"case numbers in natural order",
         Col::CaseNo,
         [](AuctionItem& i, int w) {
             // This case overwrites the case numbers themselves, so its expected lists hold the
             // new ones. Digit groups compare as numbers: the year decides first, then 9 comes
             // before 10, which a character comparison would reverse.
             const char* v[] = {"2024타경10", "2024타경9", "2023타경500"};
             i.사건번호 = QString::fromUtf8(v[w]);
         },
         {"2023타경500", "2024타경9", "2024타경10"},
         {"2024타경10", "2024타경9", "2023타경500"}},
        {"an empty value last either way",
         Col::MinPrice,
         [](AuctionItem& i, int w) {
             // The middle item is left without a price, so the 0 in the array is never used.
             // Descending must give 7, 5, empty. Simply reversing the ascending order would bring
             // the empty row to the top.
             const long long v[] = {5, 0, 7};
             i.최저매각가.reset();
             if (w != 1) i.최저매각가 = v[w];
         },
         {"2024타경1", "2024타경3", "2024타경2"},
         {"2024타경3", "2024타경1", "2024타경2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<AuctionItem> items;
        for (int w = 0; w < 3; ++w) {
            AuctionItem i =
                item(QStringLiteral("2024타경%1").arg(w + 1).toUtf8().constData(), "가");
            c.set(i, w);
            items.push_back(i);
        }
        app::ResultsModel model;
        model.append(items);
        app::ResultsView view(&model, nullptr);
        // Taken before any sorting, when the view still follows the model. It serves as the
        // reference for the final check, since the items' numbers differ from case to case.
        const QStringList unsorted = shown_cases(view);
        view.sortByColumn(search::column_index(c.column), Qt::AscendingOrder);
        EXPECT_EQ(shown_cases(view), c.ascending);
        view.sortByColumn(search::column_index(c.column), Qt::DescendingOrder);
        EXPECT_EQ(shown_cases(view), c.descending);
        // The model keeps its own order.
        QStringList model_order;
        for (int r = 0; r < 3; ++r) model_order << shown(model, r, Col::CaseNo);
        EXPECT_EQ(model_order, unsorted);
    }
}

TEST(ResultsView, HeadingClicksSortAndTheSelectionStaysOnItsItem) {
    app::ResultsModel model;
    model.append({item("2024타경1", "가", 300000000), item("2024타경2", "나", 90000000),
                  item("2024타경3", "다", 1500000000)});
    app::ResultsView view(&model, nullptr);
    view.resize(900, 400);
    // The view is given a size and shown so that its headings and rows have positions at which the
    // simulated clicks can land.
    view.show();
    QSignalSpy activated(&view, &app::ResultsView::row_activated);
    view.set_row_selected(2, true);  // 2024타경3, the dearest
    ASSERT_EQ(view.first_selected_row(), std::optional<int>(2));

    // Clicks at half the heading's height and ten pixels inside the section, away from its left
    // border, where a press could start resizing a column instead of sorting.
    const auto click_heading = [&](Col c) {
        QHeaderView* h = view.header();
        const int x = h->sectionViewportPosition(search::column_index(c)) + 10;
        QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(x, h->height() / 2));
    };
    click_heading(Col::Appraisal);
    EXPECT_EQ(shown_cases(view), (QStringList{"2024타경2", "2024타경1", "2024타경3"}));
    // Selections are reported as model rows, so the number stays 2 although the item has moved on
    // screen. A selection tied to screen positions would now point to another item.
    EXPECT_EQ(view.first_selected_row(), std::optional<int>(2)) << "the same item";
    click_heading(Col::Appraisal);
    EXPECT_EQ(shown_cases(view), (QStringList{"2024타경3", "2024타경1", "2024타경2"}));
    EXPECT_EQ(view.first_selected_row(), std::optional<int>(2));

    // Several rows selected come in the order shown; the view's index finds a model row.
    view.set_row_selected(1, true);
    // Prices descend at this point, so the view shows model rows 2, 0, 1. The selected ones are
    // listed in that order as {2, 1}, and model row 1 sits at view position 2.
    EXPECT_EQ(view.selected_rows(), (QList<int>{2, 1}));
    EXPECT_EQ(view.view_index(1, 0).row(), 2);

    // A double-click on the top row names the model's row of the item shown there.
    const QRect top = view.visualRect(view.view_index(2, 0));
    // A plain click without a modifier replaces the selection of two rows with this one. The
    // double-click that follows must report a single activation, carrying the model row and not
    // the view position 0.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, top.center());
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, top.center());
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated.at(0).at(0).toInt(), 2);

    EXPECT_EQ(view.selected_rows(), (QList<int>{2})) << "the click selected that row alone";

    // A row's new value moves it where its value belongs; the selection stays on its items.
    view.set_row_selected(0, true);
    // Model row 1 is the only one with a trade price when the column is first sorted. It comes
    // first, because rows without a value go last.
    model.set_prices(1, found(1, 1, 1, 1));
    click_heading(Col::TradeMin);
    EXPECT_EQ(shown_cases(view).first(), "2024타경2");
    // A lowest price of 0 belongs above the 1 of the other row, and the row must move there
    // without another click on the heading. The zero counts as a value here, not as an empty cell.
    model.set_prices(0, found(1, 0, 0, 0));
    EXPECT_EQ(shown_cases(view).first(), "2024타경1");
    EXPECT_EQ(view.selected_rows(), (QList<int>{0, 2}));

    // A third click goes back to the model's order.
    click_heading(Col::TradeMin);
    // Clicks on one heading run through ascending, descending and unsorted. The first was made
    // above, so these two complete the round.
    click_heading(Col::TradeMin);
    EXPECT_EQ(shown_cases(view), (QStringList{"2024타경1", "2024타경2", "2024타경3"}));
}

TEST(ResultsModel, TheExpectedPriceColumnShowsTheFigureItsBasisOrWhyNot) {
    using Status = app::ExpectedPrice::Status;
    app::ResultsModel model;
    model.append({item("2024타경1", "가"), item("2024타경2", "나"), item("2024타경3", "다"),
                  item("2024타경4", "라")});
    const int col = app::ResultsModel::EXPECTED_PRICE_COLUMN;
    const auto at = [&](int row, int role) { return model.data(model.index(row, col), role); };
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.set_expected(
        0, app::ExpectedPrice{
               Status::Estimated, {312000000, "서울중앙지방법원", "아파트", 12, 86.4, 132}, {}});
    // The status is still Estimated, but the amount is missing because seven sales are too few for
    // a figure. The cell then names that reason, and both the raw and the sort value stay invalid.
    model.set_expected(
        1, app::ExpectedPrice{Status::Estimated, {std::nullopt, "전국", "아파트", 36, 0, 7}, {}});
    model.set_expected(
        2, app::ExpectedPrice{Status::Failed, {}, "법원경매정보 매각통계를 읽지 못했습니다"});
    // Row 9 does not exist, so this call must change nothing and send no notice. That leaves three
    // signals for four calls.
    model.set_expected(9, app::ExpectedPrice{});
    EXPECT_EQ(changed.size(), 3);
    struct Case {
        int row;
        const char* shown;
        const char* tip;
        QVariant raw;
    };
    // The amount is written in units of 100 million and 10 thousand: 312,000,000 = 3 × 100,000,000
    // + 1,200 × 10,000. The last row was never given an estimate, so it shows a dash and has an
    // empty tooltip.
    const Case cases[] = {
        {0, "3억 1,200만원",
         "예상 낙찰가 3억 1,200만원 — 서울중앙지방법원 아파트 최근 12개월 매각가율 86.4% (매각 "
         "132건)",
         QVariant(qlonglong{312000000})},
        {1, "매각사례부족",
         "예상 낙찰가 없음 — 전국 아파트 최근 36개월 매각 7건으로 매각 사례가 부족합니다",
         QVariant()},
        {2, "조회실패", "법원경매정보 매각통계를 읽지 못했습니다", QVariant()},
        {3, "-", "", QVariant()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(at(c.row, Qt::DisplayRole).toString(), QString::fromUtf8(c.shown)) << c.row;
        EXPECT_EQ(at(c.row, Qt::ToolTipRole).toString(), QString::fromUtf8(c.tip)) << c.row;
        EXPECT_EQ(at(c.row, app::ResultsModel::RawRole), c.raw) << c.row;
        EXPECT_EQ(at(c.row, app::ResultsModel::SortRole), c.raw) << c.row;
    }
    // The fifteen stored texts stay as they were: the figure is the day's, not saved.
    EXPECT_EQ(shown_row(model, 0),
              upkeep::stored_texts(upkeep::ResultRow(item("2024타경1", "가"))));
    // A default ExpectedPrice means that the lookup is still running. settled() leaves such an
    // unfinished state out of its result, so the row comes back without an expected price.
    model.set_expected(0, app::ExpectedPrice{});
    EXPECT_EQ(at(0, Qt::DisplayRole).toString(), QStringLiteral("확인 중..."));
    EXPECT_FALSE(upkeep::settled(model.row(0)).expected.has_value());
}
