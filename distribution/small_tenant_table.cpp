/*
 * Turns the small-tenant JSON into rows by date, each with one column per region, and answers the
 * lookups made on them: the row in force on a date, the column of a region, the region an address
 * falls in. Parsing is all or nothing: the first fault found ends it with a Failure that names the
 * place. The lookups do no checking of their own and lean on the order the parser enforces, rows
 * by strictly rising date and the catch-all column last. They return pointers into the tables, so
 * the tables must outlive the results.
 */
#include "distribution/small_tenant_table.h"

#include <map>

namespace distribution {

using platform::Failure;
using platform::Json;
using platform::qs;

namespace {

// The file states amounts in 만원 and the tables hold won. With the limit below, the largest product
// is 100,000,000,000 won, far inside qint64.
constexpr qint64 WON_PER_MAN = 10'000;
// Amounts in the file above this many 만원 are refused (a typo rather than a decree).
constexpr qint64 MAX_MAN = 10'000'000;

QString file_name() {
    return QString::fromUtf8(SMALL_TENANT_FILE);
}

// The three texts go into one arg() call, so a "%1" inside a name taken from the file is not
// substituted again.
Failure damaged(const QString& where, const QString& what) {
    return Failure{QStringLiteral("%1 파일이 손상되어 소액임차인 기준을 읽을 수 없습니다 (%2: %3). "
                                  "프로그램을 다시 설치해주세요.")
                       .arg(file_name(), where, what)};
}

// Runs of white space collapse to one space first, so a blank text gives an empty list, which
// callers test for.
QStringList words_of(const QString& text) {
    return text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The first word of an address written short, in full.
QString full_province(const QString& word) {
    // Built once, on the first call. A word that is not a key comes back unchanged, so a province
    // already written in full passes through.
    static const std::map<QString, QString> SHORT{
        {QStringLiteral("서울"), QStringLiteral("서울특별시")},
        {QStringLiteral("서울시"), QStringLiteral("서울특별시")},
        {QStringLiteral("부산"), QStringLiteral("부산광역시")},
        {QStringLiteral("대구"), QStringLiteral("대구광역시")},
        {QStringLiteral("인천"), QStringLiteral("인천광역시")},
        {QStringLiteral("광주"), QStringLiteral("광주광역시")},
        {QStringLiteral("대전"), QStringLiteral("대전광역시")},
        {QStringLiteral("울산"), QStringLiteral("울산광역시")},
        {QStringLiteral("세종"), QStringLiteral("세종특별자치시")},
        {QStringLiteral("세종시"), QStringLiteral("세종특별자치시")},
        {QStringLiteral("경기"), QStringLiteral("경기도")},
    };
    const auto it = SHORT.find(word);
    return it == SHORT.end() ? word : it->second;
}

// True when the area's words stand next to each other, in order, anywhere in the address. Whole
// words are compared: "서구" is found in "인천광역시 서구 ...", but "인천" is not found in "인천광역시". An empty
// area matches nothing.
bool holds(const QStringList& address, const QStringList& area) {
    if (area.isEmpty() || area.size() > address.size()) return false;
    for (qsizetype start = 0; start + area.size() <= address.size(); ++start) {
        bool all = true;
        for (qsizetype i = 0; i < area.size() && all; ++i) all = address[start + i] == area[i];
        if (all) return true;
    }
    return false;
}

const QStringList* first_held(const QStringList& address, const std::vector<QStringList>& areas) {
    for (const QStringList& a : areas)
        if (holds(address, a)) return &a;
    return nullptr;
}

// Length is counted in words, and of equally long areas the first in the list stays. Null when
// none matches.
const QStringList* longest_held(const QStringList& address, const std::vector<QStringList>& areas) {
    const QStringList* best = nullptr;
    for (const QStringList& a : areas)
        if (holds(address, a) && (!best || a.size() > best->size())) best = &a;
    return best;
}

// Keeps a reference to the JSON, which must outlive it. read() fills lists_ before it calls
// rows(), since column() looks up "@name" entries there.
class Reader {
public:
    explicit Reader(const Json& file) : file_(file) {}

    platform::Result<SmallTenantTables> read() {
        if (!file_.is_object())
            return damaged(QStringLiteral("파일"), QStringLiteral("JSON 객체가 아닙니다"));
        const Json* form = platform::json_member(file_, "형식");
        // An integer is required: 1.0 or the text "1" is refused as well.
        if (!form || !form->is_number_integer() || form->get<long long>() != 1)
            return damaged(QStringLiteral("형식"), QStringLiteral("1이어야 합니다"));
        const Json* lists = platform::json_member(file_, "목록");
        if (!lists || !lists->is_object())
            return damaged(QStringLiteral("목록"), QStringLiteral("객체가 없습니다"));
        for (const auto& [name, list] : lists->items()) {
            if (!list.is_array() || list.empty())
                return damaged(QStringLiteral("목록.%1").arg(qs(name)),
                               QStringLiteral("지역 목록이 아닙니다"));
            std::vector<QStringList> areas;
            for (const Json& a : list) {
                // An entry starting with "@" is refused here, so a named list cannot refer to
                // another one and expansion stays one level deep.
                if (!a.is_string() || words_of(qs(a.get<std::string>())).isEmpty() ||
                    qs(a.get<std::string>()).startsWith(QLatin1Char('@')))
                    return damaged(QStringLiteral("목록.%1").arg(qs(name)),
                                   QStringLiteral("지역 이름이 아닌 항목이 있습니다"));
                areas.push_back(words_of(qs(a.get<std::string>())));
            }
            lists_[qs(name)] = std::move(areas);
        }
        SmallTenantTables t;
        if (auto r = rows("주택"); !r)
            return Failure{r.message()};
        else
            t.housing = std::move(*r);
        if (auto r = rows("상가"); !r)
            return Failure{r.message()};
        else
            t.commercial = std::move(*r);
        return t;
    }

private:
    platform::Result<std::vector<TableRow>> rows(const char* key) {
        const QString where = QString::fromUtf8(key);
        const Json* list = platform::json_member(file_, key);
        if (!list || !list->is_array() || list->empty())
            return damaged(where, QStringLiteral("기준 목록이 없습니다"));
        std::vector<TableRow> out;
        for (std::size_t i = 0; i < list->size(); ++i) {
            // Positions in messages count from 1: the second column of the first housing row reads
            // "주택[1].구분[2]".
            const QString at = QStringLiteral("%1[%2]").arg(where).arg(i + 1);
            const Json& row = (*list)[i];
            if (!row.is_object()) return damaged(at, QStringLiteral("객체가 아닙니다"));
            const QDate from =
                QDate::fromString(platform::json_qstring(row, "시행일"), Qt::ISODate);
            if (!from.isValid())
                return damaged(at, QStringLiteral("시행일이 날짜(YYYY-MM-DD)가 아닙니다"));
            // row_in_force() takes the last row that is not later than the date, which is right
            // only while the dates rise. Equal dates are refused too.
            if (!out.empty() && from <= out.back().from)
                return damaged(at, QStringLiteral("시행일이 앞 행보다 늦어야 합니다"));
            const Json* columns = platform::json_member(row, "구분");
            if (!columns || !columns->is_array() || columns->empty())
                return damaged(at, QStringLiteral("구분 목록이 없습니다"));
            TableRow r;
            r.from = from;
            for (std::size_t j = 0; j < columns->size(); ++j) {
                const QString cat = QStringLiteral("%1.구분[%2]").arg(at).arg(j + 1);
                auto c = column((*columns)[j], cat);
                if (!c) return Failure{c.message()};
                // column_of() returns the first column of a region, so a second one would never be
                // reached.
                for (const Column& seen : r.columns)
                    if (seen.region == c->region)
                        return damaged(cat, QStringLiteral("같은 구분이 두 번 있습니다"));
                r.columns.push_back(std::move(*c));
            }
            // A last column without lists takes every address the earlier ones leave, so
            // region_of() always finds an answer for a non-blank address.
            const Column& last = r.columns.back();
            if (last.region != RegionClass::Other || !last.areas.empty() || !last.partly.empty() ||
                !last.excluded.empty())
                return damaged(
                    at, QStringLiteral("마지막 구분은 지역 목록 없는 \"그밖의지역\"이어야 합니다"));
            // region_of() reads an empty area list as "everywhere"; such a column before the last
            // would hide those after it.
            for (std::size_t j = 0; j + 1 < r.columns.size(); ++j)
                if (r.columns[j].region == RegionClass::Other || r.columns[j].areas.empty())
                    return damaged(
                        at,
                        QStringLiteral("\"그밖의지역\" 앞의 구분에는 지역 목록이 있어야 합니다"));
            out.push_back(std::move(r));
        }
        return out;
    }

    platform::Result<Column> column(const Json& c, const QString& at) {
        if (!c.is_object()) return damaged(at, QStringLiteral("객체가 아닙니다"));
        const std::optional<RegionClass> region =
            region_from_key(platform::json_qstring(c, "구분"));
        if (!region)
            return damaged(at,
                           QStringLiteral("구분이 서울·과밀억제권역·광역시·그밖의지역이 아닙니다"));
        Column out;
        out.region = *region;
        // Reads a required amount, 5500 giving 55,000,000 won. The target is written only on
        // success; a missing key, a non-integer, zero, a negative number or one above MAX_MAN
        // gives false.
        const auto man = [&](const char* key, qint64& won) -> bool {
            const Json* v = platform::json_member(c, key);
            if (!v || !v->is_number_integer()) return false;
            const long long n = v->get<long long>();
            if (n <= 0 || n > MAX_MAN) return false;
            won = n * WON_PER_MAN;
            return true;
        };
        if (!man("보증금한도", out.ceiling))
            return damaged(at, QStringLiteral("보증금한도가 만원 단위의 양의 정수가 아닙니다"));
        if (!man("최우선변제금", out.protected_amount))
            return damaged(at, QStringLiteral("최우선변제금이 만원 단위의 양의 정수가 아닙니다"));
        if (out.protected_amount > out.ceiling)
            return damaged(at, QStringLiteral("최우선변제금이 보증금한도보다 큽니다"));
        // All three lists are optional here and stay empty when the key is absent; rows() then
        // decides which columns may go without areas.
        for (const auto& [key, target] :
             {std::pair{"지역", &out.areas}, std::pair{"일부", &out.partly},
              std::pair{"제외", &out.excluded}}) {
            const Json* list = platform::json_member(c, key);
            if (!list) continue;
            if (!list->is_array())
                return damaged(at,
                               QStringLiteral("%1이 목록이 아닙니다").arg(QString::fromUtf8(key)));
            for (const Json& a : *list) {
                if (!a.is_string())
                    return damaged(at, QStringLiteral("%1에 글자가 아닌 항목이 있습니다")
                                           .arg(QString::fromUtf8(key)));
                const QString text = qs(a.get<std::string>()).trimmed();
                // "@name" is replaced by a copy of that list's areas, and can stand beside areas
                // written out in the same list.
                if (text.startsWith(QLatin1Char('@'))) {
                    const auto it = lists_.find(text.mid(1));
                    if (it == lists_.end())
                        return damaged(at, QStringLiteral("없는 목록 %1").arg(text));
                    target->insert(target->end(), it->second.begin(), it->second.end());
                } else if (words_of(text).isEmpty()) {
                    return damaged(
                        at, QStringLiteral("%1에 빈 지역이 있습니다").arg(QString::fromUtf8(key)));
                } else {
                    target->push_back(words_of(text));
                }
            }
        }
        return out;
    }

    const Json& file_;
    std::map<QString, std::vector<QStringList>> lists_;
};

}  // namespace

// These are the spellings the data file uses, and region_from_key() compares against them, so
// changing one changes which files can be read.
QString region_key(RegionClass region) {
    switch (region) {
        case RegionClass::Seoul:
            return QStringLiteral("서울");
        case RegionClass::Overcrowded:
            return QStringLiteral("과밀억제권역");
        case RegionClass::Metropolitan:
            return QStringLiteral("광역시");
        case RegionClass::Other:
            break;
    }
    return QStringLiteral("그밖의지역");
}

// The inverse of region_key(), by exact match. A new region has to be added to this list as well,
// or its key is refused.
std::optional<RegionClass> region_from_key(const QString& key) {
    for (RegionClass r : {RegionClass::Seoul, RegionClass::Overcrowded, RegionClass::Metropolitan,
                          RegionClass::Other})
        if (region_key(r) == key) return r;
    return std::nullopt;
}

// For display only: the spaced form is not a key that region_from_key() accepts.
QString region_text(RegionClass region) {
    return region == RegionClass::Other ? QStringLiteral("그 밖의 지역") : region_key(region);
}

platform::Result<SmallTenantTables> parse_small_tenant_tables(const Json& file) {
    return Reader(file).read();
}

platform::Result<SmallTenantTables> load_small_tenant_tables(const QString& path) {
    const Json file = platform::read_json_file(path);
    // A file holding just the JSON value null gets this message too.
    if (file.is_null())
        return Failure{
            QStringLiteral("%1 파일이 없거나 읽을 수 없습니다. 프로그램을 다시 설치해주세요.")
                .arg(file_name())};
    return parse_small_tenant_tables(file);
}

// With rows starting in 2020 and 2022, a date in 2021 gives the first, and the 2022 row's own
// starting day already gives the second. Null when the date is before the first row.
const TableRow* row_in_force(const SmallTenantTables& tables, PropertyKind kind,
                             const QDate& date) {
    const TableRow* found = nullptr;
    for (const TableRow& r : tables.rows(kind))
        if (r.from <= date) found = &r;
    return found;
}

// Null when the row has no separate column for the region, which the parser allows for every
// region but the catch-all.
const Column* column_of(const TableRow& row, RegionClass region) {
    for (const Column& c : row.columns)
        if (c.region == region) return &c;
    return nullptr;
}

// Goes through the columns in order until one takes the address whole. A partly match on the way
// does not end the search: it makes the reading ambiguous, and the column that later takes the
// address becomes the second choice. A blank address gives a default reading.
RegionReading region_of(const QString& address, const TableRow& row) {
    QStringList words = words_of(address);
    if (words.isEmpty()) return {};
    words[0] = full_province(words[0]);
    RegionReading out;
    for (const Column& c : row.columns) {
        // An exclusion wins over any area of the same column, however particular.
        if (first_held(words, c.excluded)) continue;
        // The more particular of the matching areas decides: "남양주시 호평동" in the list
        // over "남양주시" among the partly ones, "인천광역시 서구" there over "인천광역시".
        const QStringList* area = longest_held(words, c.areas);
        const QStringList* part = longest_held(words, c.partly);
        // On equal length the full list wins over the partly one. A column without areas takes
        // whatever reaches it.
        const bool in = c.areas.empty() || (area && (!part || area->size() >= part->size()));
        if (in) {
            // With "남양주시" partly in one column and the rest left to the catch-all, the choices are
            // those two regions in that order, and the area stays "남양주시".
            if (out.kind == RegionReading::Kind::Ambiguous) {
                if (c.region != out.choices.front()) out.choices.push_back(c.region);
                return out;
            }
            out.kind = RegionReading::Kind::Decided;
            out.region = c.region;
            // The catch-all column matches without an area, so there is none to report.
            if (area) out.area = area->join(QLatin1Char(' '));
            return out;
        }
        // Only the first partly match is recorded, so the reported area belongs to the first
        // choice.
        if (part && out.kind != RegionReading::Kind::Ambiguous) {
            out.kind = RegionReading::Kind::Ambiguous;
            out.choices = {c.region};
            out.area = part->join(QLatin1Char(' '));
        }
    }
    return out;
}

}  // namespace distribution
