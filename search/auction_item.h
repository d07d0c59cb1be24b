// The auction item and the result row.
//
// An auction item is one property for sale, made from one row of the court site's
// search response: an ordered JSON object with twelve Korean keys (absent values
// are null). It is also the item's JSON form across the worker boundary. The result
// row is its fifteen display texts in the column order WATCHLIST_COLS; its map form
// (the fifteen keys with the texts) is what the detail window, the tax window and
// the watchlist receive.
//
// Inside the program an item is the struct AuctionItem; JSON appears only at the two
// edges: the site's rows (parse_item) and the worker's out.json (to_json /
// auction_item_from_json). The JSON form is fixed because the window reads it across
// the process boundary: twelve keys in this order, null for absent, integers as
// integers, the area as a number. Two members follow only when present, so a form
// without them reads as an item without them and what older versions wrote still reads:
// the court's remarks of the row (비고), then the site's status when it is not the
// ordinary course of the sale (진행상태, the site's member mulStatNm).
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/json_file.h"

namespace search {

using platform::Json;

// One property for sale, with the conversions of the site's row already applied.
// Texts that the site may leave out are optional; 최저가율 is kept as the site sends
// it (a number or a text), so it is a JSON value.
struct AuctionItem {
    std::optional<QString> 사건번호;
    QString 소재지;
    std::optional<QString> 용도;
    std::optional<long long> 감정가;
    std::optional<long long> 최저매각가;
    Json 최저가율;
    std::optional<QString> 매각기일;
    std::optional<QString> 법원;
    std::optional<QString> 담당계;
    std::optional<long long> 유찰횟수;
    std::optional<QString> 사건고유번호;
    std::optional<double> 면적;
    // The court's remarks beside the usage in the list row ("일괄매각, 지분매각"); absent
    // when the row has none.
    std::optional<QString> 비고;
    // The site's status of the item when it gives one that is not the ordinary course
    // of the sale ("취하", "정지", "매각", …); absent while the sale goes on.
    std::optional<QString> 진행상태;

    bool operator==(const AuctionItem&) const = default;
};
using AuctionItems = std::vector<AuctionItem>;

// The JSON form across the worker boundary: the twelve keys in order, absent values
// null, whole numbers as integers, the area as a number; then "비고" and "진행상태" when
// present.
Json to_json(const AuctionItem& item);
// Reads the JSON form back; a text member of another type reads as its text.
AuctionItem auction_item_from_json(const Json& item);
// The first key of the JSON form whose value is of another type than to_json writes
// (texts: a text or null; 감정가, 최저매각가, 유찰횟수: a whole number or null; 면적: a
// number or null; 최저가율: a number, a text or null; 비고 and 진행상태: a text, null or missing),
// "(item)" for a value that is not an object, "" when the form holds. Readers across the worker
// boundary check it first: a worker's output that breaks the form is a failed job, never rows.
QString item_form_problem(const Json& item);

inline constexpr std::array<const char*, 15> WATCHLIST_COLS = {
    "사건번호",     "소재지",       "용도",         "감정가",       "최저매각가",
    "최저가율",     "매각기일",     "법원",         "담당계",       "유찰횟수",
    "행위가능여부", "최저실거래가", "평균실거래가", "최고실거래가", "면적"};

// The columns of the result row, in the order of WATCHLIST_COLS (CaseNo is "사건번호",
// Facility "행위가능여부", TradeMin/TradeAvg/TradeMax the three 실거래가 columns).
enum class Col : int {
    CaseNo,
    Address,
    Usage,
    Appraisal,
    MinPrice,
    MinRate,
    SaleDate,
    Court,
    Department,
    FailCount,
    Facility,
    TradeMin,
    TradeAvg,
    TradeMax,
    Area,
    // Shown by the results table after the fifteen, never stored: the risk tags of the
    // item (search/risk_tags.h) and the minimum price over the average trade price.
    Tags,
    MarketRatio,
    // The expected winning price of the sale statistics ("예상낙찰가(참고)").
    ExpectedPrice,
};
// The stored columns (WATCHLIST_COLS).
inline constexpr int COLUMN_COUNT = static_cast<int>(WATCHLIST_COLS.size());
// The columns of the results table: the stored ones, then Tags, MarketRatio and
// ExpectedPrice.
inline constexpr int TABLE_COLUMN_COUNT = COLUMN_COUNT + 3;
inline constexpr int column_index(Col c) {
    return static_cast<int>(c);
}
// The key of a column in WATCHLIST_COLS; "" for the columns that are only shown.
inline const char* column_key(Col c) {
    const auto at = static_cast<size_t>(c);
    return at < WATCHLIST_COLS.size() ? WATCHLIST_COLS[at] : "";
}
// The heading of a column of the results table (column_heading of its key, or the
// heading of a column that is only shown: "특이사항", "최저가/시세", "예상낙찰가(참고)").
QString table_heading(Col c);

// The heading of a column: the key, except 용도, shown as "물건종류".
QString column_heading(const char* key);

// The auction item made from one site row (the conversions in auction_item_p.h).
AuctionItem parse_item(const Json& row);

// De-duplication key: 사건고유번호 when non-empty, else 사건번호 with 소재지.
std::string dedup_key(const AuctionItem& item);

// The fifteen texts of the result row made from an item.
QStringList result_row(const AuctionItem& item);
// The map form: the fifteen keys paired with the texts.
Json row_map(const QStringList& row);

// "123,000,000"
QString format_won(long long amount);

}  // namespace search
