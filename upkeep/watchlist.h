// The watchlist file: 관심물건.json in the program folder, the user's saved auction
// items, kept between runs.
//
// The file is a JSON list (UTF-8, two-space indent, non-ASCII as is) of watchlist
// records in the order they were saved, oldest first. A record is the map form of a
// result row (search::row_map): the column keys with the texts the row showed, stored
// exactly as shown, but never a check in progress ("확인 중..."). record_of and row_of turn a row
// of the results table (upkeep::ResultRow) into its record and back, so that the file keeps this
// form while the program works on typed rows.
//
// Contract:
// - Identity of a record: 사건번호 together with 소재지, the same pair that tells two
//   items of one case apart in the search results. Two items of one case are two
//   records; adding refuses only a record whose pair is present, deleting removes only
//   the records of the given pairs. Files written when the key was 사건번호 alone hold
//   one record per case and read unchanged.
// - Loading: an absent file is an empty list. A file that exists but does not read as
//   a JSON list (truncated, not JSON, another type) is damaged: it reads as an empty
//   list marked damaged and is never overwritten in place. The next save first moves
//   it aside as `관심물건.json.damaged-{YYYYMMDD_HHMMSS}` in the same folder, then writes
//   the new list, so the saved items stay recoverable by hand.
// - Saving replaces the whole file atomically (platform::write_json_file); a failure
//   leaves the old file as it was and reaches the caller as platform::JsonWriteError.
// - The file is read afresh by every operation, so several windows working on it
//   never write back a stale list.
// Everything runs on the window thread; there is no lock.
#pragma once

#include <QString>
#include <utility>
#include <vector>

#include "platform/json_file.h"
#include "upkeep/result_row.h"

namespace upkeep {

using platform::Json;

inline constexpr const char* WATCHLIST_PATH = "관심물건.json";
inline constexpr const char* DAMAGED_SUFFIX = ".damaged-";

// The file's path: WATCHLIST_PATH in the program folder.
QString watchlist_path();

struct LoadedWatchlist {
    Json items = Json::array();  // the records in file order (empty when damaged)
    bool damaged = false;        // the file exists but is not a JSON list
};

// Reads the file (see the contract above).
LoadedWatchlist load_watchlist();

// The member of a record that keeps the court's remarks of the item (its risk tags come
// from them); records saved before it existed have none and read as items without remarks.
inline constexpr const char* REMARKS_KEY = "비고";

// The record of a row: search::row_map of the stored texts of the row as it is kept
// (upkeep::settled: a check in progress leaves its last answer, or "-"), then REMARKS_KEY
// with the item's remarks when it has some.
Json record_of(const ResultRow& row);
// The row of a record: the texts of the fifteen keys (a string as is, another value as
// its JSON text, "-" when missing or null), read by row_from_stored_texts, and the remarks
// of REMARKS_KEY when it holds a text that is not empty; record_of(row_of(r)) == r for a
// record of the fifteen keys with text values (and REMARKS_KEY with a text, if any).
ResultRow row_of(const Json& record);

// The identity of a record: (사건번호, 소재지), each as the record shows it ("-" for a
// missing or null value); that of a row is that of its record.
using WatchKey = std::pair<QString, QString>;
WatchKey key_of(const ResultRow& row);

enum class AddOutcome { Added, AlreadySaved };
struct AddResult {
    AddOutcome outcome = AddOutcome::Added;
    QString damaged_moved_to;  // where a damaged file was moved by this save, if it was
};

// Loads the list; refuses a record whose key is present; otherwise appends it at the
// end and saves the whole list (see the contract above). Throws platform::JsonWriteError
// when the file cannot be written or a damaged file cannot be moved aside.
AddResult add_to_watchlist(const Json& record);

// Reads the file afresh, drops every record whose key is among `keys` and saves the
// rest in their order, in one write. Returns how many records were dropped; writes
// nothing when none was (or the file is damaged). Throws platform::JsonWriteError.
int delete_from_watchlist(const std::vector<WatchKey>& keys);

}  // namespace upkeep
