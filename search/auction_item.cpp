/*
 * Reads auction items from the site's rows, turns them into table cells and stores them as JSON.
 * _parse_items sends each row through parse_item, which maps the site's keys to an AuctionItem;
 * result_row then makes the display texts, while to_json and auction_item_from_json carry an item
 * under its own Korean keys. The parsers do not report bad input: a value that does not fit
 * becomes absent or is turned into text. A wrong form shows only in the two separate tests,
 * _answer_shape_problem for site answers and item_form_problem for stored items.
 */
#include "search/auction_item.h"

#include <QRegularExpression>
#include <cmath>
#include <cstdio>

#include "platform/typed_input.h"
#include "search/auction_item_p.h"

namespace search {
namespace {

// Returns a reference into row, or to one shared null, so callers can chain reads without testing
// for the key. The reference is valid only as long as row is.
const Json& member(const Json& row, const char* key) {
    static const Json null_value;
    if (!row.is_object()) return null_value;
    auto it = row.find(key);
    return it == row.end() ? null_value : *it;
}

// Shortest text that reads back as the same double, as a number prints in the site's data.
std::string number_text(double v) {
    char buffer[64];
    // Seventeen significant digits are enough to reproduce any double, so the loop ends with an
    // exact text at the latest there. 64.5 is reached at precision 3.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, v);
        if (std::strtod(buffer, nullptr) == v) break;
    }
    std::string s = buffer;
    // Keeps a fraction visible on whole values: 5.0 prints as "5" and becomes "5.0".
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

QString text_cell(const Json& v) {
    if (v.is_null()) return {};
    // Strings are taken out before the dump() fallback, which would put them in JSON quotes.
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    if (v.is_number_integer()) return QString::number(v.get<long long>());
    if (v.is_number_float()) return QString::fromStdString(number_text(v.get<double>()));
    if (v.is_boolean()) return v.get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
    return QString::fromStdString(v.dump());
}

// A text field of a site row: absent (missing or null) stays absent; a member of
// another type reads as its text.
std::optional<QString> text_field(const Json& v) {
    if (v.is_null()) return std::nullopt;
    return text_cell(v);
}

QString amount_cell(const std::optional<long long>& n) {
    // Zero is shown like a missing amount.
    if (!n || *n == 0) return QStringLiteral("-");
    return format_won(*n);
}

}  // namespace

QString column_heading(const char* key) {
    // Only the heading differs; the key under which the value is stored remains 용도.
    if (std::string_view(key) == "용도") return QStringLiteral("물건종류");
    return QString::fromUtf8(key);
}

QString table_heading(Col c) {
    switch (c) {
        case Col::Tags:
            return QStringLiteral("특이사항");
        case Col::MarketRatio:
            return QStringLiteral("최저가/시세");
        case Col::ExpectedPrice:
            return QStringLiteral("예상낙찰가(참고)");
        default:
            return column_heading(column_key(c));
    }
}

std::optional<long long> _to_int(const Json& value) {
    if (value.is_number_integer()) return value.get<long long>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (!std::isfinite(d)) return std::nullopt;
        // Cuts toward zero: 3.9 gives 3 and -3.9 gives -3.
        return static_cast<long long>(std::trunc(d));
    }
    if (value.is_string()) {
        // The whole text must be one integer, with optional sign and surrounding blanks: " 12 "
        // gives 12, while "12.5" and "12원" give nothing.
        static const QRegularExpression whole(QStringLiteral("^\\s*([+-]?[0-9]+)\\s*$"));
        const auto m = whole.match(QString::fromStdString(value.get<std::string>()));
        if (!m.hasMatch()) return std::nullopt;
        bool ok = false;
        const long long n = m.captured(1).toLongLong(&ok);
        // A run of digits too long for long long matches the pattern but fails here, and falls
        // through to nullopt.
        if (ok) return n;
    }
    return std::nullopt;
}

Json _fmt_date(const Json& value) {
    // Anything but a text passes through unchanged, so null stays null and parse_item leaves the
    // date absent.
    if (!value.is_string()) return value;
    return platform::site_date_text(QString::fromStdString(value.get<std::string>())).toStdString();
}

