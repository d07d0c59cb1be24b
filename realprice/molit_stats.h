// 국토부실거래가, the figures of a price lookup: what a sale, jeonse or monthly-rent
// statistic and a row of the area breakdown are made of.
//
// The contract, as the answers of realprice/molit.h carry it:
//   - before any summary, amounts outside the normal range are dropped: Q1 − 1.5 × IQR
//     to Q3 + 1.5 × IQR (both ends included), the quartiles by linear interpolation
//     between order statistics; with fewer than four amounts, an IQR of 0, or when
//     nothing would remain, every amount stays. A monthly lease goes when its deposit
//     or its rent lies outside the range of its own kind;
//   - count, min and max are over the amounts kept; avg is their exact mean in whole
//     won, ties to the even number (no floating point on the way);
//   - the area breakdown groups sizes by 3 ㎡ (area / 3 rounded half to even, times 3)
//     and shows each group's mean raw area rounded to one decimal.
// The functions that do this are inside the module (molit_stats_p.h), so that every
// figure the program shows is made the same way.
#pragma once

namespace realprice {

// A monthly lease: deposit and monthly rent in won.
struct RentPair {
    long long deposit = 0;
    long long rent = 0;
    bool operator==(const RentPair&) const = default;
};

// count, min, avg and max of the amounts of one statistic, in won.
struct Summary {
    long long count = 0;
    long long min = 0;
    long long avg = 0;
    long long max = 0;
    bool operator==(const Summary&) const = default;
};

// One row of the area breakdown.
struct BreakdownGroup {
    long long group = 0;  // the group's size (a multiple of 3 ㎡)
    double area = 0;      // mean of the raw areas in the group, rounded to one decimal
    Summary prices;       // over the group's prices after the outlier filter
};

}  // namespace realprice
