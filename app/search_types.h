// ASCII names of the search types in the windows' signals (moc reads only ASCII
// identifiers in signal and slot signatures).
#pragma once

#include <vector>

#include "search/auction_item.h"
#include "search/search_conditions.h"
#include "search/search_job.h"

namespace app {

using SearchConditions = 경매검색::SearchConditions;
using CaseNoRequest = 경매검색_워커::CaseNoRequest;
using AuctionItems = std::vector<경매검색::AuctionItem>;

}  // namespace app
