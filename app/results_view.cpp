#include "app/results_view.h"

#include <QHeaderView>
#include <algorithm>

#include "app/dialogs.h"

namespace app {

ResultsView::ResultsView(ResultsModel* model, QWidget* parent, int rows)
    : QTreeView(parent), model_(model), rows_(rows) {
    setObjectName(QStringLiteral("result_tree"));
    setModel(model_);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    header()->setSectionsMovable(false);
    const int starting_widths[search::COLUMN_COUNT] = {110, 240, 80,  100, 100, 60,  90, 110,
                                                       70,  60,  110, 110, 110, 110, 80};
    for (int c = 0; c < search::COLUMN_COUNT; ++c) setColumnWidth(c, starting_widths[c]);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { emit selection_changed(); });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) emit row_activated(index.row());
    });
}

QSize ResultsView::sizeHint() const {
    const QSize base = QTreeView::sizeHint();
    const int row_height = fontMetrics().height() + 4;
    return {base.width(), header()->sizeHint().height() + rows_ * row_height + 2 * frameWidth()};
}

QList<int> ResultsView::selected_rows() const {
    QList<int> out;
    for (const QModelIndex& index : selectionModel()->selectedRows()) out << index.row();
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<int> ResultsView::first_selected_row() const {
    const QList<int> rows = selected_rows();
    if (rows.isEmpty()) return std::nullopt;
    return rows.first();
}

void ResultsView::set_row_selected(int row, bool selected) {
    const QModelIndex at = model_->index(row, 0);
    if (!at.isValid()) return;
    selectionModel()->select(
        at, (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                QItemSelectionModel::Rows);
}

void ResultsView::clear_rows() {
    selectionModel()->clear();
    model_->clear();
}

std::optional<QString> ResultsView::selected_value(Col col, const QString& empty_msg) {
    const std::optional<int> row = first_selected_row();
    if (!row) {
        dialogs().info(window(), QStringLiteral("안내"),
                       QStringLiteral("먼저 표에서 물건을 선택하세요."));
        return std::nullopt;
    }
    const QString value =
        model_->data(model_->index(*row, search::column_index(col)), ResultsModel::RawRole)
            .toString();
    if (value.isEmpty() || value == QStringLiteral("-")) {
        dialogs().info(window(), QStringLiteral("안내"), empty_msg);
        return std::nullopt;
    }
    return value;
}

void ResultsView::autofit_tree_columns() {
    const QFontMetrics fm(font());
    for (int c = 0; c < search::COLUMN_COUNT; ++c) {
        int width =
            fm.horizontalAdvance(model_->headerData(c, Qt::Horizontal).toString()) + HEADING_PAD;
        for (int r = 0; r < model_->row_count(); ++r) {
            const QString text = model_->data(model_->index(r, c)).toString();
            width = std::max(width, fm.horizontalAdvance(text) + CELL_PAD);
        }
        setColumnWidth(c, std::clamp(width, MIN_COLUMN_WIDTH, MAX_COLUMN_WIDTH));
    }
}

}  // namespace app
