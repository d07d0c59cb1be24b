/*
 * Puts the ResultsModel on screen through two chained proxies: the filter proxy reads the model,
 * the sort proxy reads the filter proxy, and the tree view shows the sort proxy. A row number is
 * therefore either a place on screen or a row of the model, and to_model() and view_index() cross
 * between the two in opposite directions. Filtering and sorting change only these mappings, not
 * the model's rows. Selections, double clicks and lists of shown rows are translated before they
 * leave the class, so callers can pass them straight to the model.
 */
#include "app/results_view.h"

#include <QCollator>
#include <QDate>
#include <QHeaderView>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <algorithm>

#include "app/dialogs.h"

namespace app {

namespace {

// Orders cells by ResultsModel::SortRole: numbers by value, dates by date, texts in
// natural order; numbers before dates before texts where a column mixes them (kept
// texts of saved records), and empty cells after everything in either order.
class ResultsSortModel : public QSortFilterProxyModel {
public:
    explicit ResultsSortModel(QObject* parent) : QSortFilterProxyModel(parent) {
        collator_.setNumericMode(true);
        setSortRole(ResultsModel::SortRole);
        // A changed sort value can move its row at once, so a loop that writes to the model should
        // not walk screen positions; shown_rows() gives it a fixed list of model rows.
        setDynamicSortFilter(true);
    }

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
        const QVariant a = left.data(sortRole());
        const QVariant b = right.data(sortRole());
        if (!a.isValid() || !b.isValid()) {
            // Empty cells last either way (the proxy asks the other way round when the
            // order is descending).
            if (a.isValid() == b.isValid()) return false;
            // With a price and an empty cell: ascending, the price goes first because
            // lessThan(price, empty) is true. Descending, the proxy puts the price first when
            // lessThan(empty, price) is true, so there the empty side has to count as the smaller.
            return sortOrder() == Qt::AscendingOrder ? a.isValid() : !a.isValid();
        }
        const int ka = kind(a);
        const int kb = kind(b);
        // Values of different kinds have no common comparison, so the kind alone decides. A
        // descending sort turns the groups round as well: texts, dates, numbers.
        if (ka != kb) return ka < kb;
        switch (ka) {
            case NUMBER:
                // Whole amounts are compared as integers because a double is exact only up to
                // 2^53; a mixed pair goes through double.
                if (a.typeId() == QMetaType::LongLong && b.typeId() == QMetaType::LongLong)
                    return a.toLongLong() < b.toLongLong();
                return a.toDouble() < b.toDouble();
            case DATE:
                return a.toDate() < b.toDate();
            default:
                return collator_.compare(a.toString(), b.toString()) < 0;
        }
    }

private:
    enum { NUMBER = 0, DATE = 1, TEXT = 2 };
    // A type not listed counts as text and is ordered through toString(), so a new numeric type
    // under SortRole needs its own case here.
    static int kind(const QVariant& v) {
        switch (v.typeId()) {
            case QMetaType::LongLong:
            case QMetaType::Int:
            case QMetaType::Double:
                return NUMBER;
            case QMetaType::QDate:
                return DATE;
            default:
                return TEXT;
        }
    }

    QCollator collator_{QLocale(QLocale::Korean, QLocale::SouthKorea)};
};

}  // namespace

// Hides the rows that fail the filter; the model keeps them.
class ResultsFilterModel : public QSortFilterProxyModel {
public:
    ResultsFilterModel(ResultsModel* model, QObject* parent)
        : QSortFilterProxyModel(parent), model_(model) {
        setDynamicSortFilter(true);
        setSourceModel(model);
    }
    const upkeep::RowFilter& filter() const { return filter_; }
    void set_filter(const upkeep::RowFilter& filter) {
        if (filter == filter_) return;
        filter_ = filter;
        // Asks filterAcceptsRow() again for the rows and reports the difference as rows inserted
        // or removed, so filter_ has to hold the new filter by now.
        invalidateRowsFilter();
    }

protected:
    bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override {
        if (source_parent.isValid()) return false;
        return filter_.is_empty() || upkeep::row_passes(model_->row(source_row), filter_);
    }

private:
    // The same object as the source model, kept under its own type so that row() can be called on
    // it; not owned.
    ResultsModel* model_;
    upkeep::RowFilter filter_;
};

ResultsView::ResultsView(ResultsModel* model, QWidget* parent, int rows)
    : QTreeView(parent),
      model_(model),
      filtered_(new ResultsFilterModel(model, this)),
      sorted_(new ResultsSortModel(this)),
      rows_(rows) {
    setObjectName(QStringLiteral("result_tree"));
    sorted_->setSourceModel(filtered_);
    // Connected after the sort proxy has attached itself to the filter proxy. Slots run in the
    // order they were connected, so the sort proxy is up to date when shown_count_changed goes out
    // and a listener can read shown_row_count().
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(filtered_, signal, this, [this] { emit shown_count_changed(); });
    connect(filtered_, &QAbstractItemModel::modelReset, this,
            [this] { emit shown_count_changed(); });
    connect(filtered_, &QAbstractItemModel::layoutChanged, this,
            [this] { emit shown_count_changed(); });
    // Has to come before the column widths and the selectionChanged connection below: the header
    // gets its sections from the model, and setModel() installs a new selection model.
    setModel(sorted_);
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
    // Unsorted until a heading is clicked; a third click goes back to the model's order.
    header()->setSortIndicatorClearable(true);
    // Set before sorting is enabled, because setSortingEnabled(true) sorts at once by the header's
    // current indicator; -1 keeps the model's order.
    header()->setSortIndicator(-1, Qt::AscendingOrder);
    setSortingEnabled(true);
    // One width per column, in the order of Col. A column added without a width here would be
    // given 0.
    const int starting_widths[search::TABLE_COLUMN_COUNT] = {
        110, 240, 80, 100, 100, 60, 90, 110, 70, 60, 110, 110, 110, 110, 80, 120, 80, 120};
    for (int c = 0; c < search::TABLE_COLUMN_COUNT; ++c) setColumnWidth(c, starting_widths[c]);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { emit selection_changed(); });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) emit row_activated(to_model(index).row());
    });
}

