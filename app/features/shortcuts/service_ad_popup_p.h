// The placement rule of the service popup, for its source and its tests.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace app {

// The top-left corner that centres a window of the given size over `parent` (its frame
// on the screen): half the difference of the widths and of the heights, whole pixels
// rounded towards the smaller number, never negative.
QPoint centred_position(const QRect& parent, const QSize& size);

}  // namespace app
