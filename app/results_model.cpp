#include "app/results_model.h"

#include <set>

namespace app {

namespace {

bool valid_column(int c) {
    return c >= 0 && c < search::COLUMN_COUNT;
}

}  // namespace

ResultsModel::ResultsModel(QObject* parent) : QAbstractTableModel(parent) {}

int ResultsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : row_count();
}

int ResultsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : search::COLUMN_COUNT;
}

QVariant ResultsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= row_count() || !valid_column(index.column())) return {};
    if (role == Qt::ToolTipRole) {
        const auto& tips = tips_[static_cast<size_t>(index.row())];
        const auto it = tips.find(index.column());
        if (it == tips.end() || it->second.isEmpty()) return {};
        return it->second;
    }
    if (role != Qt::DisplayRole) return {};
    return rows_[static_cast<size_t>(index.row())].value(index.column());
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || !valid_column(section)) return {};
    if (role == Qt::DisplayRole)
        return search::column_heading(search::WATCHLIST_COLS[static_cast<size_t>(section)]);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

QString ResultsModel::cell(int row, Col col) const {
    if (row < 0 || row >= row_count()) return {};
    return rows_[static_cast<size_t>(row)].value(search::column_index(col));
}

void ResultsModel::set_cell(int row, Col col, const QString& text, const QString& tip) {
    if (row < 0 || row >= row_count()) return;
    const int c = search::column_index(col);
    rows_[static_cast<size_t>(row)][c] = text;
    auto& tips = tips_[static_cast<size_t>(row)];
    if (tip.isEmpty())
        tips.erase(c);
    else
        tips[c] = tip;
    const QModelIndex at = index(row, c);
    emit dataChanged(at, at, {Qt::DisplayRole, Qt::ToolTipRole});
}

QString ResultsModel::cell_tip(int row, Col col) const {
    if (row < 0 || row >= row_count()) return {};
    const auto& tips = tips_[static_cast<size_t>(row)];
    const auto it = tips.find(search::column_index(col));
    return it == tips.end() ? QString() : it->second;
}

QStringList ResultsModel::row(int row) const {
    if (row < 0 || row >= row_count()) return {};
    return rows_[static_cast<size_t>(row)];
}

QStringList ResultsModel::row_tips(int row) const {
    if (row < 0 || row >= row_count()) return {};
    QStringList out;
    const auto& tips = tips_[static_cast<size_t>(row)];
    for (int c = 0; c < search::COLUMN_COUNT; ++c) {
        const auto it = tips.find(c);
        out << (it == tips.end() ? QString() : it->second);
    }
    return out;
}

void ResultsModel::clear() {
    if (rows_.empty()) return;
    beginResetModel();
    rows_.clear();
    tips_.clear();
    endResetModel();
}

void ResultsModel::append(const std::vector<search::AuctionItem>& items) {
    std::vector<QStringList> rows;
    rows.reserve(items.size());
    for (const search::AuctionItem& item : items) rows.push_back(search::result_row(item));
    append_rows(std::move(rows));
}

void ResultsModel::append_rows(std::vector<QStringList> rows) {
    if (rows.empty()) return;
    const int first = row_count();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
    for (QStringList& texts : rows) {
        while (texts.size() < search::COLUMN_COUNT) texts << QString();
        rows_.push_back(std::move(texts));
        tips_.emplace_back();
    }
    endInsertRows();
}

int ResultsModel::prepend_new(const std::vector<search::AuctionItem>& items) {
    std::vector<QStringList> rows;
    rows.reserve(items.size());
    for (const search::AuctionItem& item : items) rows.push_back(search::result_row(item));
    return prepend_new_rows(rows);
}

int ResultsModel::prepend_new_rows(const std::vector<QStringList>& rows) {
    const QStringList before = case_numbers();
    const std::set<QString> present(before.begin(), before.end());
    int added = 0;
    for (QStringList texts : rows) {
        while (texts.size() < search::COLUMN_COUNT) texts << QString();
        if (present.count(texts.value(search::column_index(Col::CaseNo)))) continue;
        beginInsertRows(QModelIndex(), 0, 0);
        rows_.insert(rows_.begin(), std::move(texts));
        tips_.emplace(tips_.begin());
        endInsertRows();
        ++added;
    }
    return added;
}

QStringList ResultsModel::case_numbers() const {
    QStringList out;
    for (const QStringList& texts : rows_) out << texts.value(search::column_index(Col::CaseNo));
    return out;
}

}  // namespace app
