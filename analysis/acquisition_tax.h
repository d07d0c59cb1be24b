// 취득세: the estimate of the taxes a winning bid brings, the acquisition tax with
// the local education tax and the rural special tax.
//
// A purchase at auction is taxed like an ordinary purchase. The estimate depends on
// the price, whether the property is housing, the number of houses the buyer owns
// after the purchase (1 to 4, where 4 stands for four or more and for a corporation),
// whether the property lies in an adjusted area and the exclusive floor area. The
// house count and the adjusted area are never guessed: the user states them. Reliefs
// (first-home relief and the like) are not modelled.
//
// The rules:
// - Not housing: 4 % acquisition tax, 0.4 % education tax, 0.2 % rural special tax
//   whatever the area.
// - Housing, by houses after the purchase and adjusted area:
//     1 or fewer (either)   standard rate
//     2, adjusted           8 % (heavy)
//     2, not adjusted       standard rate
//     3, adjusted           12 % (heavy)
//     3, not adjusted       8 % (heavy)
//     4 or more (either)    12 % (heavy)
//   The standard rate is 1 % up to 600,000,000 won, 3 % above 900,000,000 won and in
//   between price × 2 / 300,000,000 − 3 per cent, unrounded.
// - With the standard rate the education tax is 10 % of the (rounded) acquisition tax;
//   with a heavy rate it is 0.4 % of the price.
// - The rural special tax on housing is charged only over 85 ㎡ (a missing area counts
//   as over; exactly 85 ㎡ is not): 0.2 % of the price with the standard rate, 0.6 %
//   with the 8 % heavy rate and 1.0 % with the 12 % heavy rate.
// - Each amount is computed in double precision and rounded on its own to the nearest
//   won, a tie going to the even neighbour; the total is the sum of the three.
#pragma once

#include <QString>
#include <array>
#include <optional>

namespace analysis {

inline constexpr double AREA_THRESHOLD_SQM = 85.0;
// Words of a usage text that mark housing, in the order they are tried.
inline constexpr std::array<const char*, 6> HOUSING_KEYWORDS = {"아파트",   "연립",   "다세대",
                                                                "단독주택", "다가구", "주택"};
// Words that mark a property taxed as non-housing even when a housing word appears.
inline constexpr std::array<const char*, 1> NON_HOUSING_HINTS = {"오피스텔"};

// The estimate. Amounts are whole won.
struct TaxEstimate {
    double acq_rate = 0.0;  // acquisition tax rate applied (0.04 = 4 %)
    long long acq_tax = 0;
    long long edu_tax = 0;
    long long rural_tax = 0;
    long long total = 0;  // acq_tax + edu_tax + rural_tax
    QString basis;        // the rule applied, as shown to the user
};

// True when the usage text (absent counts as empty) contains no non-housing hint and
// at least one housing keyword.
bool guess_is_housing(const std::optional<QString>& usage);

// Prices are taken as whole won, at least 0 and at most this (larger prices are taken
// as this, which keeps every amount exact in a whole number of won).
inline constexpr double MAX_PRICE = 1e15;

// The estimate for a price in won. house_count and is_adjusted_area matter only for
// housing; area_sqm absent means the area is not given.
TaxEstimate calc_acquisition_tax(double price, bool is_housing, int house_count = 1,
                                 bool is_adjusted_area = false,
                                 std::optional<double> area_sqm = std::nullopt);

// The number in a display text ("205,000,000원" → 205000000, "84.6㎡" → 84.6): an empty
// text or "-" gives absent; otherwise only the digits and "." are kept, and absent comes
// back when nothing is left or they form no number (more than one point). Signs,
// separators and units are dropped.
std::optional<double> parse_number(const QString& text);

}  // namespace analysis
