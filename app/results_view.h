// The results table on screen: a tree view without branches over the ResultsModel,
// 20 rows high, both scroll bars always shown, several rows selectable. Its columns
// start at fixed widths and are fitted to their texts after every search.
#pragma once

#include <QTreeView>
#include <optional>

#include "app/results_model.h"

namespace app {

inline constexpr const char* DEFAULT_EMPTY_MSG = "이 물건은 정보가 없습니다.";

// Column fitting of the results table.
inline constexpr int HEADING_PAD = 24;
inline constexpr int CELL_PAD = 20;
inline constexpr int MIN_COLUMN_WIDTH = 50;
inline constexpr int MAX_COLUMN_WIDTH = 320;

class ResultsView : public QTreeView {
    Q_OBJECT
public:
    ResultsView(ResultsModel* model, QWidget* parent, int rows = 20);

    ResultsModel* results() const { return model_; }
    QSize sizeHint() const override;

    // The selected rows in table order.
    QList<int> selected_rows() const;
    // The first selected row in table order, if any.
    std::optional<int> first_selected_row() const;
    void set_row_selected(int row, bool selected);
    // Empties the table; the selection goes first, so its followers see no row selected.
    void clear_rows();

    // The text of a text column (사건번호, 소재지) of the first selected row's item, or
    // absent after telling the user why (no row selected; the text absent, empty or "-").
    std::optional<QString> selected_value(
        Col col, const QString& empty_msg = QString::fromUtf8(DEFAULT_EMPTY_MSG));

    // Fits every column to its heading (+HEADING_PAD) and cells (+CELL_PAD), within
    // MIN_COLUMN_WIDTH and MAX_COLUMN_WIDTH.
    void autofit_tree_columns();

signals:
    void selection_changed();
    // A row was double-clicked.
    void row_activated(int row);

private:
    ResultsModel* model_;
    int rows_;
};

}  // namespace app
