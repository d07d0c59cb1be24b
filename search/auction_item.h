// The auction item and the result row.
//
// An auction item is one property for sale, made from one row of the court site's
// search response: an ordered JSON object with twelve Korean keys (absent values
// are null). It is also the item's JSON form across the worker boundary. The result
// row is its fifteen display texts in the column order WATCHLIST_COLS; its map form
// (the fifteen keys with the texts) is what the detail window, the tax window and
// the watchlist receive.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <string>

#include "platform/json_file.h"

namespace 경매검색 {

using platform::Json;

inline constexpr std::array<const char*, 15> WATCHLIST_COLS = {
    "사건번호", "소재지",   "용도",       "감정가",       "최저매각가",
    "최저가율", "매각기일", "법원",       "담당계",       "유찰횟수",
    "행위가능여부", "최저실거래가", "평균실거래가", "최고실거래가", "면적"};

// The heading of a column: the key, except 용도, shown as "물건종류".
QString column_heading(const char* key);

// Whole-number conversion: a JSON integer unchanged, a number with a fraction cut to
// its whole part, a text holding an optionally signed decimal whole number (white space
// around allowed); anything else absent.
std::optional<long long> _to_int(const Json& value);
// "20250310" → "2025-03-10"; absent, empty or any other length unchanged.
Json _fmt_date(const Json& value);
// Area in square metres from pjbBuldList ("… 104.78㎡"), else minArea/maxArea.
std::optional<double> _extract_area(const Json& row);

// One auction item per site row, in order.
Json _parse_items(const Json& rows);
Json parse_item(const Json& row);

// De-duplication key: 사건고유번호 when non-empty, else 사건번호 with 소재지.
std::string dedup_key(const Json& item);

// The fifteen texts of the result row made from an item.
QStringList result_row(const Json& item);
// The map form: the fifteen keys paired with the texts.
Json row_map(const QStringList& row);

// "123,000,000"
QString format_won(long long amount);

}  // namespace 경매검색
