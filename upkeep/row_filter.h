// What the filter bar over the results table keeps in view: a filter is a set of
// conditions on a row's typed values, and a row is shown when it meets every condition
// that is set. A filter only hides rows from view; the rows stay in the table, and the
// checks over them (prices, facilities) run over every row.
//
// A condition on a value the row does not hold (no 유찰 count, no rate, no minimum price,
// no market ratio yet) is not met: a bidder who asks for "시세 대비 80% 이하" wants the
// rows known to be that cheap.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "upkeep/result_row.h"

namespace upkeep {

struct RowFilter {
    // Found in 소재지 or 사건번호, letter case and spaces aside; empty: any row.
    QString text;
    std::optional<long long> min_fail_count;  // 유찰 at least this many times
    std::optional<double> max_min_rate;       // 최저가율 at most this percent
    std::optional<long long> min_price_from;  // 최저매각가 at least this (won)
    std::optional<long long> min_price_to;    // 최저매각가 at most this (won)
    QStringList include_tags;  // the row carries at least one of these tags (none: any row)
    QStringList exclude_tags;  // the row carries none of these tags
    std::optional<double> max_market_ratio;  // 최저가/시세 at most this percent

    bool operator==(const RowFilter&) const = default;
    // No condition is set: every row is shown.
    bool is_empty() const { return *this == RowFilter{}; }
};

// The row meets every condition of the filter that is set.
bool row_passes(const ResultRow& row, const RowFilter& filter);

// The 최저가율 of a row as a number (the site sends a number or its text, "70" or "70%");
// none without one.
std::optional<double> min_rate_of(const ResultRow& row);

}  // namespace upkeep
