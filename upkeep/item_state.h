// The watched items' last known state on the court site, and what changed since.
//
// For each watchlist record (keyed as the watchlist keys it: 사건번호 with 소재지) the
// program keeps what the court site last said of the item: its sale date, minimum
// price, appraisal, 유찰 count, the site's status ("" while the sale goes on), when it
// was read, whether the site stopped listing it, which reminder of the sale date was
// given, and the last change with its day. The morning run and the watchlist window
// compare what the case-number search finds with it (compare_state, pure) and tell the
// bidder each change in one line.
//
// File: 관심물건_상태.json beside the watchlist in the program folder, UTF-8, two-space
// indent, a JSON object {"items": [state…]}, one map per item with the Korean keys of
// ItemState plus 사건번호 and 소재지. Saving replaces the whole file atomically
// (platform::write_json_file). A file that exists but does not read as such an object
// is damaged: it reads as no states (every item's next check is then a first check)
// and is never overwritten in place; the next save moves it aside as
// `관심물건_상태.json.damaged-{YYYYMMDD_HHMMSS}` and logs where it went, as the
// watchlist does. Entries that are not maps, or lack the key texts, are left out.
//
// The rules of compare_state, from the old state (none: the first check) and the item
// as found (none: the site did not list the case's item):
// - First check: the state is recorded quietly, with the reminder that is due today
//   marked as given, so a newly watched item sends nothing.
// - Not listed: "사이트에서 더 이상 조회되지 않습니다", once; the rest of the state stays.
// - A status the site gives that differs from the old one: "{상태}됨" for 취하, 정지,
//   매각, 기각, 종결 ("취하됨"), "상태 변경: {old} → {new}" otherwise ("진행" stands for
//   no status). A status that ends the sale also ends the comparison of that check.
// - More 유찰 than before, or the same count with a lower minimum: "유찰 → 최저가
//   {korean amount} ({rate}%)", the rate the minimum over the appraisal, rounded
//   (no rate without an appraisal). The new sale date that comes with it is part of it.
// - Otherwise a different sale date: "매각기일 변경: {old} → {new}"; a different minimum:
//   "최저가 변경: {old} → {new}" (korean amounts).
// - Reminders while the sale goes on: "매각기일 D-3: {date}" when 2 or 3 days are left
//   ("D-2" when 2), "매각기일 D-1: {date}" when 1 day is left, "매각기일 오늘: {date}" on
//   the day, each once per sale date (a D-1 reminder also covers the D-3 one; a new sale
//   date starts afresh).
// Each line goes out as "[관심물건] {사건번호} {line}" (message_text).
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <map>
#include <optional>
#include <vector>

#include "platform/json_file.h"
#include "search/auction_item.h"
#include "upkeep/watchlist.h"

namespace upkeep {

inline constexpr const char* ITEM_STATE_PATH = "관심물건_상태.json";
inline constexpr const char* WATCH_MESSAGE_PREFIX = "[관심물건]";

struct ItemState {
    QString 매각기일;  // YYYY-MM-DD, "" when the site gave none
    std::optional<long long> 최저매각가;
    std::optional<long long> 감정가;
    long long 유찰횟수 = 0;
    QString 상태;           // the site's status; "" while the sale goes on
    QDateTime 확인시각;     // when the site was read
    bool 조회안됨 = false;  // the site no longer lists the item (said once)
    int 알림 = 0;           // reminder given for 매각기일: 3 (D-3), 1 (D-1 or the day), 0 none
    QString 최근변경;       // the last change's line, without the prefix and case number
    QDate 최근변경일;

    bool operator==(const ItemState&) const = default;
};

using ItemStates = std::map<WatchKey, ItemState>;

QString item_state_path();

Json to_json(const ItemState& state);
// Members that are missing or of another type read as empty.
ItemState item_state_from_json(const Json& entry);

struct LoadedItemStates {
    ItemStates states;
    bool damaged = false;
};
LoadedItemStates load_item_states();
// Writes every state (see above); a damaged file is moved aside first, its new name
// returned ("" when nothing was moved). Throws platform::JsonWriteError.
QString save_item_states(const ItemStates& states);

// The state of an item as the site shows it, read at `read_at`.
ItemState observed_state(const search::AuctionItem& item, const QDateTime& read_at);

enum class ChangeKind { Status, Failed, SaleDate, MinPrice, Gone, Reminder };

struct Change {
    ChangeKind kind;
    QString line;     // e.g. "매각기일 변경: 2027-01-05 → 2027-02-09"
    ItemState after;  // the state to keep once this line (and those before it) went out
};

struct Comparison {
    std::vector<Change> changes;  // in the order they go out
    ItemState next;               // the state to keep once every line went out
};

// The comparison of one check (see the rules above); `today` decides the reminders.
Comparison compare_state(const std::optional<ItemState>& old,
                         const std::optional<search::AuctionItem>& found, const QDate& today,
                         const QDateTime& read_at);

// "[관심물건] {case_no} {line}".
QString message_text(const QString& case_no, const QString& line);

// The D-day of a sale date for the watchlist window: "D-3", "오늘", "지남" (after the
// day), "" when the date is not a date.
QString d_day_text(const QString& sale_date, const QDate& today);

// What the watchlist window shows of a record beside its saved texts, from the record's
// own 매각기일, its state as last recorded (none: never checked) and the comparison of
// a check made in the window and not recorded (none: no such check):
// - The item as last known: the window check's state when there is one (and no state
//   was recorded after it, as a morning run does meanwhile), else the recorded one. Its 매각기일
//   (else the record's) is the D-day's date; an item whose sale ended or stopped (the known state
//   has a status) has no D-day.
// - The change: the window check's lines other than the reminders, joined by " / ",
//   as "{day} {lines} (미발송)" (they go out with the next morning run); else the known
//   state's 최근변경 as "{최근변경일} {최근변경}"; else nothing. Its tooltip is the full
//   line and "확인시각: {yyyy-MM-dd HH:mm}" of the known state (nothing without a line).
struct WatchCells {
    QDate sale_day;  // what the D-day sorts by (invalid without a D-day)
    QString d_day;
    QString change;
    QString change_tip;

    bool operator==(const WatchCells&) const = default;
};
WatchCells watch_cells(const QString& record_sale_date, const std::optional<ItemState>& recorded,
                       const std::optional<Comparison>& checked, const QDate& today);

// The item of a case's search results that a watchlist record stands for: the one with
// the record's 소재지 as the results table shows it, else the only item of the case.
std::optional<search::AuctionItem> item_of_record(const std::vector<search::AuctionItem>& items,
                                                  const WatchKey& key);

}  // namespace upkeep
