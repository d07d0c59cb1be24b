// 배당: the cost of a bid (입찰가 검토): the bid, the acquisition taxes, what the buyer
// takes over of the tenants' deposits and an allowance for eviction and fees, added up,
// and that total beside the market's average price.
//
// The comparison is total − average in won and that difference as a per cent of the
// average, rounded half away from zero to one decimal (an average of 0 gives no per cent).
#pragma once

#include <QtGlobal>
#include <optional>

namespace distribution {

struct BidCostInput {
    qint64 bid = 0;
    qint64 taxes = 0;       // the acquisition-tax estimate's total
    qint64 taken_over = 0;  // 인수금액
    qint64 allowance = 0;   // eviction and fees, as the user put it
    std::optional<qint64> market_average;
};

struct BidCost {
    qint64 total = 0;
    std::optional<qint64> versus_market;  // total − average
    std::optional<double> percent;        // of the average, one decimal
};

BidCost bid_cost(const BidCostInput& in);

}  // namespace distribution
