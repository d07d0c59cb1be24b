/*
 * Stores the watches and the seen record as JSON files, picks the watches in force on a day and
 * the items not yet recorded, and words the messages about them. Nothing is cached between calls:
 * a change to the watches loads the list, alters it and writes it back whole. A run reads the
 * record with load_seen_record, moves it aside first if it is damaged, filters search results
 * against it by item_key, and saves the grown set with save_seen_ids.
 */
#include "notify/new_items.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>

#include "platform/debug_log.h"

#include "platform/paths.h"
#include "platform/service_addresses.h"

namespace notify {
namespace {

using platform::qs;
using platform::ss;

QString text_member(const Json& entry, const char* key) {
    return platform::json_qstring(entry, key);
}

// A missing or non-array member gives an empty list, and elements that are not strings are
// dropped. For 시군구 an empty list means the whole province.
QStringList list_member(const Json& entry, const char* key) {
    QStringList out;
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_array()) return out;
    for (const Json& v : *it)
        if (v.is_string()) out << qs(v.get<std::string>());
    return out;
}

QString or_dash(const std::optional<QString>& text) {
    return text && !text->isEmpty() ? *text : QStringLiteral("-");
}

}  // namespace

// The member names must stay the same as in watch_from_json, or saved watches lose those fields
// when read back.
Json to_json(const PeriodWatch& watch) {
    Json districts = Json::array();
    for (const QString& d : watch.시군구) districts.push_back(ss(d));
    return Json{{"시작일", ss(watch.시작일)},
                {"종료일", ss(watch.종료일)},
                {"시설", ss(watch.시설)},
                {"시도", ss(watch.시도)},
                {"시군구", districts}};
}

PeriodWatch watch_from_json(const Json& entry) {
    PeriodWatch w;
    if (!entry.is_object()) return w;
    w.시작일 = text_member(entry, "시작일");
    w.종료일 = text_member(entry, "종료일");
    w.시설 = text_member(entry, "시설");
    w.시도 = text_member(entry, "시도");
    w.시군구 = list_member(entry, "시군구");
    return w;
}

QString watch_path() {
    return platform::program_file(QString::fromUtf8(WATCH_PATH));
}

QString seen_path() {
    return platform::program_file(QString::fromUtf8(SEEN_PATH));
}

// Entries that are not objects are skipped, so a position in the result can differ from the
// position in the file; remove_watch counts in this filtered list.
std::vector<PeriodWatch> load_watches() {
    std::vector<PeriodWatch> out;
    const Json top = platform::read_json_object(watch_path());
    const auto it = top.find("watches");
    if (it == top.end() || !it->is_array()) return out;
    for (const Json& entry : *it)
        if (entry.is_object()) out.push_back(watch_from_json(entry));
    return out;
}

void save_watches(const std::vector<PeriodWatch>& watches) {
    Json list = Json::array();
    // Entries past MAX_WATCHES are left out of the file without an error; add_watch refuses
    // earlier, so its caller gets a message instead.
    for (size_t i = 0; i < watches.size() && i < static_cast<size_t>(MAX_WATCHES); ++i)
        list.push_back(to_json(watches[i]));
    platform::write_json_file(watch_path(), Json{{"watches", list}}, platform::JsonStyle::Settings);
}

