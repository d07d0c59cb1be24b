// 신규물건_알림: the period watches, the record of items already seen, the choice of
// new items and the text of their messages. The morning run (morning_run.h) and the
// watch window use these; nothing here talks to a site.
//
// Files, both in the program folder, UTF-8, two-space indent, non-ASCII as is, every
// write atomic (platform::write_json_file):
// - 감시설정.json (WATCH_PATH): {"watches": [watch…]} in the order the watches were
//   added, at most MAX_WATCHES; a save writes only the first five. A watch is the map
//   시작일, 종료일 (ISO dates, kept as given), 시설 (trimmed), 시도 ("" = the whole
//   country), 시군구 (a list; empty = the whole province).
// - 신규물건_기록.json (SEEN_PATH): the item keys already seen, a sorted JSON list. It
//   only grows; nothing in the program removes a key.
// Absent or damaged files read as empty (no watches, nothing seen), without a message;
// the morning run alone asks whether the seen record is damaged (load_seen_record) and
// keeps a damaged one aside before it writes a new one.
// Every function reads its file afresh; nothing is locked.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <set>
#include <vector>

#include "platform/clock.h"
#include "platform/json_file.h"
#include "search/auction_item.h"

namespace notify {

using platform::Json;

inline constexpr const char* WATCH_PATH = "감시설정.json";
inline constexpr const char* SEEN_PATH = "신규물건_기록.json";
inline constexpr int MAX_WATCHES = 5;
// The Auction1 case search page; the host is the service "auction1".
inline constexpr const char* AUCTION1_SEARCH_PATH = "/auction/ca_title.php";

// One period watch, as the file holds it. Members that are missing or of another type
// in the file read as empty.
struct PeriodWatch {
    QString 시작일;
    QString 종료일;
    QString 시설;
    QString 시도;
    QStringList 시군구;

    bool operator==(const PeriodWatch&) const = default;
};

Json to_json(const PeriodWatch& watch);
PeriodWatch watch_from_json(const Json& entry);

QString watch_path();
QString seen_path();

// The watches in file order. An absent or unreadable file, a top level that is not a
// map, or a map without a "watches" list gives an empty list; entries that are not
// maps are left out.
std::vector<PeriodWatch> load_watches();
// Writes {"watches": the first five}. Throws platform::JsonWriteError.
void save_watches(const std::vector<PeriodWatch>& watches);

// The outcome of add_watch: the success flag and the message for the user.
struct AddWatchResult {
    bool ok = false;
    QString message;
};

// Validates and appends one watch. The checks run in this order, the first that fails
// gives the result: five watches stored already; a date that is not an ISO date; the
// start after the end; a facility that is empty after trimming. Then the watch (dates
// unchanged, facility trimmed) is appended and saved: (true, "추가되었습니다."). A save
// that fails gives false with a message naming the file; nothing is added then.
AddWatchResult add_watch(const QString& 시작일, const QString& 종료일, const QString& 시설,
                         const QString& 시도 = {}, const QStringList& 시군구 = {});

// Removes the watch at index (from 0) and saves; an index outside the list changes
// nothing and returns false. Throws platform::JsonWriteError when the save fails.
bool remove_watch(int index);

// "전국"; the province alone; "{시도} {district}"; "{시도} {first} 외 {n-1}곳".
QString watch_region_summary(const PeriodWatch& watch);

// The summary line of the main window: "설정 안 됨 (전체 신건 알림)" without watches,
// else "{i}. {시설} ({region}) {시작일}~{종료일}" per watch from 1, joined by "  /  ".
QString watch_summary_line(const std::vector<PeriodWatch>& watches);

// The date of a watch's date text: a valid date only for the form YYYY-MM-DD.
QDate watch_date(const QString& text);

// The watches whose period holds `day` (both ends inclusive) and whose facility is not
// empty, whole and in file order; entries with a missing or unreadable date are skipped.
std::vector<PeriodWatch> active_watches(const QDate& day);
std::vector<PeriodWatch> active_watches();  // today (platform::today())

using SeenIds = std::set<QString>;

// The keys already seen; an absent or unreadable file gives an empty set. Entries of
// the list that are not texts are left out.
SeenIds load_seen_ids();
// Writes the set as a sorted list. Throws platform::JsonWriteError.
void save_seen_ids(const SeenIds& ids);

// The seen record with its state: a file that exists but is not a JSON list of texts
// (truncated, not JSON, another type, an entry that is not a text) is damaged; its ids
// are then empty. Only a file can be damaged: anything else in its place reads as
// absent and makes the next save fail.
struct SeenRecord {
    SeenIds ids;
    bool damaged = false;
};
SeenRecord load_seen_record();

// Moves a damaged seen record aside as `신규물건_기록.json.damaged-{YYYYMMDD_HHMMSS}` in
// the same folder (a counter is added when that name is taken), so that the keys it
// still holds stay recoverable by hand; returns the new path. Throws
// platform::JsonWriteError when it cannot be moved.
inline constexpr const char* DAMAGED_SUFFIX = ".damaged-";
QString move_seen_record_aside();

// The item's 사건고유번호, or its 사건번호 when that is absent or empty; "" when neither.
QString item_key(const search::AuctionItem& item);

// The items of `results`, in their order, whose key is not empty and not in `seen`.
// The set is not changed.
std::vector<search::AuctionItem> find_new_items(const std::vector<search::AuctionItem>& results,
                                                const SeenIds& seen);

// The address of the Auction1 case search page.
QString auction1_search_url();

// The four lines of the message of an item:
//   "[물건봄] {tag}{사건번호}" (tag "[{facility} 가능] " when a facility is given),
//   "{소재지} ({용도})", "최저매각가 {price} / 매각기일 {매각기일}",
//   "옥션원 검색: {auction1_search_url()}".
// Absent fields show "-"; a minimum price of 0 or none shows "-", else "123,000원".
QString build_kakao_message(const search::AuctionItem& item, const QString& matched_facility = {});

// The Naver web search for the address's real-transaction prices: path "/search.naver",
// query key `query` = "{주소} 실거래가" percent-encoded as UTF-8 (a space is %20, the
// slash stays); the host is the service "naver_search".
QString naver_land_search_url(const QString& 주소);

}  // namespace notify
