// 국토부실거래가, inside the module: the pure statistics behind the figures of
// realprice/molit_stats.h (the interquartile outlier filter for single amounts and for
// deposit/rent pairs, the rounding rules, the summaries and the 3 ㎡ size groups).
// The sources of the module, its tests and its benchmark include this. Amounts are
// whole won.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "realprice/molit_stats.h"

namespace realprice {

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
// Which amounts _filter_outliers keeps, one flag per amount.
std::vector<bool> _outliers_kept(const std::vector<long long>& amounts);

// One month of the monthly series: the deals kept by the outlier filter in that month
// and their mean (rounded half to even; 0 without deals).
struct MonthFigures {
    std::string month;  // YYYYMM
    long long count = 0;
    long long avg = 0;
};
// The series over the walk's months (given newest first), oldest first: the prices of a
// statistic with the month of each, after the outlier filter over all of them (so the
// months hold exactly the deals the figures were made of). Months without a kept deal
// have count 0.
std::vector<MonthFigures> _monthly_series(const std::vector<std::string>& months_newest_first,
                                          const std::vector<long long>& prices,
                                          const std::vector<std::string>& price_months);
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

// count, min, avg, max of a non-empty list (taken as it is: filter first).
Summary _summarize(const std::vector<long long>& values);

// The figures of monthly leases: the pairs filtered by _filter_outlier_pairs, then the
// deposits and the rents of the pairs kept summarized each (the same count).
struct RentSummary {
    Summary deposit;
    Summary rent;
};
RentSummary _summarize_pairs(const std::vector<RentPair>& pairs);

// Size group of the area breakdown: area / 3 rounded half to even, times 3 (whole ㎡).
long long _area_group(double area);

// Groups (area, price) pairs by _area_group, ascending by size.
std::vector<BreakdownGroup> _group_by_area(const std::vector<std::pair<double, long long>>& trades);

}  // namespace realprice
