// The monthly chart of the detail window: for the comparable sales the sale figures
// were made of (SaleStats::monthly of a fetch_stats answer, oldest month first), the
// average price per month as a line and the number of deals per month as bars, over
// the whole period. Months without deals are gaps in the line, not zeros. The count axis
// has whole-number ticks only (count_ticks) and no grid lines of its own: the grid is the
// price axis's.
#pragma once

#include <vector>

#include "realprice/molit.h"

class QWidget;

namespace app {

// The months of the series that have deals.
int months_with_deals(const std::vector<realprice::MonthPoint>& monthly);

// The ticks of the count axis for the highest monthly count: whole numbers from 0 by a
// step of 1, 2 or 5 times a power of ten, at most five steps, the last at or above
// max_count (0 and 1 for a count below 1).
std::vector<long long> count_ticks(long long max_count);

// The chart, or nullptr when fewer than two months have deals.
QWidget* make_monthly_chart(const std::vector<realprice::MonthPoint>& monthly, QWidget* parent);

}  // namespace app
