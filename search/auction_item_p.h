// The conversions from a court-site row to an auction item, for the module's own
// sources and its tests. The rest of the program reads items through auction_item.h.
#pragma once

#include <optional>
#include <vector>

#include "search/auction_item.h"

namespace 경매검색 {

// Whole-number conversion: a JSON integer unchanged, a number with a fraction cut to
// its whole part, a text holding an optionally signed decimal whole number (white space
// around allowed); anything else absent.
std::optional<long long> _to_int(const Json& value);
// "20250310" → "2025-03-10"; absent, empty or any other length unchanged.
Json _fmt_date(const Json& value);
// Area in square metres from pjbBuldList ("… 104.78㎡"), else minArea/maxArea.
std::optional<double> _extract_area(const Json& row);

// One auction item per site row, in order; anything but a list gives none.
std::vector<AuctionItem> _parse_items(const Json& rows);

}  // namespace 경매검색
