/*
 * Turns a JSON answer with sale figures per usage into typed rows, estimates a sale price from
 * such figures and words the result for display. read_answer either sets problem and returns no
 * rows, or collects the usable rows and counts the others in skipped. expected_price then works on
 * the candidates it is given, and cell_text and detail_line show its Estimate, where an empty
 * price means too few sales.
 */
#include "search/sale_stats.h"

#include "platform/typed_input.h"

#include <cmath>

namespace search::stats {

namespace {

// A number sent as a number or as its text ("1,234", "86.4", "86.4%"); none otherwise.
std::optional<double> number_of(const Json& row, const char* key) {
    const auto it = row.find(key);
    if (it == row.end()) return std::nullopt;
    if (it->is_number()) return it->get<double>();
    if (!it->is_string()) return std::nullopt;
    QString text = QString::fromStdString(it->get<std::string>()).trimmed();
    text.remove(QLatin1Char(','));
    if (text.endsWith(QLatin1Char('%'))) text.chop(1);
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<long long> whole_of(const Json& row, const char* key) {
    const std::optional<double> v = number_of(row, key);
    if (!v || *v < 0) return std::nullopt;
    return std::llround(*v);
}

QString month_text(QDate d) {
    return d.toString(QStringLiteral("yyyyMM"));
}

// Inserts from the right so that earlier commas do not shift later positions: 1234567 becomes
// 1234,567, then 1,234,567. A minus sign would be counted as a digit, so n must not be negative.
QString thousands(long long n) {
    QString digits = QString::number(n);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return digits;
}

QString rate_text(double rate) {
    return QString::number(rate, 'f', 1);
}

}  // namespace

// Covers whole months and ends with the month before today's, leaving out the unfinished one. With
// months = 3, a day in March gives December to February; the first month is counted, hence months
// - 1.
Period period_of(QDate today, int months) {
    const QDate last = QDate(today.year(), today.month(), 1).addMonths(-1);
    const QDate first = last.addMonths(-(months - 1));
    return {month_text(first), month_text(last), months};
}

// The first row with exactly this usage; the pointer refers into rows and is valid only while rows
// stays unchanged.
const UsageFigures* StatsAnswer::find(const QString& usage) const {
    for (const UsageFigures& r : rows)
        if (r.usage == usage) return &r;
    return nullptr;
}

StatsAnswer read_answer(const Json& answer) {
    StatsAnswer out;
    if (!answer.is_object() || !answer.contains("data") || !answer["data"].is_object()) {
        out.problem = QStringLiteral("the answer holds no data object");
        return out;
    }
    // A status that is absent or not readable as a number does not stop the reading; only a
    // readable one other than 200 does.
    if (const std::optional<double> status = number_of(answer, "status");
        status && *status != 200) {
        out.problem = QStringLiteral("the answer's status is %1").arg(*status);
        return out;
    }
    // The list is the data's one list of rows, whatever the site names it.
    const Json* list = nullptr;
    for (const auto& [key, value] : answer["data"].items())
        if (value.is_array()) {
            list = &value;
            break;
        }
    if (!list) {
        out.problem = QStringLiteral("the answer's data holds no list of rows");
        return out;
    }
    for (const Json& row : *list) {
        if (!row.is_object() || !row.contains("lclDspslGdsLstUsgNm") ||
            !row["lclDspslGdsLstUsgNm"].is_string()) {
            ++out.skipped;
            continue;
        }
        UsageFigures f;
        f.usage = QString::fromStdString(row["lclDspslGdsLstUsgNm"].get<std::string>()).trimmed();
        const std::optional<long long> sold = whole_of(row, "dspslNum");
        const std::optional<double> rate = number_of(row, "dspslAmtRate");
        // Usage, sale count and rate are required, since an estimate rests on them. The other
        // figures may be missing and then stay empty.
        if (f.usage.isEmpty() || !sold || !rate || *rate < 0) {
            ++out.skipped;
            continue;
        }
        f.sold = *sold;
        f.amount_rate = *rate;
        f.put_up = whole_of(row, "auctnNum");
        f.appraisal_total = whole_of(row, "aeeEvlGrsAmt");
        f.sale_total = whole_of(row, "dspslGrsAmt");
        out.rows.push_back(f);
    }
    return out;
}

// Candidates are tried in the order given, and the first with at least MIN_SALES sales sets the
// price. If none has enough, the estimate keeps the group, months and sales of the last one tried,
// with no price and a rate of 0.
Estimate expected_price(long long appraisal, const QString& usage,
                        const std::vector<GroupFigures>& candidates) {
    Estimate e;
    e.usage = usage;
    for (const GroupFigures& c : candidates) {
        e.group = c.name;
        e.months = c.months;
        e.sales = c.figures ? c.figures->sold : 0;
        e.rate = c.figures ? c.figures->amount_rate : 0;
        if (!c.figures || c.figures->sold < MIN_SALES) continue;
        const double won = static_cast<double>(appraisal) * c.figures->amount_rate / 100.0;
        // Rounds to the nearest 10,000 won: 123,450,000 at 86.4% is 106,660,800, which becomes
        // 106,660,000.
        e.price = std::llround(won / 10000.0) * 10000;
        return e;
    }
    e.rate = 0;
    return e;
}

QString amount_text(long long won) {
    return platform::korean_amount_text(std::llround(static_cast<double>(won) / 10000.0) * 10000);
}

QString cell_text(const Estimate& e) {
    return e.price ? amount_text(*e.price) : QStringLiteral("매각사례부족");
}

QString detail_line(const Estimate& e) {
    // All values go into one arg call, so a percent sign inside a group or usage name is not taken
    // for a placeholder. The sign after %5 is printed as it stands.
    if (e.price)
        return QStringLiteral("예상 낙찰가 %1 — %2 %3 최근 %4개월 매각가율 %5% (매각 %6건)")
            .arg(amount_text(*e.price), e.group, e.usage, QString::number(e.months),
                 rate_text(e.rate), thousands(e.sales));
    return QStringLiteral(
               "예상 낙찰가 없음 — %1 %2 최근 %3개월 매각 %4건으로 매각 사례가 부족합니다")
        .arg(e.group, e.usage, QString::number(e.months), thousands(e.sales));
}

}  // namespace search::stats
