// 국토부실거래가, pure statistics: the interquartile outlier filter (single
// amounts and deposit/rent pairs), the rounding rules (half to even) and the
// summaries that the result maps carry, and the 3 ㎡ size groups of the area
// breakdown. Amounts are whole won.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "platform/json_file.h"

namespace 국토부실거래가 {

using platform::Json;

// A monthly lease: deposit and monthly rent in won.
struct RentPair {
    long long deposit = 0;
    long long rent = 0;
    bool operator==(const RentPair&) const = default;
};

// Lower and upper bound of the normal range: Q1 − 1.5 × IQR and Q3 + 1.5 × IQR, the
// quartiles by linear interpolation between order statistics. None with fewer than
// four values or an IQR of 0 (no filtering).
std::optional<std::pair<double, double>> _iqr_bounds(const std::vector<double>& values);
std::optional<std::pair<double, double>> _iqr_bounds(const std::vector<long long>& values);
// The quartile of sorted values for fraction p (0.25, 0.75).
double _quantile_sorted(const std::vector<double>& sorted, double p);

// The amounts inside the normal range (both ends included), in their order; unchanged
// without bounds or when nothing would remain.
std::vector<long long> _filter_outliers(const std::vector<long long>& amounts);
// Pairs: bounds of the deposits and of the rents separately; a pair goes when either
// part lies outside its bounds. Unchanged with fewer than four pairs or when nothing
// would remain.
std::vector<RentPair> _filter_outlier_pairs(const std::vector<RentPair>& pairs);

// Nearest whole number, ties to the even one.
double _round_half_even(double x);
// x rounded to one decimal place (the decimal nearest to the exact binary value,
// ties to even), as a double.
double _round1(double x);
// Arithmetic mean of whole amounts, rounded to the nearest whole number with ties to
// the even one, computed exactly (no floating point). 0 for an empty list.
long long _mean_half_even(const std::vector<long long>& values);

struct Summary {
    long long count = 0;
    long long min = 0;
    long long avg = 0;
    long long max = 0;
};
// count, min, avg, max of a non-empty list (taken as it is: filter first).
Summary _summarize(const std::vector<long long>& values);

// Size group of the area breakdown: area / 3 rounded half to even, times 3 (whole ㎡).
long long _area_group(double area);

struct BreakdownGroup {
    long long group = 0;  // the group's size (a multiple of 3 ㎡)
    double area = 0;      // mean of the raw areas in the group, rounded to one decimal
    Summary prices;       // over the group's prices after the outlier filter
};
// Groups (area, price) pairs by _area_group, ascending by size.
std::vector<BreakdownGroup> _group_by_area(const std::vector<std::pair<double, long long>>& trades);

}  // namespace 국토부실거래가
