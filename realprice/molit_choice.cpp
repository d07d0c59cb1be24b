/*
 * Decides which trade records a sale or lease figure is made of, without fetching anything itself.
 * Each record of a walk passes through a sorting function into lists that run from every trade of
 * the dong down to the same complex at the same size. Once the walk is done, the choosing
 * functions take the narrowest list that fits the subject and note how it was chosen. When an
 * identified complex has no trade of the size in those lists, they call the passed-in function for
 * a longer period. Sorting must be complete before choosing, because an empty complex list is what
 * triggers that extra lookup.
 */
#include <algorithm>

#include "realprice/molit_choice_p.h"

namespace realprice {

namespace {

template <class T>
Basis basis_of(const KindChoice<T>& c) {
    return Basis{c.complex_basis, c.area_basis, c.widened};
}

// The similar-size band (±15 %) of the dong-wide lists; none without an item area.
std::pair<std::optional<double>, std::optional<double>> similar_band(
    const std::optional<double>& item_area) {
    // An empty pair switches the area test off in _matches_area, so every record then counts as
    // similar.
    if (!item_area) return {};
    const auto [lo, hi] = _area_band(*item_area, AREA_TOLERANCE);
    return {lo, hi};
}

// Chooses for one kind of lease, jeonse or monthly. widened_list is dereferenced without a test
// when complex_list is empty and the complex is identified, so the caller must pass a list in
// exactly that case; it may be null otherwise.
template <class T>
KindChoice<T> choose_kind(const Subject& s, const std::vector<T>& complex_list,
                          const std::vector<T>& area_list, const std::vector<T>& all_list,
                          const std::vector<std::pair<double, T>>* widened_list, int widened,
                          const Band& band) {
    KindChoice<T> c;
    if (!complex_list.empty()) {
        c.values = complex_list;
        c.complex_basis = c.area_basis = true;
    } else if (s.complex_identified()) {
        for (const auto& [area, v] : *widened_list) {
            if (band.contains(area)) c.values.push_back(v);
        }
        // An identified complex never falls back to the dong's leases: either the longer period
        // has a lease in the band, or the choice stays empty with size_missing set.
        if (!c.values.empty()) {
            c.complex_basis = c.area_basis = true;
            c.widened = widened;
        } else {
            c.size_missing = true;
        }
    } else if (s.item_area && area_list.empty() && !all_list.empty()) {
        // The item area is known but nothing is similar, so the whole dong is used and area_basis
        // stays false.
        c.values = all_list;
    } else {
        c.values = area_list;
        // Without an item area the similar list holds every lease, so a filled list alone does not
        // prove a match of size.
        c.area_basis = s.item_area.has_value() && !area_list.empty();
    }
    return c;
}

}  // namespace

bool Subject::in_complex(const TradeItem& it) const {
    return complex_field && _matches_any_complex(it.text(*complex_field), candidates);
}

bool Band::contains(const TradeItem& it, const std::string& area_field) const {
    // Without a band even a record with an unreadable area is accepted; with one, such a record is
    // left out.
    if (!lo) return true;
    const std::optional<double> a = _parse_area_text(it.text(area_field));
    return a && *a >= *lo && *a <= *hi;
}

Band complex_band(const std::optional<double>& item_area) {
    Band b;
    if (item_area) {
        // An item of 84 ㎡ gives a band of about 79.8 to 88.2 ㎡.
        const auto [lo, hi] = _area_band(*item_area, COMPLEX_AREA_TOLERANCE);
        b.lo = lo;
        b.hi = hi;
    }
    return b;
}

int widened_months(int months_back) {
    // 1 to 3 months become 12, 4 become 16, and 6 or more become 24. The result can therefore be
    // equal to or below months_back, which callers check before looking further.
    return std::min(WIDEN_MONTHS_BACK, std::max(4 * months_back, 12));
}

// ---- sales ------------------------------------------------------------------------------------

void _sort_sale(const Subject& s, const TradeItem& it, SaleLists& lists, const std::string& month) {
    const std::optional<long long> price = _parse_amount(it.text("dealAmount"));
    if (!price) return;
    const auto [lo, hi] = similar_band(s.item_area);
    lists.all.push_back(*price);
    // Each price and its month are pushed together, since a choice copies both lists and relies on
    // equal positions.
    lists.all_months.push_back(month);
    if (_matches_area(it, s.area_field, lo, hi)) {
        lists.similar.push_back(*price);
        lists.similar_months.push_back(month);
    }
    if (s.in_complex(it) && complex_band(s.item_area).contains(it, s.area_field)) {
        lists.same_complex.push_back(*price);
        lists.same_complex_months.push_back(month);
    }
}

SaleChoice _choose_sales(const Subject& s, const SaleLists& lists, int months_back,
                         const std::function<ComplexTrades(int months)>& widened_trades) {
    SaleChoice c;
    if (!lists.same_complex.empty()) {
        c.prices = lists.same_complex;
        c.months = lists.same_complex_months;
        c.complex_basis = c.area_basis = true;
        return c;
    }
    if (s.complex_identified()) {
        const int widened = widened_months(months_back);
        // A request for 24 months widens to 24 and would only read the same period again, so the
        // lookup is skipped and the choice ends as size_missing.
        if (widened > months_back) {
            const Band band = complex_band(s.item_area);
            for (const auto& [area, price] : widened_trades(widened)) {
                if (band.contains(area)) c.prices.push_back(price);
            }
            if (!c.prices.empty()) {
                c.complex_basis = c.area_basis = true;
                c.widened = widened;
                return c;
            }
        }
        c.size_missing = true;
        return c;
    }
    const bool use_similar = s.item_area.has_value() && !lists.similar.empty();
    c.prices = use_similar ? lists.similar : lists.all;
    c.months = use_similar ? lists.similar_months : lists.all_months;
    c.area_basis = use_similar;
    return c;
}

// ---- leases -----------------------------------------------------------------------------------

void _sort_rent(const Subject& s, const TradeItem& it, RentLists& lists) {
    const std::optional<long long> deposit = _parse_amount(it.text("deposit"));
    if (!deposit) return;
    const auto [lo, hi] = similar_band(s.item_area);
    const bool area_ok = _matches_area(it, s.area_field, lo, hi);
    const bool complex_ok =
        area_ok && s.in_complex(it) && complex_band(s.item_area).contains(it, s.area_field);
    const std::optional<long long> rent = _parse_amount(it.text("monthlyRent"));
    // A blank monthlyRent parses to nothing and "0" parses to zero; both make the lease jeonse.
    if (!rent || *rent == 0) {
        lists.jeonse_all.push_back(*deposit);
        if (area_ok) lists.jeonse_area.push_back(*deposit);
        if (complex_ok) lists.jeonse_complex.push_back(*deposit);
    } else {
        const RentPair p{*deposit, *rent};
        lists.monthly_all.push_back(p);
        if (area_ok) lists.monthly_area.push_back(p);
        if (complex_ok) lists.monthly_complex.push_back(p);
    }
}

RentChoice _choose_rents(const Subject& s, const RentLists& lists, int months_back,
                         const std::function<ComplexRentTrades(int months)>& widened_trades) {
    const int widened = widened_months(months_back);
    std::optional<ComplexRentTrades> widened_lists;
    // Runs the lookup on first use and keeps the result, so both kinds share one call. The
    // pointers taken below refer into widened_lists, which is not assigned again.
    auto trades = [&]() -> const ComplexRentTrades& {
        if (!widened_lists)
            widened_lists = widened > months_back ? widened_trades(widened) : ComplexRentTrades{};
        return *widened_lists;
    };
    // The same condition as the widened branch of choose_kind, so a null list is never
    // dereferenced there.
    const bool jeonse_needs = lists.jeonse_complex.empty() && s.complex_identified();
    const bool monthly_needs = lists.monthly_complex.empty() && s.complex_identified();
    const auto* wj = jeonse_needs ? &trades().jeonse : nullptr;
    const auto* wm = monthly_needs ? &trades().monthly : nullptr;
    const Band band = complex_band(s.item_area);
    RentChoice c;
    c.jeonse = choose_kind(s, lists.jeonse_complex, lists.jeonse_area, lists.jeonse_all, wj,
                           widened, band);
    c.monthly = choose_kind(s, lists.monthly_complex, lists.monthly_area, lists.monthly_all, wm,
                            widened, band);
    return c;
}

std::optional<JeonseStats> _jeonse_figures(const KindChoice<long long>& c) {
    // No values means no figures at all, rather than figures of zero.
    if (c.values.empty()) return std::nullopt;
    return JeonseStats{_summarize(_filter_outliers(c.values)), basis_of(c)};
}

std::optional<MonthlyRentStats> _monthly_figures(const KindChoice<RentPair>& c) {
    if (c.values.empty()) return std::nullopt;
    // Deposit and rent go in as pairs, so each rent stays with the deposit of its own lease.
    const RentSummary sm = _summarize_pairs(c.values);
    return MonthlyRentStats{sm.deposit, sm.rent, basis_of(c)};
}

}  // namespace realprice