std::optional<double> _extract_area(const Json& row) {
    // The building summary comes first because it can hold a fractional area: "84.97㎡" gives
    // 84.97. Only the first figure before a ㎡ is tried; if it is no number, such as "1.2.3", the
    // range below decides.
    const Json& summary = member(row, "pjbBuldList");
    if (summary.is_string()) {
        static const QRegularExpression area(QStringLiteral("([0-9.]+)\\s*㎡"));
        const auto m = area.match(QString::fromStdString(summary.get<std::string>()));
        if (m.hasMatch()) {
            bool ok = false;
            const double v = m.captured(1).toDouble(&ok);
            if (ok && std::isfinite(v)) return v;
        }
    }
    const auto lo = _to_int(member(row, "minArea"));
    const auto hi = _to_int(member(row, "maxArea"));
    // Zero counts as not given: 60 and 85 give the mean 72.5, 60 and 0 give 60, 0 and 85 give 85.
    // With both at zero the result is 0, which result_row shows as "-".
    if (lo && hi && *lo != 0 && *hi != 0)
        return (static_cast<double>(*lo) + static_cast<double>(*hi)) / 2.0;
    if (lo && *lo != 0) return static_cast<double>(*lo);
    if (hi) return static_cast<double>(*hi);
    return std::nullopt;
}

AuctionItem parse_item(const Json& row) {
    AuctionItem item;
    item.사건번호 = text_field(member(row, "srnSaNo"));
    const Json& address = member(row, "printSt");
    item.소재지 = address.is_null() ? QString() : text_cell(address).trimmed();
    item.용도 = text_field(member(row, "dspslUsgNm"));
    item.감정가 = _to_int(member(row, "gamevalAmt"));
    item.최저매각가 = _to_int(member(row, "minmaePrice"));
    item.최저가율 = member(row, "notifyMinmaePriceRate1");
    item.매각기일 = text_field(_fmt_date(member(row, "maeGiil")));
    item.법원 = text_field(member(row, "jiwonNm"));
    item.담당계 = text_field(member(row, "jpDeptNm"));
    item.유찰횟수 = _to_int(member(row, "yuchalCnt"));
    item.사건고유번호 = text_field(member(row, "docid"));
    item.면적 = _extract_area(row);
    // Blank remarks and a blank status stay absent instead of becoming empty texts, so to_json
    // leaves their keys out.
    if (const std::optional<QString> remarks = text_field(member(row, "mulBigo"))) {
        const QString trimmed = remarks->trimmed();
        if (!trimmed.isEmpty()) item.비고 = trimmed;
    }
    if (const std::optional<QString> status = text_field(member(row, "mulStatNm"));
        status && !status->trimmed().isEmpty())
        item.진행상태 = status->trimmed();
    return item;
}

namespace {

// Null and blank texts pass as "no value". Commas are removed before the trial conversion, so
// "1,234" is tested as 1234.
bool number_like(const Json& v) {
    if (v.is_null() || v.is_number()) return true;
    if (!v.is_string()) return false;
    QString t = QString::fromStdString(v.get<std::string>()).trimmed();
    if (t.isEmpty()) return true;
    t.remove(QLatin1Char(','));
    bool ok = false;
    t.toDouble(&ok);
    return ok;
}

// Numbers are accepted as well, because text_cell can write them as text.
bool text_like(const Json& v) {
    return v.is_null() || v.is_string() || v.is_number();
}

}  // namespace

