// The facility check's own values, for the feature's source and its tests.
#pragma once

#include <optional>

namespace app {

// A check's time limit in seconds: 60 per distinct address (at least 60) plus 30.
double facility_time_limit_s(int addresses);

// Tests only: every later check gets this limit instead (nullopt: the rule above).
void _set_facility_time_limit_override(std::optional<double> seconds);

}  // namespace app
