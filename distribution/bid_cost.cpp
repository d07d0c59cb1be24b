/*
 * Adds up a bid's cost and compares it with the market average, if given: a total of 310 against
 * 300 gives +10 and 3.3 per cent.
 */
#include "distribution/bid_cost.h"

#include <cmath>

namespace distribution {

BidCost bid_cost(const BidCostInput& in) {
    BidCost out;
    out.total = in.bid + in.taxes + in.taken_over + in.allowance;
    if (!in.market_average) return out;
    out.versus_market = out.total - *in.market_average;
    if (*in.market_average != 0)
        out.percent = std::round(static_cast<double>(*out.versus_market) * 1000.0 /
                                 static_cast<double>(*in.market_average)) /
                      10.0;
    return out;
}

}  // namespace distribution
