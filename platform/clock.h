// The clock of the program. Rules that count days or months ask it instead of
// the system, so tests can set the date. NURIGOM_TODAY=YYYY-MM-DD in the
// environment (tests of the real executable) or set_today() (in-process tests)
// fix the local date; the time of day stays real.
#pragma once

#include <QDate>
#include <QDateTime>
#include <optional>

namespace platform {

QDate today();
QDateTime now();
void set_today(std::optional<QDate> date);

}  // namespace platform