QString _answer_shape_problem(const Json& body) {
    if (!body.is_object()) return QStringLiteral("the answer is not a JSON object");
    const auto data_it = body.find("data");
    // An answer without data, or without a result list further down, has no problem of form: it
    // simply brings no rows.
    if (data_it == body.end() || data_it->is_null()) return {};
    const Json& data = *data_it;
    if (!data.is_object()) return QStringLiteral("data is not an object");
    if (const auto it = data.find("dma_pageInfo"); it != data.end() && !it->is_null()) {
        if (!it->is_object()) return QStringLiteral("dma_pageInfo is not an object");
        if (const auto total = it->find("totalCnt"); total != it->end() && !number_like(*total))
            return QStringLiteral("totalCnt is not a number");
    }
    const auto rows = data.find("dlt_srchResult");
    if (rows == data.end() || rows->is_null()) return {};
    if (!rows->is_array()) return QStringLiteral("dlt_srchResult is not a list");
    static const char* const NUMBERS[] = {"gamevalAmt", "minmaePrice", "yuchalCnt", "minArea",
                                          "maxArea"};
    static const char* const TEXTS[] = {
        "srnSaNo",     "printSt",  "dspslUsgNm", "maeGiil",
        "jiwonNm",     "jpDeptNm", "docid",      "notifyMinmaePriceRate1",
        "pjbBuldList", "mulBigo"};
    for (size_t i = 0; i < rows->size(); ++i) {
        const Json& row = (*rows)[i];
        // Rows are counted from 1 in the messages, and the first misfit ends the check.
        if (!row.is_object()) return QStringLiteral("row %1 is not an object").arg(i + 1);
        for (const char* key : NUMBERS)
            if (const auto it = row.find(key); it != row.end() && !number_like(*it))
                return QStringLiteral("row %1: %2 is not a number")
                    .arg(QString::number(i + 1), QString::fromUtf8(key));
        for (const char* key : TEXTS)
            if (const auto it = row.find(key); it != row.end() && !text_like(*it))
                return QStringLiteral("row %1: %2 is not a text")
                    .arg(QString::number(i + 1), QString::fromUtf8(key));
    }
    return {};
}

// Gives one item per row in the same order. A row that is not an object still yields an item, with
// its fields absent or empty, since member() answers null for it.
std::vector<AuctionItem> _parse_items(const Json& rows) {
    std::vector<AuctionItem> items;
    if (!rows.is_array()) return items;
    items.reserve(rows.size());
    for (const Json& row : rows) items.push_back(parse_item(row));
    return items;
}

std::string dedup_key(const AuctionItem& item) {
    const std::string id = item.사건고유번호.value_or(QString()).toStdString();
    // The prefixes keep the two kinds of key apart, so an id can never equal a case key.
    if (!id.empty()) return "id:" + id;
    // The separator keeps the parts distinct: "a" with "bc" and "ab" with "c" give different keys.
    // Items that lack id, case number and address all share one key.
    return "case:" + item.사건번호.value_or(QString()).toStdString() + "\x1f" +
           item.소재지.toStdString();
}

QString format_won(long long amount) {
    const bool negative = amount < 0;
    // The sign is set aside while grouping; counted as a digit, it would turn -123456 into
    // "-,123,456".
    QString digits = QString::number(negative ? -amount : amount);
    for (int i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, ',');
    return negative ? '-' + digits : digits;
}

// Yields fifteen cells whatever the item lacks. row_map pairs cells with columns by position
// alone, so a cell added, dropped or moved here shifts the values after it.
QStringList result_row(const AuctionItem& item) {
    const auto text = [](const std::optional<QString>& v) { return v.value_or(QString()); };
    QStringList row;
    row << text(item.사건번호) << item.소재지 << text(item.용도) << amount_cell(item.감정가)
        << amount_cell(item.최저매각가);

    const Json& rate = item.최저가율;
    // Null, an empty text and the number 0 all mean no rate. The field is raw JSON, so number and
    // text need separate tests; a rate of 64 becomes "64%".
    const bool no_rate = rate.is_null() || (rate.is_string() && rate.get<std::string>().empty()) ||
                         (rate.is_number() && rate.get<double>() == 0.0);
    row << (no_rate ? QStringLiteral("-") : text_cell(rate) + '%');

    row << text(item.매각기일) << text(item.법원) << text(item.담당계);

    const auto& misses = item.유찰횟수;
    // Absent and zero differ here: unknown gives "-", 0 gives 신건, and 2 gives "유찰 2회".
    row << (!misses        ? QStringLiteral("-")
            : *misses == 0 ? QStringLiteral("신건")
                           : QStringLiteral("유찰 %1회").arg(*misses));

    // Placeholders for four columns that the item has no value for at this point; they keep the
    // area in the last cell.
    row << QStringLiteral("-") << QStringLiteral("-") << QStringLiteral("-") << QStringLiteral("-");

    if (item.면적 && *item.면적 != 0.0) {
        // Rounded to one decimal for display only: 84.97 shows as "85.0㎡".
        row << QString::asprintf("%.1f", *item.면적) + QStringLiteral("㎡");
    } else {
        row << QStringLiteral("-");
    }
    return row;
}