namespace {

// A row of the table as tall as its font makes it.
int font_row_height(const QTreeView& view) {
    return view.fontMetrics().height() + 4;
}

}  // namespace

// With a font 16 pixels high a row counts as 20, so 20 rows ask for 400 pixels plus the heading
// and the frame's top and bottom edges.
QSize ResultsView::sizeHint() const {
    const QSize base = QTreeView::sizeHint();
    return {base.width(),
            header()->sizeHint().height() + rows_ * font_row_height(*this) + 2 * frameWidth()};
}

QSize ResultsView::minimumSizeHint() const {
    const QSize base = QTreeView::minimumSizeHint();
    // The horizontal scroll bar is always shown and takes its height from the rows, so it is added
    // to the room for them.
    return {base.width(), header()->sizeHint().height() + MIN_SHOWN_ROWS * font_row_height(*this) +
                              horizontalScrollBar()->sizeHint().height() + 2 * frameWidth()};
}

QList<int> ResultsView::selected_rows() const {
    QList<int> shown;
    for (const QModelIndex& index : selectionModel()->selectedRows()) shown << index.row();
    // selectedRows() promises no order. Sorting must happen on screen positions, before mapping:
    // positions 0 and 3 holding model rows 7 and 2 give 7, 2.
    std::sort(shown.begin(), shown.end());
    QList<int> out;
    out.reserve(shown.size());
    for (int at : shown) out << row_at(at);
    return out;
}

// Invalid when the row is outside the model or hidden by the filter, so callers have to check the
// result.
QModelIndex ResultsView::view_index(int row, int column) const {
    return sorted_->mapFromSource(filtered_->mapFromSource(model_->index(row, column)));
}

QModelIndex ResultsView::to_model(const QModelIndex& shown) const {
    return filtered_->mapToSource(sorted_->mapToSource(shown));
}

int ResultsView::row_at(int shown) const {
    const QModelIndex at = sorted_->index(shown, 0);
    return at.isValid() ? to_model(at).row() : -1;
}

void ResultsView::set_filter(const upkeep::RowFilter& filter) {
    filtered_->set_filter(filter);
    // Sent even when the filter is equal to the old one, and in addition to the signals from rows
    // that came or went; listeners may hear it several times for one change.
    emit shown_count_changed();
}

const upkeep::RowFilter& ResultsView::filter() const {
    return filtered_->filter();
}

int ResultsView::shown_row_count() const {
    return sorted_->rowCount();
}

QList<int> ResultsView::shown_rows() const {
    QList<int> out;
    const int n = sorted_->rowCount();
    out.reserve(n);
    for (int at = 0; at < n; ++at) out << row_at(at);
    return out;
}

QList<int> ResultsView::shown_columns() const {
    QList<int> out;
    const QHeaderView* h = header();
    for (int visual = 0; visual < h->count(); ++visual) {
        const int logical = h->logicalIndex(visual);
        if (logical >= 0 && !h->isSectionHidden(logical)) out << logical;
    }
    return out;
}

std::optional<int> ResultsView::first_selected_row() const {
    const QList<int> rows = selected_rows();
    if (rows.isEmpty()) return std::nullopt;
    return rows.first();
}

void ResultsView::set_row_selected(int row, bool selected) {
    const QModelIndex at = view_index(row, 0);
    // A row the filter hides cannot be selected or deselected; the call then does nothing.
    // Otherwise the selection of other rows stays as it is.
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
    // Reads the typed value, not the shown text, so a text kept from a saved record without a
    // typed value ends in empty_msg too.
    const QString value =
        model_->data(model_->index(*row, search::column_index(col)), ResultsModel::RawRole)
            .toString();
    if (value.isEmpty() || value == QStringLiteral("-")) {
        dialogs().info(window(), QStringLiteral("안내"), empty_msg);
        return std::nullopt;
    }
    return value;
}

// Measures every row of the model, including those the filter hides, so showing them again needs
// no new fitting.
void ResultsView::autofit_tree_columns() {
    const QFontMetrics fm(font());
    for (int c = 0; c < model_->columnCount(); ++c) {
        int width =
            fm.horizontalAdvance(model_->headerData(c, Qt::Horizontal).toString()) + HEADING_PAD;
        for (int r = 0; r < model_->row_count(); ++r) {
            const QString text = model_->data(model_->index(r, c)).toString();
            width = std::max(width, fm.horizontalAdvance(text) + CELL_PAD);
        }
        // A text 400 pixels wide asks for 420 and gets 320; a heading of 20 over narrower cells
        // asks for 44 and gets 50.
        setColumnWidth(c, std::clamp(width, MIN_COLUMN_WIDTH, MAX_COLUMN_WIDTH));
    }
}

}  // namespace app
