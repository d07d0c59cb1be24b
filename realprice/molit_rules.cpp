/*
 * Turns raw text into the values the lookups work with, and holds the rules for comparing them. An
 * answer body becomes records through _parse_response, and the outcome functions then decide
 * whether the month counts as answered, refused or unreachable. Fields of a record stay text until
 * the area, amount and name rules read them. Input that cannot be read mostly yields an empty
 * optional or a non-match instead of an exception, so one bad record does not stop a walk. Nothing
 * is shared between calls except compiled patterns, and those are kept per thread.
 */
#include <QRegularExpression>
#include <QString>
#include <QXmlStreamReader>
#include <cmath>
#include <limits>

#include "realprice/molit_rules_p.h"

namespace realprice {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Trim of ASCII and Unicode white space, on UTF-8 text.
std::string trimmed(std::string_view s) {
    // The length is passed along because a string_view need not end in a null character.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).trimmed().toStdString();
}

qsizetype code_points(const QString& s) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        // A character outside the basic plane takes two UTF-16 units; skipping the low one counts
        // the pair once.
        if (!s.at(i).isLowSurrogate()) ++n;
    }
    return n;
}

bool is_quote(QChar c) {
    return c == u'"' || c == u'\'';
}

}  // namespace

std::optional<std::string> _table_value(const std::map<std::string, std::string>& table,
                                        const std::string& type) {
    // A plain lookup is used instead of operator[], which would not work on a const table; an
    // unknown type gives nullopt.
    auto it = table.find(type);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

// ---- service key ------------------------------------------------------------------------------

std::string _clean_pasted_key(const std::string& raw) {
    // One compiled pattern per thread: the lookups run on several background threads.
    thread_local const QRegularExpression label(
        QStringLiteral(R"(\A["']?\s*service(?:_| )?key\s*["']?\s*[:=]\s*)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    QString s = q(raw).trimmed();
    const QRegularExpressionMatch m = label.match(s);
    // The pattern is anchored at the start, so the match length is also the number of characters
    // to drop. For example, "serviceKey": "ab%2Bc", loses its label here, its comma and quotes
    // below, and ends as ab+c.
    if (m.hasMatch()) s.remove(0, m.capturedLength());
    s = s.trimmed();
    while (s.endsWith(u',')) s.chop(1);
    // The comma has to go before the quotes are looked at, since it would hide the closing quote.
    s = s.trimmed();
    // The size test keeps a single leftover quote from being taken as its own partner. The loop
    // peels nested pairs one layer at a time.
    while (s.size() >= 2 && is_quote(s.front()) && s.front() == s.back()) {
        s = s.mid(1, s.size() - 2).trimmed();
    }
    thread_local const QRegularExpression escape(QStringLiteral("%[0-9A-Fa-f]{2}"));
    // Decoding happens only when a complete escape is present, and once. A plus sign in a key is
    // kept, as percent decoding does not turn it into a space.
    if (s.contains(escape)) return QByteArray::fromPercentEncoding(s.toUtf8()).toStdString();
    return s.toStdString();
}

// ---- property type ----------------------------------------------------------------------------

std::optional<std::string> _property_type_of_text(const std::string& use_text) {
    // The first rule that applies wins, so the order of the tests below is part of the result.
    const QString text = q(use_text);
    auto any_in = [&](const auto& words) {
        for (const char* w : words) {
            if (text.contains(QString::fromUtf8(w))) return true;
        }
        return false;
    };
    // Compares whole words, where the other tests search for substrings. "전" is found in "전, 답"
    // but not in "전시장".
    auto has_use_word = [&](const QString& word) {
        // A use word: a run of letters and digits between any other characters.
        qsizetype start = 0;
        while (start < text.size()) {
            while (start < text.size() && !text.at(start).isLetterOrNumber()) ++start;
            qsizetype end = start;
            while (end < text.size() && text.at(end).isLetterOrNumber()) ++end;
            // The run is empty only when separators reach the end of the text.
            if (end > start && QStringView(text).mid(start, end - start) == word) return true;
            start = end;
        }
        return false;
    };
    // A text naming both 오피스텔 and 아파트 is settled here as 오피스텔.
    if (text.contains(QStringLiteral("오피스텔"))) return "오피스텔";
    if (text.contains(QStringLiteral("아파트"))) return "아파트";
    if (any_in(ROW_HOUSE_KEYWORDS)) return "연립다세대";
    if (any_in(DETACHED_HOUSE_KEYWORDS)) return "단독다가구";
    for (const char* w : LAND_KEYWORDS) {
        const QString word = QString::fromUtf8(w);
        const bool single_character = word.size() == 1;
        // A one-character keyword would turn up inside many unrelated words, so it must stand
        // alone; longer ones may be part of a word.
        if (single_character ? has_use_word(word) : text.contains(word)) return "토지";
    }
    if (any_in(INDUSTRIAL_KEYWORDS)) return "공장창고";
    if (any_in(GENERAL_BUILDING_KEYWORDS)) return "일반건물";
    return std::nullopt;
}

std::optional<QString> pick_property_type(const QString& use, const QString& detail_use) {
    // The space keeps the last word of one text and the first word of the other from running
    // together into a false keyword.
    const std::optional<std::string> type =
        _property_type_of_text((use + u' ' + detail_use).toStdString());
    if (!type) return std::nullopt;
    return QString::fromStdString(*type);
}

// ---- areas ------------------------------------------------------------------------------------

std::optional<double> _parse_area_text(std::string_view text) {
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
    if (s.isEmpty()) return std::nullopt;
    bool ok = false;
    const double v = s.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<double> _normalize_item_area(const std::optional<double>& area) {
    // An area of zero means no area is known; passed on, it would make a band from 0 to 0.
    if (!area || *area == 0.0 || !std::isfinite(*area)) return std::nullopt;
    return area;
}

std::pair<double, double> _area_band(double area, double tolerance) {
    // An area of 100 with a tolerance of 0.15 gives about 85 to 115.
    return {area * (1 - tolerance), area * (1 + tolerance)};
}

bool _matches_area(const TradeItem& it, const std::string& area_field,
                   std::optional<double> area_lo, std::optional<double> area_hi) {
    // No lower bound means no filter, so records without a readable area pass too. Once a bound is
    // set, they fail.
    if (!area_lo) return true;
    const std::string* text = it.find(area_field);
    if (text == nullptr) return false;
    const std::optional<double> area = _parse_area_text(*text);
    if (!area) return false;
    return *area >= *area_lo && (!area_hi || *area <= *area_hi);
}

// ---- amounts ----------------------------------------------------------------------------------

std::optional<long long> _parse_amount(std::string_view text) {
    std::string s;
    s.reserve(text.size());
    for (char c : text) {
        if (c != ',') s += c;
    }
    s = trimmed(s);
    if (s.empty()) return std::nullopt;
    // The highest value that can still be multiplied by 10000 at the end without overflow.
    constexpr long long limit = std::numeric_limits<long long>::max() / 10000;
    long long v = 0;
    for (char c : s) {
        // Signs, decimal points and inner spaces make the whole amount invalid; no partial number
        // is returned.
        if (c < '0' || c > '9') return std::nullopt;
        // Tests before multiplying that v * 10 plus the digit stays within the limit. With a limit
        // of 922337203685477 and v at 92233720368547, a 7 is accepted and an 8 is refused.
        if (v > (limit - (c - '0')) / 10) return std::nullopt;
        v = v * 10 + (c - '0');
    }
    // The text counts in units of 10,000 won: "82,500" becomes 825000000. "0" is a valid amount of
    // zero, distinct from nullopt.
    return v * 10000;
}

// ---- months -----------------------------------------------------------------------------------

std::vector<std::string> _month_labels(const QDate& today, int months_back) {
    std::vector<std::string> labels;
    if (!today.isValid()) return labels;
    // Counting from the first of the month makes the day of today irrelevant. In February 2024,
    // three months give 202402, 202401 and 202312, newest first; zero or fewer give an empty list.
    const QDate first(today.year(), today.month(), 1);
    for (int i = 0; i < months_back; ++i) {
        labels.push_back(first.addMonths(-i).toString(QStringLiteral("yyyyMM")).toStdString());
    }
    return labels;
}

// ---- XML --------------------------------------------------------------------------------------

const std::string* TradeItem::find(std::string_view name) const {
    for (const auto& [k, v] : fields_) {
        // Returns a pointer to the stored value, so a missing element can be told from an empty
        // one.
        if (k == name) return &v;
    }
    return nullptr;
}

std::string TradeItem::text(std::string_view name) const {
    const std::string* v = find(name);
    // Missing and empty look the same here, which suits the parsers, as they give nullopt for
    // both.
    return v ? *v : std::string();
}

void TradeItem::set(std::string name, std::string value) {
    // The first value of a repeated element is kept.
    if (find(name) == nullptr) fields_.emplace_back(std::move(name), std::move(value));
}

namespace {
// The elements of an <item> that anything here reads; all others are skipped.
bool is_read_element(QStringView name) {
    // Names must match exactly, including case. A rule that needs another element must add it
    // here, or text() will give it an empty string.
    static const char16_t* const names[] = {
        u"umdNm",    u"dealAmount", u"deposit", u"monthlyRent", u"excluUseAr", u"totalFloorAr",
        u"dealArea", u"buildingAr", u"aptNm",   u"mhouseNm",    u"offiNm",     u"cdealType"};
    for (const char16_t* n : names) {
        if (name == QStringView(n)) return true;
    }
    return false;
}
}  // namespace

ApiResponse _parse_response(std::string_view body) {
    ApiResponse r;
    // fromRawData does not copy, so body has to stay alive while the reader is in use, which it
    // does within this call.
    QXmlStreamReader xml(QByteArray::fromRawData(body.data(), static_cast<qsizetype>(body.size())));
    std::optional<std::string> code;
    std::vector<TradeItem> items;
    bool any_element = false;
    int depth = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        // depth counts the elements still open. Every branch below that reads past an end tag
        // itself must lower it by hand, or the final check rejects the answer.
        if (token == QXmlStreamReader::EndElement) --depth;
        if (token != QXmlStreamReader::StartElement) continue;
        const QStringView name = xml.name();
        // Only the two envelopes of the service, never deeper than they go: an HTML
        // page (a "Service Unavailable" of a proxy) or a text nested without end is no
        // answer of the service, and reading it as one would show "no trades".
        if (!any_element && name != u"response" && name != u"OpenAPI_ServiceResponse") break;
        // Stopping here leaves depth above zero, so the answer is rejected below.
        if (++depth > MAX_XML_DEPTH) break;
        any_element = true;
        if (name == u"returnReasonCode") {
            const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            if (!r.gateway_reason) r.gateway_reason = text.trimmed().toStdString();
            --depth;  // read up to its end
        } else if (name == u"resultCode") {
            const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            if (!code) code = text.trimmed().toStdString();
            --depth;
        } else if (name == u"item") {
            TradeItem it;
            while (!xml.atEnd()) {
                const QXmlStreamReader::TokenType t = xml.readNext();
                // Fields that are read or skipped consume their own end tags, so the next end tag
                // seen here belongs to the item.
                if (t == QXmlStreamReader::EndElement) break;  // </item>
                if (t != QXmlStreamReader::StartElement) continue;
                const QStringView field = xml.name();
                if (!is_read_element(field)) {
                    xml.skipCurrentElement();
                    continue;
                }
                // The name is a view into the reader, so it is copied before reading the element's
                // text moves the reader on.
                std::string key = field.toString().toStdString();
                it.set(std::move(key),
                       xml.readElementText(QXmlStreamReader::IncludeChildElements).toStdString());
            }
            items.push_back(std::move(it));
            --depth;  // </item> was read above
        }
    }
    // A cut-off or malformed body is rejected as a whole, even when some items were read, so that
    // part of a month is not taken for all of it. The gateway reason is cleared as well, because
    // it was stored directly in r.
    if (xml.hasError() || !any_element || depth != 0) {
        r.gateway_reason.reset();
        return r;
    }
    r.well_formed = true;
    r.result_code = std::move(code);
    r.items = std::move(items);
    return r;
}

MonthOutcome _month_outcome(bool reached, int status, const ApiResponse& parsed) {
    if (!reached) return MonthOutcome::Unreachable;
    // A refusal is recognised by status before the body is considered, so a 401 with an unreadable
    // body still counts as KeyRefused.
    if (status == 401 || status == 403 || status == 429) return MonthOutcome::KeyRefused;
    if (status != 200) return MonthOutcome::Unreachable;
    return _answer_outcome(parsed);
}

MonthOutcome _answer_outcome(const ApiResponse& parsed) {
    if (!parsed.well_formed) return MonthOutcome::Unreachable;
    // A gateway reason takes precedence over any result code in the same answer.
    if (parsed.gateway_reason) {
        const std::string& reason = *parsed.gateway_reason;
        if (reason == "03") return MonthOutcome::Ok;
        if (reason == "20" || reason == "22" || reason == "30" || reason == "31" || reason == "32")
            return MonthOutcome::KeyRefused;
        return MonthOutcome::Unreachable;
    }
    // A well-formed answer with neither a reason nor a result code counts as answered.
    if (!parsed.result_code || *parsed.result_code == "000" || *parsed.result_code == "03")
        return MonthOutcome::Ok;
    return MonthOutcome::Unreachable;
}

bool _is_cancelled_deal(const TradeItem& it) {
    const std::string* type = it.find("cdealType");
    // Only a trimmed "O" marks a cancelled deal; a missing or blank element does not.
    return type != nullptr && trimmed(*type) == "O";
}

// ---- complex names ----------------------------------------------------------------------------

std::optional<std::string> _extract_complex_from_addr(const std::string& addr) {
    // Takes the parentheses that end the address and splits them at their first comma. "(가동,
    // 나아파트)" gives "나아파트", while "(가동)" has no comma and gives nothing. Later commas stay in the
    // name.
    thread_local const QRegularExpression group(QStringLiteral(R"(\(([^,()]+),\s*([^()]+)\)\s*\z)"),
                                                QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch m = group.match(q(addr));
    if (!m.hasMatch()) return std::nullopt;
    const QString name = m.captured(2).trimmed();
    // "(가동, )" still matches the pattern with a single space as the name, which trimming empties.
    if (name.isEmpty()) return std::nullopt;
    return name.toStdString();
}

// Removes white space inside the name too, so "한빛 마을" and "한빛마을" become equal. Case and
// punctuation are kept.
std::string _normalize_name(const std::string& name) {
    const QString s = q(name);
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        if (!c.isSpace()) out += c;
    }
    return out.toStdString();
}

bool _names_match(const std::string& a, const std::string& b) {
    const QString x = q(_normalize_name(a));
    const QString y = q(_normalize_name(b));
    // Every string contains the empty one, so without this test a record with no name would match
    // any candidate of two or more characters.
    if (x.isEmpty() || y.isEmpty()) return false;
    if (x == y) return true;
    // Either name may be the longer one: "한빛" matches "한빛아파트" both ways round. A one-character
    // name matches only its equal, as it would be found in too many others.
    if (code_points(x) >= 2 && code_points(y) >= 2 && (x.contains(y) || y.contains(x))) return true;
    return false;
}

bool _matches_any_complex(const std::string& name, const std::vector<std::string>& candidates) {
    for (const std::string& c : candidates) {
        if (_names_match(name, c)) return true;
    }
    // An empty candidate list matches nothing.
    return false;
}

std::vector<std::string> _unique_nonempty(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const std::string& n : names) {
        if (n.empty()) continue;
        bool seen = false;
        // Names are compared exactly, so two spellings that differ in spacing both stay. First
        // occurrences keep their order, which matters where the first candidate is the one
        // displayed.
        for (const std::string& o : out) seen = seen || o == n;
        if (!seen) out.push_back(n);
    }
    return out;
}

}  // namespace realprice
