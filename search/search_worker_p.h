// The search worker's own helpers, for the module's sources and its tests.
#pragma once

#include <QString>

namespace search::worker {

// With a time limit in the request, the condition search starts a district or a branch
// only when its budget ends at least this long before the limit.
inline constexpr double TIME_MARGIN_S = 15.0;

// Replaces the progress file's content with the text (UTF-8, no line end); a failure
// to write is ignored; without a progress path the text is dropped.
void _progress_cb(const QString& text);

}  // namespace search::worker
