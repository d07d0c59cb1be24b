// 배당: helpers of the module's own sources and its tests.
#pragma once

#include <QtGlobal>
#include <vector>

namespace distribution {

// The total split in proportion to the weights, each share rounded down to the won and
// the won left over given one each to the weighted shares in their order; all shares 0
// when the weights add up to nothing.
std::vector<qint64> split_pro_rata(qint64 total, const std::vector<qint64>& weights);

}  // namespace distribution
