// A row of the results table as data: the auction item with what the features found
// out about it (the ministry's sale prices, the facility verdict), and the one pair of
// functions that turns a row into the fifteen texts it shows and back.
//
// The fifteen texts, in the column order of search::WATCHLIST_COLS, are both what the
// table shows and the form the watchlist stores on disk (each record the map form
// search::row_map of these texts). The stored form is the user's saved data and is kept
// exactly: row_from_stored_texts reads every text a row ever showed into typed values,
// and a text that no typed value gives back (the form of an older version, such as
// "1.2억" in a price column) is kept as it was in stored_only, shown and stored again
// unchanged, with no typed value behind it. So
//     stored_texts(row_from_stored_texts(texts)) == texts
// for every list of fifteen texts that holds no "확인 중..." (a check in progress, which
// a stored row never keeps: such a text, and the other price texts beside it in the
// first price column's case, read as "-"), and row_from_stored_texts(stored_texts(row)) holds
// the same typed values as row for every row made from an item (a price summary's
// count and a failure's reason, which no text shows, excepted, and a check without
// deals, whose "-" reads back as a row never checked).
//
// Callers read the typed values (item, prices, facility); only the table's display and
// the watchlist's file use the texts.
#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <utility>

#include "realprice/molit.h"
#include "realprice/molit_stats.h"
#include "search/auction_item.h"
#include "search/risk_tags.h"
#include "search/sale_stats.h"

namespace upkeep {

// The ministry's sale prices of a row (the three 실거래가 columns).
struct RowPrices {
    enum class Stage {
        Checking,  // a check is looking the row up: "확인 중..." in the first column
        Found,     // figures holds the lookup's summary
        NoDeals,   // the ministry answered without figures for the row ("-"); reason says
                   // what it found (no deals of the district or the size, a type without data)
        Failed,    // the lookup could not be made ("조회실패" in the three columns); reason
                   // says why when known (not kept in the stored texts)
    };
    Stage stage = Stage::Checking;
    // Found: the summary shown. Checking: the figures of an earlier check, if any, of which
    // the average and the highest stay in view until the new ones arrive.
    std::optional<realprice::Summary> figures;
    QString reason;  // NoDeals, Failed: the lookup's message for the user (the cells' tooltip)
    // Failed: the failure's kind, for its short words where the whole message has no room
    // (none for a failure read back from the stored texts).
    std::optional<realprice::FailureKind> failure = std::nullopt;

    bool operator==(const RowPrices&) const = default;
};

// The facility check's verdict on a row (the 행위가능여부 column).
struct FacilityVerdict {
    enum class Status {
        Checking,    // "확인 중..."
        Allowed,     // "가능"
        NotAllowed,  // "불가"
        Answered,    // another answer of the site (text), or "-" when it gave none
        Failed,      // "조회실패"; reason says why when known
    };
    Status status = Status::Checking;
    QString text;    // what the cell shows
    QString tip;     // the cell's tooltip, the fuller form of the text; empty for none
    QString reason;  // Failed: why, for the user

    bool operator==(const FacilityVerdict&) const = default;
};

// The expected winning price from the court's sale statistics (the 예상낙찰가(참고)
// column and the detail window's line). Not one of the fifteen stored texts: a reference
// figure of the day, looked up again when wanted.
struct ExpectedPrice {
    enum class Status {
        Checking,   // "확인 중..."
        Estimated,  // estimate holds the figure, or no figure for too few sales, with its basis
        Failed,     // "조회실패"; reason says why
    };
    Status status = Status::Checking;
    search::stats::Estimate estimate;
    QString reason;

    bool operator==(const ExpectedPrice&) const = default;
    // The figure with its basis, when there is one (the distribution's default).
    const search::stats::Estimate* figure() const {
        return status == Status::Estimated && estimate.price ? &estimate : nullptr;
    }
};

// The cell's text: "-" never checked, "확인 중...", the price or "매각사례부족", "조회실패".
QString expected_price_text(const std::optional<ExpectedPrice>& expected);

struct ResultRow {
    search::AuctionItem item;
    std::optional<RowPrices> prices;          // none: never checked ("-")
    std::optional<FacilityVerdict> facility;  // none: never checked ("-")
    std::optional<ExpectedPrice> expected;    // none: never checked ("-")
    // Texts of a saved record that no typed value gives back, by column; such a column's
    // typed value is absent. A feature that sets the column's value drops its text.
    std::map<search::Col, QString> stored_only;
    // The rights lookup's sale-item remarks on the item, once it ran: their risk words join
    // the row's tags. Not kept in the stored texts.
    std::optional<QString> rights_remarks;

    explicit ResultRow(search::AuctionItem i = {}) : item(std::move(i)) {}
    bool operator==(const ResultRow&) const = default;

    // Sets the prices; the texts of the price columns kept from a saved record go (only
    // the first column's while a check runs: the others stay in view as they were).
    void set_prices(std::optional<RowPrices> p);
    void set_facility(std::optional<FacilityVerdict> v);
};

// The row as it is kept: what a check in progress shows is no answer, so prices being
// checked become the earlier check's figures (or none: "-"), and a facility verdict
// being checked becomes none ("-"). The watchlist stores this form.
ResultRow settled(ResultRow row);

// The fifteen texts of a row, in the order of search::WATCHLIST_COLS: what the table shows
// and what the watchlist stores.
QStringList stored_texts(const ResultRow& row);
// The text of one column (stored_texts(row)[column]).
QString stored_text(const ResultRow& row, search::Col column);
// The row of fifteen stored texts (missing texts read as empty); see above.
ResultRow row_from_stored_texts(const QStringList& texts);

// The risk tags of a row (search::risk_tags of its item and its rights remarks).
QStringList risk_tags(const ResultRow& row);
// The full remarks behind the tags, one line per source: "비고: …" (the list row's) and
// "권리분석: …" (the rights lookup's); empty when there are none.
QString remarks_text(const ResultRow& row);

// The minimum price over the average trade price, in percent rounded to one decimal
// (185,000,000 over 200,000,000: 92.5), once the price check found figures; none when
// it found none, failed, runs or never ran, or either price is missing or zero.
std::optional<double> market_ratio(const ResultRow& row);

// The verdict a stored 행위가능여부 text stands for; none for "-" or an empty text.
std::optional<FacilityVerdict> facility_from_text(const QString& text);

}  // namespace upkeep
