// The rows of the results table, as data: each row is an upkeep::ResultRow (the auction
// item with its price figures and facility verdict), addressed by the column enum
// search::Col (the order of WATCHLIST_COLS). The condition search appends its items,
// the case-number search and the watchlist put new rows on top, and the features set
// their findings on a row (set_prices, set_facility).
//
// The table has the fifteen stored columns and two that are only shown (search::Col::Tags,
// "특이사항": the risk tags, upkeep::risk_tags; search::Col::MarketRatio, "최저가/시세":
// upkeep::market_ratio as "92.5%", "-" without one).
//
// data() formats: DisplayRole gives the texts the row shows (upkeep::stored_texts, the
// same texts the watchlist stores, then the tags joined by ", " and the ratio),
// ToolTipRole the facility verdict's tooltip, on the price cells of a row checked without
// figures or whose lookup failed the lookup's message, on the tags the full remarks
// (upkeep::remarks_text) and on the ratio the prices and the trade count, RawRole the typed value
// behind a cell (numbers as numbers, the sale date as a QDate, texts as texts, nothing as an
// invalid QVariant), and SortRole what a cell sorts by. Features and windows read the record
// (item(row), row(row)), never a display text.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <vector>

#include "search/auction_item.h"
#include "upkeep/result_row.h"

namespace app {

using search::Col;
using upkeep::ExpectedPrice;
using upkeep::FacilityVerdict;
using upkeep::ResultRow;
using upkeep::RowPrices;

class ResultsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The typed value behind a cell (see above). Per column: 사건번호, 소재지, 용도, 법원,
    // 담당계 a QString; 감정가, 최저매각가, 유찰횟수 and the three prices (when found) a
    // qlonglong; 최저가율 as the site sent it (a number or a QString); 매각기일 a QDate when
    // it is one (yyyy-MM-dd), else its QString; 면적 a double; 행위가능여부 the site's
    // answer (a QString) once one came. Invalid for what the row does not hold, and for
    // a text kept from a saved record without a typed value. 특이사항 a QStringList of the
    // tags (invalid without any), 최저가/시세 a double (percent).
    static constexpr int RawRole = Qt::UserRole + 1;
    // What a cell sorts by: the typed value where the row holds one (amounts, 유찰횟수 and
    // prices a qlonglong, 최저가율 and 면적 a double, 매각기일 a QDate), a QString for the
    // texts (compared in natural order, so "2024타경9" comes before "2024타경10"), a
    // saved record's kept text as that text, and an invalid QVariant for an empty cell
    // (which sorts after every value).
    static constexpr int SortRole = Qt::UserRole + 2;

    // The last column, "예상낙찰가(참고)", the expected price from the sale
    // statistics (not a stored text). RawRole and SortRole: the price (a qlonglong) when
    // there is one; ToolTipRole: the detail line with its basis, or why the lookup failed.
    static constexpr int EXPECTED_PRICE_COLUMN = search::column_index(search::Col::ExpectedPrice);

    explicit ResultsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    int row_count() const { return static_cast<int>(rows_.size()); }
    // The record of a row; an empty row outside the table.
    const ResultRow& row(int row) const;
    // The auction item of a row; an empty item outside the table.
    const search::AuctionItem& item(int row) const { return this->row(row).item; }

    // A feature's findings on a row; nothing happens outside the table.
    void set_prices(int row, std::optional<RowPrices> prices);
    void set_facility(int row, std::optional<FacilityVerdict> verdict);
    void set_expected(int row, std::optional<ExpectedPrice> expected);
    // The rights lookup's remarks on a row's item (their risk words join its tags).
    void set_rights_remarks(int row, const QString& remarks);

    void clear();
    // The items' rows at the end, in order.
    void append(const std::vector<search::AuctionItem>& items);
    // Rows at the end, in order.
    void append_rows(std::vector<ResultRow> rows);
    // Each item whose 사건번호 was not in the table before the call goes on top, above
    // the one before it (so they end up in reverse order). Returns how many went in.
    int prepend_new(const std::vector<search::AuctionItem>& items);
    // The same for rows (the watchlist's saved rows).
    int prepend_new_rows(const std::vector<ResultRow>& rows);
    // The 사건번호 of every row as the table shows it, in table order.
    QStringList case_numbers() const;

private:
    struct Entry {
        ResultRow row;
        QStringList texts;  // upkeep::stored_texts(row), kept with it
    };
    static Entry entry_of(ResultRow row);
    void changed(int row, search::Col first, search::Col last);

    std::vector<Entry> rows_;
};

}  // namespace app
