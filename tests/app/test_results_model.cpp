// The results table's rows: fifteen texts per row addressed by column, the condition
// search's append, the case-number search's put-on-top of new cases, and the view's
// selection helpers.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/results_model.h"
#include "app/results_view.h"

namespace {

using app::Col;
using search::AuctionItem;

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

TEST(ResultsModel, AppendedRowsHoldTheFifteenTextsByColumn) {
    app::ResultsModel model;
    EXPECT_EQ(model.columnCount(), 15);
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "물건종류");
    EXPECT_EQ(model.headerData(14, Qt::Horizontal).toString(), "면적");

    model.append({item("2024타경1", "가"), item("2024타경2", "나", 1500000000)});
    model.append({item("2024타경3", "다")});
    ASSERT_EQ(model.row_count(), 3);
    EXPECT_EQ(model.row(0), (QStringList{"2024타경1", "가", "아파트", "300,000,000", "210,000,000",
                                         "70%", "2025-03-17", "서울중앙지방법원", "경매1계",
                                         "유찰 1회", "-", "-", "-", "-", "85.0㎡"}));
    EXPECT_EQ(model.cell(1, Col::Appraisal), "1,500,000,000");
    EXPECT_EQ(model.cell(2, Col::Address), "다");
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), "나") << "the view reads the same texts";
    EXPECT_EQ(model.case_numbers(), (QStringList{"2024타경1", "2024타경2", "2024타경3"}));

    // Writing a cell by column changes that cell only and tells the view.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.set_cell(1, Col::TradeMin, QStringLiteral("310,000,000"));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex(), model.index(1, 11));
    EXPECT_EQ(model.cell(1, Col::TradeMin), "310,000,000");
    EXPECT_EQ(model.cell(1, Col::TradeAvg), "-");
    EXPECT_EQ(model.cell(0, Col::TradeMin), "-");

    // Outside the table nothing is read or written.
    model.set_cell(3, Col::Address, QStringLiteral("x"));
    model.set_cell(-1, Col::Address, QStringLiteral("x"));
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(model.cell(3, Col::Address), "");
    EXPECT_TRUE(model.row(7).isEmpty());

    model.clear();
    EXPECT_EQ(model.row_count(), 0);
    EXPECT_TRUE(model.case_numbers().isEmpty());
}

// A cell's tooltip goes with its text: a new text without one drops the old note, and
// rows put on top keep the notes of the rows below with their rows.
TEST(ResultsModel, CellTooltipsFollowTheirTextAndTheirRow) {
    app::ResultsModel model;
    model.append({item("2024타경1", "가"), item("2024타경2", "나")});
    model.set_cell(1, Col::Facility, QStringLiteral("조회실패"),
                   QStringLiteral("조회실패: 주소를 인식하지 못했습니다: 나"));
    EXPECT_EQ(model.data(model.index(1, 10), Qt::ToolTipRole).toString(),
              "조회실패: 주소를 인식하지 못했습니다: 나");
    EXPECT_FALSE(model.data(model.index(0, 10), Qt::ToolTipRole).isValid());
    EXPECT_EQ(model.cell_tip(1, Col::Facility), "조회실패: 주소를 인식하지 못했습니다: 나");
    const QStringList tips = model.row_tips(1);
    ASSERT_EQ(tips.size(), 15);
    EXPECT_EQ(tips[10], "조회실패: 주소를 인식하지 못했습니다: 나");
    EXPECT_EQ(tips[1], "");

    model.prepend_new({item("2024타경9", "다")});
    EXPECT_EQ(model.cell_tip(2, Col::Facility), "조회실패: 주소를 인식하지 못했습니다: 나");
    EXPECT_EQ(model.cell_tip(0, Col::Facility), "");

    model.set_cell(2, Col::Facility, QStringLiteral("확인 중..."));
    EXPECT_EQ(model.cell_tip(2, Col::Facility), "");
    EXPECT_FALSE(model.data(model.index(2, 10), Qt::ToolTipRole).isValid());
    EXPECT_EQ(model.cell_tip(5, Col::Facility), "");
}

TEST(ResultsModel, NewCasesGoOnTopInReverseOrder) {
    struct Case {
        const char* what;
        std::vector<AuctionItem> incoming;
        int added;
        QStringList addresses;  // the whole table afterwards
    };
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
        QStringList addresses;
        for (int r = 0; r < model.row_count(); ++r) addresses << model.cell(r, Col::Address);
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
    view.set_row_selected(2, true);
    view.set_row_selected(0, true);
    EXPECT_EQ(view.selected_rows(), (QList<int>{0, 2}));
    EXPECT_EQ(view.first_selected_row(), std::optional<int>(0));
    view.set_row_selected(0, false);
    EXPECT_EQ(view.first_selected_row(), std::optional<int>(2));
    EXPECT_EQ(changed.size(), 3);
    // Emptying the table drops the selection first, with a notice.
    view.clear_rows();
    EXPECT_EQ(changed.size(), 4);
    EXPECT_TRUE(view.selected_rows().isEmpty());
    EXPECT_EQ(model.row_count(), 0);
    // Starting widths, in column order.
    const int widths[] = {110, 240, 80, 100, 100, 60, 90, 110, 70, 60, 110, 110, 110, 110, 80};
    for (int c = 0; c < 15; ++c) EXPECT_EQ(view.columnWidth(c), widths[c]) << c;
}

}  // namespace
