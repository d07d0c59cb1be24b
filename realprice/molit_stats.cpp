/*
 * Turns lists of won amounts into the figures of a price lookup. Quartile bounds yield one keep
 * flag per amount, and both the plain filter and the monthly series read those flags, so they
 * agree on which deals count. Lease pairs use the same bounds, once for deposits and once for
 * rents. Summaries of single amounts do not filter, so the caller filters first, as the area
 * breakdown does. The functions share no state and leave their inputs unchanged.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "realprice/molit_stats_p.h"

namespace realprice {

// Needs a non-empty list in ascending order and p from 0 to 1; with an empty one, n - 1 would wrap
// around. For {10, 20, 30, 40} and p = 0.25, r is 0.75, so the result lies three quarters of the
// way from 10 to 20: 17.5.
double _quantile_sorted(const std::vector<double>& s, double p) {
    const size_t n = s.size();
    const double r = p * static_cast<double>(n - 1);
    const size_t lo = static_cast<size_t>(std::floor(r));
    const double frac = r - static_cast<double>(lo);
    // Keeps the upper neighbour inside the list when r falls on the last element.
    const size_t hi = std::min(lo + 1, n - 1);
    return s[lo] + (s[hi] - s[lo]) * frac;
}

// Sorts a copy, so callers may pass amounts in any order. {10, 20, 30, 40} has quartiles 17.5 and
// 32.5, an IQR of 15 and thus the bounds -5 and 55.
std::optional<std::pair<double, double>> _iqr_bounds(const std::vector<double>& values) {
    if (values.size() < 4) return std::nullopt;
    std::vector<double> s = values;
    std::sort(s.begin(), s.end());
    const double q1 = _quantile_sorted(s, 0.25);
    const double q3 = _quantile_sorted(s, 0.75);
    const double iqr = q3 - q1;
    // Without this, {5, 5, 5, 5, 9} would get the range 5 to 5 and lose the 9.
    if (iqr == 0) return std::nullopt;
    return std::make_pair(q1 - 1.5 * iqr, q3 + 1.5 * iqr);
}

std::optional<std::pair<double, double>> _iqr_bounds(const std::vector<long long>& values) {
    std::vector<double> d;
    d.reserve(values.size());
    for (long long v : values) d.push_back(static_cast<double>(v));
    return _iqr_bounds(d);
}

namespace {
bool inside(long long v, const std::optional<std::pair<double, double>>& b) {
    if (!b) return true;
    const double x = static_cast<double>(v);
    return x >= b->first && x <= b->second;
}
}  // namespace

// The flags keep the positions of the amounts, so a caller can apply them to a parallel list such
// as the month of each price.
std::vector<bool> _outliers_kept(const std::vector<long long>& amounts) {
    std::vector<bool> kept(amounts.size(), true);
    const auto bounds = _iqr_bounds(amounts);
    if (!bounds) return kept;
    bool any = false;
    for (size_t i = 0; i < amounts.size(); ++i) {
        kept[i] = inside(amounts[i], bounds);
        any = any || kept[i];
    }
    if (!any) kept.assign(amounts.size(), true);  // nothing would remain: all stay
    return kept;
}

std::vector<long long> _filter_outliers(const std::vector<long long>& amounts) {
    const std::vector<bool> kept = _outliers_kept(amounts);
    std::vector<long long> out;
    for (size_t i = 0; i < amounts.size(); ++i) {
        if (kept[i]) out.push_back(amounts[i]);
    }
    return out;
}

std::vector<MonthFigures> _monthly_series(const std::vector<std::string>& months_newest_first,
                                          const std::vector<long long>& prices,
                                          const std::vector<std::string>& price_months) {
    // Filtered once over all months: a single month often has too few deals for bounds of its own.
    const std::vector<bool> kept = _outliers_kept(prices);
    std::vector<MonthFigures> out;
    for (auto m = months_newest_first.rbegin(); m != months_newest_first.rend(); ++m) {
        std::vector<long long> in_month;
        // The two lists are parallel; a price without a month entry is not counted in the series,
        // though it still took part in the bounds.
        for (size_t i = 0; i < prices.size() && i < price_months.size(); ++i) {
            if (kept[i] && price_months[i] == *m) in_month.push_back(prices[i]);
        }
        out.push_back({*m, static_cast<long long>(in_month.size()), _mean_half_even(in_month)});
    }
    return out;
}

std::vector<RentPair> _filter_outlier_pairs(const std::vector<RentPair>& pairs) {
    if (pairs.size() < 4) return pairs;
    std::vector<long long> deposits, rents;
    for (const RentPair& p : pairs) {
        deposits.push_back(p.deposit);
        rents.push_back(p.rent);
    }
    const auto deposit_bounds = _iqr_bounds(deposits);
    const auto rent_bounds = _iqr_bounds(rents);
    std::vector<RentPair> kept;
    for (const RentPair& p : pairs) {
        if (inside(p.deposit, deposit_bounds) && inside(p.rent, rent_bounds)) kept.push_back(p);
    }
    // Deposits and rents are judged separately, so every pair can fail on one part or the other
    // even though neither list is wholly outside its range.
    return kept.empty() ? pairs : kept;
}

double _round_half_even(double x) {
    if (!std::isfinite(x)) return x;
    const double f = std::floor(x);
    const double diff = x - f;  // exact
    if (diff > 0.5) return f + 1;
    if (diff < 0.5) return f;
    // Only an exact half gets here: 2.5 stays at 2, 3.5 goes up to 4.
    return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

double _round1(double x) {
    if (!std::isfinite(x)) return x;
    // to_chars rounds the exact binary value correctly (ties to even) and ignores the locale.
    char buf[64];
    const auto written = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 1);
    double out = x;
    std::from_chars(buf, written.ptr, out);
    return out;
}

long long _mean_half_even(const std::vector<long long>& values) {
    if (values.empty()) return 0;
    // Sum of quotients and remainders separately, so that no sum can overflow.
    const long long n = static_cast<long long>(values.size());
    long long q = 0, r = 0;
    for (long long v : values) {
        q += v / n;
        r += v % n;
    }
    // The remainders can add up to more than n. For {5, 5, 5}, q is 3 and r is 6, which carries 2
    // into q and leaves no remainder.
    q += r / n;
    r %= n;
    if (r < 0) {  // negative amounts never occur; keep the remainder in [0, n) anyway
        r += n;
        q -= 1;
    }
    // Compares twice the remainder with n to stay in whole numbers. {1, 2} arrives with q = 1 and
    // r = 1, a tie on an odd q, so the mean is 2; {2, 3} ties on an even q and stays at 2.
    if (2 * r > n || (2 * r == n && q % 2 != 0)) q += 1;
    return q;
}

Summary _summarize(const std::vector<long long>& values) {
    Summary s;
    if (values.empty()) return s;
    s.count = static_cast<long long>(values.size());
    s.min = *std::min_element(values.begin(), values.end());
    s.max = *std::max_element(values.begin(), values.end());
    s.avg = _mean_half_even(values);
    return s;
}

RentSummary _summarize_pairs(const std::vector<RentPair>& pairs) {
    const std::vector<RentPair> kept = _filter_outlier_pairs(pairs);
    std::vector<long long> deposits, rents;
    for (const RentPair& p : kept) {
        deposits.push_back(p.deposit);
        rents.push_back(p.rent);
    }
    return RentSummary{_summarize(deposits), _summarize(rents)};
}

// 59.9236 / 3 is about 19.97, which gives group 60; 84.97 / 3 is about 28.32, which gives group
// 84.
long long _area_group(double area) {
    return static_cast<long long>(_round_half_even(area / 3)) * 3;
}

std::vector<BreakdownGroup> _group_by_area(
    const std::vector<std::pair<double, long long>>& trades) {
    std::map<long long, std::pair<std::vector<double>, std::vector<long long>>> groups;
    for (const auto& [area, price] : trades) {
        auto& g = groups[_area_group(area)];
        g.first.push_back(area);
        g.second.push_back(price);
    }
    std::vector<BreakdownGroup> out;
    for (const auto& [size, g] : groups) {
        double sum = 0;
        for (double a : g.first) sum += a;
        BreakdownGroup b;
        b.group = size;
        b.area = _round1(sum / static_cast<double>(g.first.size()));
        // Outliers are judged within the size group. The mean area above still covers every trade
        // of the group, including those whose price is dropped here.
        b.prices = _summarize(_filter_outliers(g.second));
        out.push_back(b);
    }
    return out;
}

}  // namespace realprice
