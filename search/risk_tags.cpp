/*
 * Finds risk words by plain substring search and maps them to tags. Each function walks RISK_WORDS
 * from the top, which fixes the order of its result, and the tag functions skip a tag already
 * collected.
 */
#include "search/risk_tags.h"

namespace search {

namespace {

bool farm_usage(const std::optional<QString>& usage) {
    if (!usage) return false;
    const QString u = usage->trimmed();
    // The whole trimmed usage must match; a longer usage that merely contains one of these words
    // does not count.
    return u == QStringLiteral("전") || u == QStringLiteral("답") || u == QStringLiteral("과수원");
}

}  // namespace

QStringList all_risk_tags() {
    QStringList out;
    for (const RiskWord& w : RISK_WORDS)
        if (!out.contains(QString::fromUtf8(w.tag))) out << QString::fromUtf8(w.tag);
    return out;
}

QStringList risk_words_in(const QString& text) {
    QStringList out;
    if (text.isEmpty()) return out;
    // Words are not merged by tag: a text with "토지별도등기" yields both "별도등기" and "토지별도등기".
    for (const RiskWord& w : RISK_WORDS)
        if (text.contains(QString::fromUtf8(w.word))) out << QString::fromUtf8(w.word);
    return out;
}

QStringList risk_tags_of_text(const QString& text) {
    QStringList out;
    if (text.isEmpty()) return out;
    for (const RiskWord& w : RISK_WORDS) {
        const QString tag = QString::fromUtf8(w.tag);
        if (!out.contains(tag) && text.contains(QString::fromUtf8(w.word))) out << tag;
    }
    return out;
}

QStringList risk_tags(const AuctionItem& item, const QString& more_remarks) {
    // The line break keeps a word from forming across the end of one text and the start of the
    // other.
    const QString text = item.비고.value_or(QString()) + QLatin1Char('\n') + more_remarks;
    const bool farm = farm_usage(item.용도);
    QStringList out;
    for (const RiskWord& w : RISK_WORDS) {
        const QString tag = QString::fromUtf8(w.tag);
        if (out.contains(tag)) continue;
        const bool by_field = farm && tag == QString::fromUtf8(FARMLAND_TAG);
        if (by_field || text.contains(QString::fromUtf8(w.word))) out << tag;
    }
    return out;
}

}  // namespace search
