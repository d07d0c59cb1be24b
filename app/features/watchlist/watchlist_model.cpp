/*
 * Extends the results table by two watch columns whose contents come from a separate vector of
 * cells, matched to the rows by position. Requests for other columns go to ResultsModel. The rows
 * are filled first and set_watch_cells is called after, so data must cope with rows that have no
 * cell yet.
 */
#include "app/features/watchlist/watchlist_model.h"

namespace app {

namespace {

// A QVariant holding an empty string is still valid; returning an invalid one makes a row without
// a change count as having no value in sorting and no tooltip.
QVariant text_or_none(const QString& text) {
    return text.isEmpty() ? QVariant() : QVariant(text);
}

}  // namespace

WatchlistModel::WatchlistModel(QObject* parent) : ResultsModel(parent) {}

int WatchlistModel::columnCount(const QModelIndex& parent) const {
    // The table is flat, so a valid parent has no columns. The two added columns follow the base
    // ones: with n base columns they are n and n + 1, giving n + 2.
    return parent.isValid() ? 0 : CHANGE_COLUMN + 1;
}

QVariant WatchlistModel::data(const QModelIndex& index, int role) const {
    const int column = index.column();
    if (column != D_DAY_COLUMN && column != CHANGE_COLUMN) return ResultsModel::data(index, role);
    if (!index.isValid() || index.parent().isValid() || index.row() >= row_count()) return {};
    const auto at = static_cast<size_t>(index.row());
    // There may be fewer cells than rows, for instance after a fill and before the next
    // set_watch_cells.
    if (at >= cells_.size()) return {};
    const upkeep::WatchCells& cells = cells_[at];
    if (column == D_DAY_COLUMN) {
        switch (role) {
            case Qt::DisplayRole:
                return cells.d_day;
            case Qt::ToolTipRole:
                return cells.sale_day.isValid()
                           ? QVariant(QStringLiteral("매각기일 %1")
                                          .arg(cells.sale_day.toString(Qt::ISODate)))
                           : QVariant();
            case RawRole:
            case SortRole:
                return cells.sale_day.isValid() ? QVariant(cells.sale_day) : QVariant();
            default:
                return {};
        }
    }
    switch (role) {
        case Qt::DisplayRole:
            return cells.change;
        case Qt::ToolTipRole:
            return text_or_none(cells.change_tip);
        case RawRole:
        case SortRole:
            return text_or_none(cells.change);
        default:
            return {};
    }
}

QVariant WatchlistModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || (section != D_DAY_COLUMN && section != CHANGE_COLUMN))
        return ResultsModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return section == D_DAY_COLUMN ? QStringLiteral("D-day") : QStringLiteral("변경");
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

void WatchlistModel::set_watch_cells(std::vector<upkeep::WatchCells> cells) {
    cells_ = std::move(cells);
    // With no rows, index(row_count() - 1, …) would be an invalid index, so nothing is announced.
    if (row_count() == 0) return;
    emit dataChanged(index(0, D_DAY_COLUMN), index(row_count() - 1, CHANGE_COLUMN),
                     {Qt::DisplayRole, Qt::ToolTipRole, RawRole, SortRole});
}

}  // namespace app