// Gives an invalid date unless the text has exactly ten characters: "2026-8-13" has nine and is
// refused, "2026-08-13" is read.
QDate watch_date(const QString& text) {
    static const QString form = QStringLiteral("yyyy-MM-dd");
    if (text.size() != 10) return {};
    return QDate::fromString(text, form);
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): one watch's fields
AddWatchResult add_watch(const QString& 시작일, const QString& 종료일, const QString& 시설,
                         const QString& 시도, const QStringList& 시군구) {
    std::vector<PeriodWatch> watches = load_watches();
    if (watches.size() >= static_cast<size_t>(MAX_WATCHES))
        return {false, QStringLiteral("최대 %1개까지만 만들 수 있습니다. 기존 항목을 삭제하고 "
                                      "다시 추가해주세요.")
                           .arg(MAX_WATCHES)};
    const QDate start = watch_date(시작일);
    const QDate end = watch_date(종료일);
    if (!start.isValid() || !end.isValid())
        return {false, QStringLiteral("날짜 형식이 올바르지 않습니다 (예: 2026-08-13).")};
    // Equal dates pass, which makes a watch of one day.
    if (start > end) return {false, QStringLiteral("시작일이 종료일보다 늦을 수 없습니다.")};
    const QString facility = 시설.trimmed();
    if (facility.isEmpty()) return {false, QStringLiteral("시설물 이름을 입력하세요.")};
    // The dates are kept as the texts given, since watch_date has already accepted them; the
    // facility is stored trimmed.
    watches.push_back(PeriodWatch{시작일, 종료일, facility, 시도, 시군구});
    try {
        save_watches(watches);
    } catch (const platform::JsonWriteError&) {
        return {false, QStringLiteral("감시설정 파일(%1)을 저장하지 못했습니다.")
                           .arg(QString::fromUtf8(WATCH_PATH))};
    }
    return {true, QStringLiteral("추가되었습니다.")};
}

// The index counts from 0, while watch_summary_line numbers from 1, so the watch shown as "2." is
// index 1. A bad index returns false and writes nothing; a failed write is not caught here and
// reaches the caller as an exception, unlike in add_watch.
bool remove_watch(int index) {
    std::vector<PeriodWatch> watches = load_watches();
    if (index < 0 || static_cast<size_t>(index) >= watches.size()) return false;
    watches.erase(watches.begin() + index);
    save_watches(watches);
    return true;
}

// An empty province wins over any districts. With three districts the text names the first and
// counts the rest: "외 2곳".
QString watch_region_summary(const PeriodWatch& watch) {
    if (watch.시도.isEmpty()) return QStringLiteral("전국");
    if (watch.시군구.isEmpty()) return watch.시도;
    if (watch.시군구.size() == 1)
        return QStringLiteral("%1 %2").arg(watch.시도, watch.시군구.front());
    // One arg call: a name holding "%2" stays itself.
    return QStringLiteral("%1 %2 외 %3곳")
        .arg(watch.시도, watch.시군구.front(), QString::number(watch.시군구.size() - 1));
}

QString watch_summary_line(const std::vector<PeriodWatch>& watches) {
    if (watches.empty()) return QStringLiteral("설정 안 됨 (전체 신건 알림)");
    QStringList parts;
    for (size_t i = 0; i < watches.size(); ++i) {
        const PeriodWatch& w = watches[i];
        parts << QStringLiteral("%1. %2 (%3) %4~%5")
                     .arg(QString::number(i + 1), w.시설, watch_region_summary(w), w.시작일,
                          w.종료일);
    }
    return parts.join(QStringLiteral("  /  "));
}

// Both end days count. The file is not trusted to hold what add_watch would accept, so entries
// with unreadable dates or a blank facility are passed over. File order is kept and becomes the
// order of the morning searches.
std::vector<PeriodWatch> active_watches(const QDate& day) {
    std::vector<PeriodWatch> out;
    for (const PeriodWatch& w : load_watches()) {
        const QDate start = watch_date(w.시작일);
        const QDate end = watch_date(w.종료일);
        if (!start.isValid() || !end.isValid()) continue;
        if (start <= day && day <= end && !w.시설.trimmed().isEmpty()) out.push_back(w);
    }
    return out;
}

std::vector<PeriodWatch> active_watches() {
    return active_watches(platform::today());
}

// Lenient reading: elements that are not strings are skipped without notice, where
// load_seen_record would report the whole record as damaged.
SeenIds load_seen_ids() {
    SeenIds out;
    for (const Json& v : platform::read_json_array(seen_path()))
        if (v.is_string()) out.insert(qs(v.get<std::string>()));
    return out;
}

SeenRecord load_seen_record() {
    SeenRecord out;
    const QString path = seen_path();
    // No file is an empty record, not a damaged one; the morning run takes that as its first run.
    // A file holding an empty list gives the same result.
    if (!QFileInfo(path).isFile()) return out;
    const Json list = platform::read_json_file(path);
    const bool texts_only =
        list.is_array() &&
        std::all_of(list.begin(), list.end(), [](const Json& v) { return v.is_string(); });
    // One wrong element rejects the whole list, and no ids are returned, so a partly read record
    // cannot make old items look new.
    if (!texts_only) {
        out.damaged = true;
        return out;
    }
    for (const Json& v : list) out.ids.insert(qs(v.get<std::string>()));
    return out;
}

