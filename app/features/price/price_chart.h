// The monthly chart of the detail window: for the comparable sales the sale figures
// were made of (SaleStats::monthly of a fetch_stats answer, oldest month first), the
// average price per month as a line and the number of deals per month as bars, over
// the whole period. Months without deals are gaps in the line, not zeros.
#pragma once

#include <vector>

#include "realprice/molit.h"

class QWidget;

namespace app {

// The months of the series that have deals.
int months_with_deals(const std::vector<realprice::MonthPoint>& monthly);

// The chart, or nullptr when fewer than two months have deals.
QWidget* make_monthly_chart(const std::vector<realprice::MonthPoint>& monthly, QWidget* parent);

}  // namespace app
