// Helpers of 취득세 that only the module and its tests use.
#pragma once

namespace analysis {

// The standard housing rate as a fraction for a price in won: 1 % up to 600,000,000
// (also zero or less), 3 % above 900,000,000, in between price × 2 / 300,000,000 − 3
// per cent kept within 1 % and 3 % and not rounded.
double _standard_housing_rate(double price);

}  // namespace analysis
