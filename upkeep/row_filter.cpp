/*
 * Decides whether a results row meets a filter by testing the set conditions in turn and stopping
 * at the first one not met. Text is compared in a folded form, and the rate is turned into a
 * number first. Tags and the market ratio are worked out from the row only when a condition asks
 * for them.
 */
#include "upkeep/row_filter.h"

namespace upkeep {

namespace {

QString folded(const QString& text) {
    QString out = text.toCaseFolded();
    out.remove(u' ');
    return out;
}

bool text_matches(const ResultRow& row, const QString& wanted) {
    const QString w = folded(wanted);
    // A text of spaces alone folds to nothing and so matches every row.
    if (w.isEmpty()) return true;
    if (folded(row.item.소재지).contains(w)) return true;
    return row.item.사건번호 && folded(*row.item.사건번호).contains(w);
}

bool any_of(const QStringList& tags, const QStringList& wanted) {
    for (const QString& t : wanted)
        if (tags.contains(t)) return true;
    return false;
}

}  // namespace

std::optional<double> min_rate_of(const ResultRow& row) {
    const platform::Json& rate = row.item.최저가율;
    if (rate.is_number()) return rate.get<double>();
    if (!rate.is_string()) return std::nullopt;
    QString t = QString::fromStdString(rate.get<std::string>()).trimmed();
    // The second trim below covers a space before the sign: "70 %" becomes "70 " and then 70.
    if (t.endsWith(u'%')) t.chop(1);
    bool ok = false;
    const double v = t.trimmed().toDouble(&ok);
    if (!ok) return std::nullopt;
    return v;
}

bool row_passes(const ResultRow& row, const RowFilter& f) {
    if (!text_matches(row, f.text)) return false;
    if (f.min_fail_count) {
        const std::optional<long long>& n = row.item.유찰횟수;
        if (row.stored_only.count(search::Col::FailCount) || !n || *n < *f.min_fail_count)
            return false;
    }
    if (f.max_min_rate) {
        const std::optional<double> rate = min_rate_of(row);
        if (row.stored_only.count(search::Col::MinRate) || !rate || *rate > *f.max_min_rate)
            return false;
    }
    if (f.min_price_from || f.min_price_to) {
        const std::optional<long long>& price = row.item.최저매각가;
        // A price of zero counts as unknown; without this it would meet a filter that sets only an
        // upper bound.
        if (row.stored_only.count(search::Col::MinPrice) || !price || *price <= 0) return false;
        if (f.min_price_from && *price < *f.min_price_from) return false;
        if (f.min_price_to && *price > *f.min_price_to) return false;
    }
    if (!f.include_tags.isEmpty() || !f.exclude_tags.isEmpty()) {
        const QStringList tags = risk_tags(row);
        // any_of is false for an empty wanted list, so an empty include list has to skip the test,
        // while an empty exclude list needs no guard.
        if (!f.include_tags.isEmpty() && !any_of(tags, f.include_tags)) return false;
        if (any_of(tags, f.exclude_tags)) return false;
    }
    if (f.max_market_ratio) {
        const std::optional<double> ratio = market_ratio(row);
        if (!ratio || *ratio > *f.max_market_ratio) return false;
    }
    return true;
}

}  // namespace upkeep
