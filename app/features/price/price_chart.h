// The monthly chart of the detail window: for the comparable sales the sale figures
// were made of (the 월별 series of a fetch_stats result, oldest month first), the
// average price per month as a line and the number of deals per month as bars, over
// the whole period. Months without deals are gaps in the line, not zeros.
#pragma once

#include "platform/json_file.h"

class QWidget;

namespace app {

// The months of the series that have deals.
int months_with_deals(const platform::Json& monthly);

// The chart, or nullptr when fewer than two months have deals (or there is no series).
QWidget* make_monthly_chart(const platform::Json& monthly, QWidget* parent);

}  // namespace app
