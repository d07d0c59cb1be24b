/*
 * Estimates the taxes on a property purchase and reads the inputs for it out of display texts.
 * calc_acquisition_tax first brings the price into range, then picks a rate and its explanation,
 * and last derives three separately rounded amounts and their sum. Only the middle price band of
 * the standard housing rate is computed; the other rates are fixed. The functions keep no state
 * between calls, and guess_is_housing and parse_number are for callers to prepare arguments with,
 * since the calculation itself calls neither.
 */
#include "analysis/acquisition_tax.h"

#include <QLocale>
#include <algorithm>
#include <cfenv>
#include <cmath>

#include "analysis/acquisition_tax_p.h"

namespace analysis {
namespace {

// Nearest whole won, a tie going to the even neighbour.
long long won(double amount) {
    // nearbyint follows the thread's current rounding mode, so the mode is set for this one call
    // and then put back for the caller. 0.5 gives 0, 1.5 gives 2 and 2.5 gives 2.
    const int previous = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(amount);
    std::fesetround(previous);
    return static_cast<long long>(rounded);
}

// For display only: a rate of 0.016667 reads "1.7", while the tax is computed from the unrounded
// rate.
QString one_decimal_percent(double rate) {
    return QString::number(rate * 100.0, 'f', 1);
}

}  // namespace

bool guess_is_housing(const std::optional<QString>& usage) {
    const QString text = usage.value_or(QString());
    // The hints must run before the keywords: a text holding both "오피스텔" and "주택" ends here with
    // false.
    for (const char* hint : NON_HOUSING_HINTS) {
        if (text.contains(QString::fromUtf8(hint))) return false;
    }
    for (const char* keyword : HOUSING_KEYWORDS) {
        if (text.contains(QString::fromUtf8(keyword))) return true;
    }
    return false;
}

double _standard_housing_rate(double price) {
    if (price <= 600'000'000.0) return 0.01;
    if (price > 900'000'000.0) return 0.03;
    // 750,000,000 won gives 5 − 3 = 2 per cent. The formula meets the fixed rates at both ends (1
    // at 600,000,000 and 3 at 900,000,000); the clamp holds back floating-point error there.
    const double percent = std::clamp(price * 2.0 / 300'000'000.0 - 3.0, 1.0, 3.0);
    return percent / 100.0;
}

TaxEstimate calc_acquisition_tax(double price, bool is_housing, int house_count,
                                 bool is_adjusted_area, std::optional<double> area_sqm) {
    // NaN has to be caught first, because clamp would pass it through and its conversion to long
    // long is undefined. A fraction of a won is cut off, and a negative price becomes 0.
    const double p = std::isnan(price) ? 0.0 : std::clamp(std::trunc(price), 0.0, MAX_PRICE);
    const bool over_85 = !area_sqm || *area_sqm > AREA_THRESHOLD_SQM;
    TaxEstimate e;
    if (!is_housing) {
        e.acq_rate = 0.04;
        e.acq_tax = won(p * 0.04);
        e.edu_tax = won(p * 0.004);
        e.rural_tax = won(p * 0.002);
        e.basis = QStringLiteral("주택 외(토지·상가·건물 등) 일반 유상승계취득 세율 4%");
    } else {
        bool heavy = true;
        // Zero and negative counts also land here. One house at 700,000,000 won and 100 ㎡:
        // acquisition tax 11,666,667, education tax 1,166,667, rural tax 1,400,000, total
        // 14,233,334.
        if (house_count <= 1) {
            heavy = false;
            e.acq_rate = _standard_housing_rate(p);
            e.basis = QStringLiteral("1주택(표준세율) — 취득가액 구간별 %1%")
                          .arg(one_decimal_percent(e.acq_rate));
        } else if (house_count == 2 && is_adjusted_area) {
            e.acq_rate = 0.08;
            e.basis = QStringLiteral("조정대상지역 2주택 — 중과세율 8%");
        } else if (house_count == 2) {
            heavy = false;
            e.acq_rate = _standard_housing_rate(p);
            e.basis = QStringLiteral("비조정대상지역 2주택(표준세율) — %1%")
                          .arg(one_decimal_percent(e.acq_rate));
        } else if (house_count == 3 && is_adjusted_area) {
            e.acq_rate = 0.12;
            e.basis = QStringLiteral("조정대상지역 3주택 — 중과세율 12%");
        } else if (house_count == 3) {
            e.acq_rate = 0.08;
            e.basis = QStringLiteral("비조정대상지역 3주택 — 중과세율 8%");
        } else {
            e.acq_rate = 0.12;
            e.basis = QStringLiteral("4주택 이상(또는 법인) — 중과세율 12% (지역 무관)");
        }
        e.acq_tax = won(p * e.acq_rate);
        if (heavy) {
            e.edu_tax = won(p * 0.004);
            // 0.6 % with the 8 % rate, 1.0 % with the 12 % rate.
            const double rural_rate = e.acq_rate > 0.1 ? 0.01 : 0.006;
            e.rural_tax = over_85 ? won(p * rural_rate) : 0;
        } else {
            // Taken from the already rounded acquisition tax, not from the price, so the order of
            // these two steps affects the last won.
            e.edu_tax = won(static_cast<double>(e.acq_tax) * 0.1);
            e.rural_tax = over_85 ? won(p * 0.002) : 0;
        }
    }
    e.total = e.acq_tax + e.edu_tax + e.rural_tax;
    return e;
}

std::optional<double> parse_number(const QString& text) {
    if (text.isEmpty() || text == QStringLiteral("-")) return std::nullopt;
    QString kept;
    for (const QChar ch : text) {
        if ((ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) || ch == QLatin1Char('.'))
            kept += ch;
    }
    if (kept.isEmpty() || kept.count(QLatin1Char('.')) > 1 || kept == QStringLiteral("."))
        return std::nullopt;
    bool ok = false;
    // The C locale reads "." as the decimal point whatever the system's regional settings are.
    const double value = QLocale::c().toDouble(kept, &ok);
    if (!ok) return std::nullopt;
    return value;
}

}  // namespace analysis
