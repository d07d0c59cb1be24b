// The watchlist window's table: the results table's rows and columns (ResultsModel),
// then two of the watch, "D-day" and "변경" (upkeep::watch_cells of each row's record),
// which the window shows right after 소재지.
//
// D-day: DisplayRole the text ("D-3", "오늘", "지남"), ToolTipRole the date, RawRole
// and SortRole the date (a QDate; invalid without a D-day, so those rows sort last).
// 변경: DisplayRole the line with its day, ToolTipRole the full line with the time the
// site was read, RawRole and SortRole the line (invalid without one).
#pragma once

#include <vector>

#include "app/results_model.h"
#include "upkeep/item_state.h"

namespace app {

class WatchlistModel : public ResultsModel {
public:
    static constexpr int D_DAY_COLUMN = search::TABLE_COLUMN_COUNT;
    static constexpr int CHANGE_COLUMN = search::TABLE_COLUMN_COUNT + 1;

    explicit WatchlistModel(QObject* parent = nullptr);

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The watch cells of the rows, in row order (a row beyond them shows none); the
    // window gives them after every fill of the table and every check.
    void set_watch_cells(std::vector<upkeep::WatchCells> cells);

private:
    std::vector<upkeep::WatchCells> cells_;
};

}  // namespace app
