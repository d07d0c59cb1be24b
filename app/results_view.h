// The results table on screen: a tree view without branches over the ResultsModel,
// 20 rows high, both scroll bars always shown, several rows selectable. Its columns
// start at fixed widths and are fitted to their texts after every search. However short
// the window, the layout leaves it MIN_SHOWN_ROWS rows in view under its headings and
// above its scroll bar (counted from the font's row height): the window's minimum height
// grows instead.
//
// A click on a column's heading sorts the table by that column (again: the other way,
// a third time: back to the model's order), by the model's SortRole, so amounts, rates,
// dates and counts sort by value and empty cells come last either way. The sorting lies in a proxy
// between the model and the view: the view's order is the screen's, the model's rows
// stay as they came. Every row this class takes or gives is a row of the ResultsModel
// (so item(row), set_prices(row) and the rest apply as they are); the screen's order
// shows only in the order of selected_rows() and in view_index().
//
// Between the model and the sorting lies the filter (set_filter, upkeep::row_passes): a
// row that fails it is hidden from view but stays in the model, so the checks over the
// rows still reach it. The filter is asked again whenever a row's data changes (a price
// arriving can bring a row into view or take it out). shown_rows() and shown_columns()
// give the table as it is on screen, for its export.
#pragma once

#include <QTreeView>
#include <optional>

#include "app/results_model.h"
#include "upkeep/row_filter.h"

class QSortFilterProxyModel;

namespace app {

class ResultsFilterModel;

inline constexpr const char* DEFAULT_EMPTY_MSG = "이 물건은 정보가 없습니다.";

// Column fitting of the results table.
inline constexpr int HEADING_PAD = 24;
inline constexpr int CELL_PAD = 20;
inline constexpr int MIN_COLUMN_WIDTH = 50;
inline constexpr int MAX_COLUMN_WIDTH = 320;
// The rows the table keeps in view at the least.
inline constexpr int MIN_SHOWN_ROWS = 5;

class ResultsView : public QTreeView {
    Q_OBJECT
public:
    ResultsView(ResultsModel* model, QWidget* parent, int rows = 20);

    ResultsModel* results() const { return model_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The selected rows (rows of the model) in the order the table shows them.
    QList<int> selected_rows() const;
    // The selected row shown highest, if any.
    std::optional<int> first_selected_row() const;
    void set_row_selected(int row, bool selected);
    // The view's index of a cell of the model (for visualRect, scrollTo and the like).
    QModelIndex view_index(int row, int column) const;
    // The model's row shown at a place of the table, from the top; -1 outside it.
    int row_at(int shown) const;
    // Empties the table; the selection goes first, so its followers see no row selected.
    void clear_rows();

    // Shows only the rows that pass the filter (an empty filter shows every row).
    void set_filter(const upkeep::RowFilter& filter);
    const upkeep::RowFilter& filter() const;
    // How many rows are in view.
    int shown_row_count() const;
    // The model's rows in view, top to bottom.
    QList<int> shown_rows() const;
    // The model's columns in view, left to right (hidden columns left out).
    QList<int> shown_columns() const;

    // The text of a text column (사건번호, 소재지) of the first selected row's item, or
    // absent after telling the user why (no row selected; the text absent, empty or "-").
    std::optional<QString> selected_value(
        Col col, const QString& empty_msg = QString::fromUtf8(DEFAULT_EMPTY_MSG));

    // Fits every column to its heading (+HEADING_PAD) and cells (+CELL_PAD), within
    // MIN_COLUMN_WIDTH and MAX_COLUMN_WIDTH.
    void autofit_tree_columns();

signals:
    void selection_changed();
    // A row of the model was double-clicked.
    void row_activated(int row);
    // The rows in view changed in number (rows came or went, the filter changed).
    void shown_count_changed();

private:
    QModelIndex to_model(const QModelIndex& shown) const;

    ResultsModel* model_;
    ResultsFilterModel* filtered_;
    QSortFilterProxyModel* sorted_;
    int rows_;
};

}  // namespace app
