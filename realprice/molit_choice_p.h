// 국토부실거래가, inside the module: which records a statistic is made of. Pure: the
// records of the walk go in (as the walk yields them), the chosen amounts and how they
// were chosen come out; the one further lookup a choice may need (the complex over a
// widened period) is asked of the caller through a function, only when it is needed.
//
// Sales: the item's complex at the same size (±5 %) first; for an identified complex
// without such a sale, the same over the widened period (min(24, max(4 × months, 12))
// months), else "no sale of the size"; without an identified complex the dong's sales
// of similar size (±15 %), or every sale of the dong when none is of similar size or
// no item area is known. Leases: the same order for jeonse and for monthly leases
// each, where a lease without or with a zero monthly rent is jeonse.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kakao/local_search.h"
#include "realprice/molit.h"
#include "realprice/molit_rules_p.h"
#include "realprice/molit_stats_p.h"

namespace realprice {

using DistrictRecord = kakao::local_search::DistrictRecord;

// What a statistic knows of its subject once the type and the district are known.
struct Subject {
    std::string address;
    DistrictRecord record;
    std::string area_field;  // the type's area element
    std::optional<std::string>
        complex_field;                        // the type's complex-name element; none: no complexes
    std::optional<double> item_area;          // the item's area in ㎡
    std::vector<std::string> candidates;      // the names the item's complex may carry
    std::optional<std::string> display_name;  // the first candidate
    bool complex_identified() const { return complex_field.has_value() && !candidates.empty(); }
    // The record carries one of the candidate names.
    bool in_complex(const TradeItem& it) const;
};

// The same-size band of a complex (±5 %); every size counts when no item area is known.
struct Band {
    std::optional<double> lo, hi;
    bool contains(const TradeItem& it, const std::string& area_field) const;
    bool contains(double area) const { return !lo || (area >= *lo && area <= *hi); }
};
Band complex_band(const std::optional<double>& item_area);

// Period of the widened complex lookup: min(24, max(4 × months, 12)).
int widened_months(int months_back);

// (area, price) of the complex's sales over the widened period.
using ComplexTrades = std::vector<std::pair<double, long long>>;
struct ComplexRentTrades {
    std::vector<std::pair<double, long long>> jeonse;  // (area, deposit)
    std::vector<std::pair<double, RentPair>> monthly;  // (area, (deposit, rent))
};

// ---- sales ------------------------------------------------------------------------------------

struct SaleLists {
    std::vector<long long> all;      // every valid price
    std::vector<long long> similar;  // of similar size (±15 %; all of them without an item area)
    std::vector<long long> same_complex;  // of the complex and the same size (±5 %)
    // The month of each entry of the lists above (when the walk gave one), in step.
    std::vector<std::string> all_months, similar_months, same_complex_months;
};
// Sorts one record of the walk into the lists; a record without a valid amount goes
// nowhere. month: the record's month (YYYYMM), kept beside each price.
void _sort_sale(const Subject& s, const TradeItem& it, SaleLists& lists,
                const std::string& month = {});

struct SaleChoice {
    std::vector<long long> prices;    // what the figures are made of; empty: no figures
    std::vector<std::string> months;  // the month of each price; empty for the widened lookup
    bool complex_basis = false;       // the complex's sales
    bool area_basis = false;          // of the item's size
    std::optional<int> widened;       // months of the widened lookup, when that gave the prices
    bool size_missing =
        false;  // complex identified, no sale of the size even over the widened period
};
SaleChoice _choose_sales(const Subject& s, const SaleLists& lists, int months_back,
                         const std::function<ComplexTrades(int months)>& widened_trades);

// ---- leases -----------------------------------------------------------------------------------

struct RentLists {
    std::vector<long long> jeonse_all, jeonse_area, jeonse_complex;
    std::vector<RentPair> monthly_all, monthly_area, monthly_complex;
};
// Sorts one lease of the walk into the lists; a lease without a valid deposit goes nowhere.
void _sort_rent(const Subject& s, const TradeItem& it, RentLists& lists);

// The leases chosen for one kind and how they were chosen.
template <class T>
struct KindChoice {
    std::vector<T> values;
    bool complex_basis = false;
    bool area_basis = false;
    std::optional<int> widened;
    bool size_missing = false;  // complex identified, no lease of the item's size
};
struct RentChoice {
    KindChoice<long long> jeonse;
    KindChoice<RentPair> monthly;
};
// widened_trades is asked at most once, and only when a kind needs the widened lookup.
RentChoice _choose_rents(const Subject& s, const RentLists& lists, int months_back,
                         const std::function<ComplexRentTrades(int months)>& widened_trades);

// The jeonse and monthly-rent figures of a choice: none without values, else the figures
// (after the outlier filter) with how the leases were chosen.
std::optional<JeonseStats> _jeonse_figures(const KindChoice<long long>& c);
std::optional<MonthlyRentStats> _monthly_figures(const KindChoice<RentPair>& c);

}  // namespace realprice
