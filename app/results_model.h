// The rows of the results table: fifteen display texts per row, addressed by the
// column enum search::Col (the order of WATCHLIST_COLS). The condition search
// appends its items, the case-number search puts new cases on top, and later
// features write their cells (행위가능여부, the three prices) by column.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <map>
#include <vector>

#include "search/auction_item.h"

namespace app {

using search::Col;

class ResultsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ResultsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    int row_count() const { return static_cast<int>(rows_.size()); }
    // The text of a cell; empty outside the table.
    QString cell(int row, Col col) const;
    // Replaces the text of a cell and its tooltip (none unless given: a new text never
    // keeps the note of an old one); does nothing outside the table.
    void set_cell(int row, Col col, const QString& text, const QString& tip = QString());
    // The tooltip of a cell: the fuller form of its text that a feature gave with it
    // ("조회실패: {why}"); empty when there is none or outside the table.
    QString cell_tip(int row, Col col) const;
    // The fifteen texts of a row (empty outside the table).
    QStringList row(int row) const;
    // The fifteen tooltips of a row, in column order (empty texts where there is none).
    QStringList row_tips(int row) const;

    void clear();
    // The items' rows at the end, in order.
    void append(const std::vector<search::AuctionItem>& items);
    // Rows given as their fifteen texts at the end, in order (missing texts are empty).
    void append_rows(std::vector<QStringList> rows);
    // Each item whose 사건번호 was not in the table before the call goes on top, above
    // the one before it (so they end up in reverse order). Returns how many went in.
    int prepend_new(const std::vector<search::AuctionItem>& items);
    // The same for rows given as their fifteen texts (the watchlist's saved rows).
    int prepend_new_rows(const std::vector<QStringList>& rows);
    // The 사건번호 of every row, in table order.
    QStringList case_numbers() const;

private:
    std::vector<QStringList> rows_;
    std::vector<std::map<int, QString>> tips_;  // per row, by column index
};

}  // namespace app