Json to_json(const AuctionItem& item) {
    const auto text = [](const std::optional<QString>& v) {
        return v ? Json(v->toStdString()) : Json(nullptr);
    };
    const auto whole = [](const std::optional<long long>& v) {
        return v ? Json(*v) : Json(nullptr);
    };
    Json j = Json::object();
    j["사건번호"] = text(item.사건번호);
    j["소재지"] = item.소재지.toStdString();
    j["용도"] = text(item.용도);
    j["감정가"] = whole(item.감정가);
    j["최저매각가"] = whole(item.최저매각가);
    j["최저가율"] = item.최저가율;
    j["매각기일"] = text(item.매각기일);
    j["법원"] = text(item.법원);
    j["담당계"] = text(item.담당계);
    j["유찰횟수"] = whole(item.유찰횟수);
    j["사건고유번호"] = text(item.사건고유번호);
    j["면적"] = item.면적 ? Json(*item.면적) : Json(nullptr);
    // These two keys are left out when absent, while the others are written as null.
    // auction_item_from_json reads both forms alike, since member() returns null for a missing
    // key.
    if (item.비고) j["비고"] = item.비고->toStdString();
    if (item.진행상태) j["진행상태"] = item.진행상태->toStdString();
    return j;
}

AuctionItem auction_item_from_json(const Json& j) {
    const auto text = [&](const char* key) -> std::optional<QString> {
        const Json& v = member(j, key);
        // Other types are turned into text and not refused; item_form_problem is the strict
        // counterpart.
        if (v.is_null()) return std::nullopt;
        return text_cell(v);
    };
    AuctionItem item;
    item.사건번호 = text("사건번호");
    item.소재지 = text("소재지").value_or(QString());
    item.용도 = text("용도");
    item.감정가 = _to_int(member(j, "감정가"));
    item.최저매각가 = _to_int(member(j, "최저매각가"));
    item.최저가율 = member(j, "최저가율");
    item.매각기일 = text("매각기일");
    item.법원 = text("법원");
    item.담당계 = text("담당계");
    item.유찰횟수 = _to_int(member(j, "유찰횟수"));
    item.사건고유번호 = text("사건고유번호");
    const Json& area = member(j, "면적");
    // Unlike the whole-number fields, an area given as text is not converted and stays absent.
    if (area.is_number()) item.면적 = area.get<double>();
    item.비고 = text("비고");
    item.진행상태 = text("진행상태");
    return item;
}

QString item_form_problem(const Json& j) {
    if (!j.is_object()) return QStringLiteral("(item)");
    // Missing and null members always fit. The tests are passed as plain function pointers, so the
    // lambdas below must not capture anything.
    const auto bad = [&](const char* key, bool (*fits)(const Json&)) {
        const auto it = j.find(key);
        return it != j.end() && !it->is_null() && !fits(*it);
    };
    const auto is_text = [](const Json& v) { return v.is_string(); };
    // A number with a fraction part in the JSON, even 1.0, is stored as a float and does not pass
    // as whole.
    const auto is_whole = [](const Json& v) {
        return v.is_number_integer() || v.is_number_unsigned();
    };
    const auto is_number = [](const Json& v) { return v.is_number(); };
    const auto is_rate = [](const Json& v) { return v.is_number() || v.is_string(); };
    for (const char* key : {"사건번호", "소재지", "용도", "매각기일", "법원", "담당계",
                            "사건고유번호", "비고", "진행상태"})
        if (bad(key, is_text)) return QString::fromUtf8(key);
    for (const char* key : {"감정가", "최저매각가", "유찰횟수"})
        if (bad(key, is_whole)) return QString::fromUtf8(key);
    if (bad("면적", is_number)) return QStringLiteral("면적");
    if (bad("최저가율", is_rate)) return QStringLiteral("최저가율");
    return {};
}

Json row_map(const QStringList& row) {
    Json map = Json::object();
    for (size_t i = 0; i < WATCHLIST_COLS.size(); ++i) {
        // A row that is too short gives empty texts for the remaining columns, and cells beyond
        // the last column are ignored, so the map always has every column's key.
        map[WATCHLIST_COLS[i]] = i < static_cast<size_t>(row.size())
                                     ? row[static_cast<int>(i)].toStdString()
                                     : std::string();
    }
    return map;
}

}  // namespace search
