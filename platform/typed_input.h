// Amounts and dates as people type them, and dates as the court site writes them.
//
// Amounts are whole won. A person writes them with the Korean units 조, 억 and 만 (each
// at most once, larger first) and 천, 백, 십 inside each of those (again larger first),
// with thousands separators, with spaces between the parts and with "원" at the end:
// "3억", "3억 5천만", "3억5000만", "1억 2,600만원", "350,000,000", "350000000원",
// "5천만", "5,000만", "1.5억". A unit without a figure before it counts once ("천만" is
// 10,000,000). Thousands separators must stand every three digits. A figure may have a
// decimal part only when a unit follows it and the amount comes out in whole won.
//
// What people do not mean literally is refused rather than guessed: a small remainder
// straight after 억 or 조 ("1억 2천", "1억 5000": usually meant as 만, literally won)
// must be written with 만 or in full won. Letters, signs, a unit twice or out of order,
// two figures without a unit between them and amounts of MAX_TYPED_WON or more are
// refused too. Each refusal carries a short Korean reason.
//
// Dates are written year, month, day: "2000-12-31", "2000.12.31", "2000/12/31",
// "2000. 12. 31." (the court's own form: a point after each part, spaces after the
// points), or eight digits "20001231". One separator throughout, month and day with or
// without a leading zero (not in the eight-digit form), a four-digit year; the day
// must exist in that month (2001-02-29 does not).
#pragma once

#include <QDate>
#include <QString>

#include "platform/result.h"

namespace platform {

// The first amount that is refused as too large (1,000조 원).
inline constexpr long long MAX_TYPED_WON = 1'000'000'000'000'000LL;

// The amount in won, or a failure whose message is the reason, e.g. "'억' 단위가 두 번
// 나옵니다". An empty (or blank) text is refused: callers for whom an empty field
// means something test for it first.
Result<long long> read_amount(const QString& text);

// The date, or a failure whose message is the reason. An empty text is refused.
Result<QDate> read_date(const QString& text);

// The message shown when a field's text was refused, naming the field:
// "보증금을 금액으로 읽을 수 없습니다: 3억억 — 예: 3억 5천만, 350,000,000" with the
// reason on a line of its own. The object particle (을/를) follows the field's last
// syllable.
QString amount_refusal(const QString& field, const QString& typed, const QString& reason);
QString date_refusal(const QString& field, const QString& typed, const QString& reason);

// An amount in won as people read it, with 억 and 만 and thousands separators in each
// part: 126,000,000 → "1억 2,600만원", 100,000,000 → "1억원", 5,000,000 → "500만원",
// 123,456,789 → "1억 2,345만 6,789원", 9,500 → "9,500원", 0 → "0원"; a negative
// amount gets "-" before it. Amounts of 조 and more stay in 억 ("12,000억원").
QString korean_amount_text(long long won);

// A date from the court site as shown to the user: eight digits that form a date
// ("20261221") become "2026-12-21"; any other text comes back unchanged.
QString site_date_text(const QString& text);

}  // namespace platform
