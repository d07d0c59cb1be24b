// The conversions from a court-site row to an auction item, for the module's own
// sources and its tests. The rest of the program reads items through auction_item.h.
#pragma once

#include <optional>
#include <vector>

#include "search/auction_item.h"

namespace search {

// Whole-number conversion: a JSON integer unchanged, a number with a fraction cut to
// its whole part, a text holding an optionally signed decimal whole number (white space
// around allowed); anything else absent.
std::optional<long long> _to_int(const Json& value);
// A text through platform::site_date_text ("20250310" → "2025-03-10"; any text that is
// not eight digits forming a date unchanged); a value that is no text unchanged.
Json _fmt_date(const Json& value);
// Area in square metres from pjbBuldList ("… 104.78㎡"), else minArea/maxArea.
std::optional<double> _extract_area(const Json& row);

// Why a search answer of the court site is not of the form the site sends (empty when
// it is): a body that is not a map; a "data" that is not a map; a "dlt_srchResult" that
// is not a list of maps; a "dma_pageInfo" that is not a map; a "totalCnt" or a row's
// number member (gamevalAmt, minmaePrice, yuchalCnt, minArea, maxArea) that is neither a
// number nor a text holding one (the site sends numbers as text too; a blank text is
// none); a row's text member that is a map, a list or a truth value. Absent and null
// members are fine. The text names the member, for the log; what the user reads is
// SHAPE_MESSAGE (auction_search.h). Read leniently, such an answer would look like an
// empty result.
QString _answer_shape_problem(const Json& body);

// One auction item per site row, in order; anything but a list gives none.
std::vector<AuctionItem> _parse_items(const Json& rows);

}  // namespace search