QString move_seen_record_aside() {
    const QString path = seen_path();
    const QString stamp = platform::now().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    const QString base = path + QString::fromUtf8(DAMAGED_SUFFIX) + stamp;
    QString target = base;
    // Looks for a free name, so an earlier damaged copy is kept: a second move within the same
    // second ends in "-2", the next in "-3".
    for (int n = 2; QFileInfo::exists(target); ++n) target = base + QStringLiteral("-%1").arg(n);
    if (!QFile::rename(path, target))
        throw platform::JsonWriteError("cannot move the damaged seen record aside: " +
                                       path.toStdString());
    platform::append_debug_log(QStringLiteral("morning"),
                               QStringLiteral("damaged seen record moved to %1").arg(target));
    return target;
}

// Replaces the whole record, so callers must pass the full set, not just the additions. Sorting
// makes the file depend on the ids alone, not on the set's own order.
void save_seen_ids(const SeenIds& ids) {
    std::vector<std::string> sorted;
    sorted.reserve(ids.size());
    for (const QString& id : ids) sorted.push_back(ss(id));
    std::sort(sorted.begin(), sorted.end());  // byte order of the UTF-8 texts
    Json list = Json::array();
    for (const std::string& id : sorted) list.push_back(id);
    platform::write_json_file(seen_path(), list, platform::JsonStyle::Settings);
}

// The order of preference decides what is stored in the record; changing it would make items
// already recorded under the other number count as new. An empty result means the item cannot be
// tracked.
QString item_key(const search::AuctionItem& item) {
    if (item.사건고유번호 && !item.사건고유번호->isEmpty()) return *item.사건고유번호;
    if (item.사건번호 && !item.사건번호->isEmpty()) return *item.사건번호;
    return {};
}

std::vector<search::AuctionItem> find_new_items(const std::vector<search::AuctionItem>& results,
                                                const SeenIds& seen) {
    std::vector<search::AuctionItem> out;
    for (const auto& item : results) {
        const QString key = item_key(item);
        // Items without a key are dropped, since they could not be recorded and would come back
        // every day. Two results with the same key both pass; the morning run's announce stops the
        // second.
        if (!key.isEmpty() && !seen.contains(key)) out.push_back(item);
    }
    return out;
}

QString auction1_search_url() {
    return platform::service_url("auction1", QString::fromUtf8(AUCTION1_SEARCH_PATH));
}

QString build_kakao_message(const search::AuctionItem& item, const QString& matched_facility) {
    const QString tag =
        matched_facility.isEmpty() ? QString() : QStringLiteral("[%1 가능] ").arg(matched_facility);
    // A missing price and a price of 0 both show as "-".
    const QString price = item.최저매각가 && *item.최저매각가 != 0
                              ? search::format_won(*item.최저매각가) + QStringLiteral("원")
                              : QStringLiteral("-");
    const QString place = item.소재지.isEmpty() ? QStringLiteral("-") : item.소재지;
    const QStringList lines = {
        QStringLiteral("[물건봄] %1%2").arg(tag, or_dash(item.사건번호)),
        QStringLiteral("%1 (%2)").arg(place, or_dash(item.용도)),
        QStringLiteral("최저매각가 %1 / 매각기일 %2").arg(price, or_dash(item.매각기일)),
        QStringLiteral("옥션원 검색: %1").arg(auction1_search_url()),
    };
    return lines.join(QLatin1Char('\n'));
}

QString naver_land_search_url(const QString& 주소) {
    // The address is encoded as UTF-8 with "/" left as it is, and a space becomes %20. The result
    // is pure ASCII, so reading it as Latin-1 loses nothing.
    const QByteArray value =
        QUrl::toPercentEncoding(QStringLiteral("%1 실거래가").arg(주소), QByteArrayLiteral("/"));
    return platform::service_url("naver_search", QStringLiteral("/search.naver?query=")) +
           QString::fromLatin1(value);
}

}  // namespace notify
