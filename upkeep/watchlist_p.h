// The watchlist file, inside the module: the whole-list save and the reading of a
// record's texts. The module's sources and its tests include this; the rest of the
// program uses upkeep/watchlist.h.
#pragma once

#include "upkeep/watchlist.h"

namespace upkeep {

// Writes the whole list, replacing the file. A damaged file is moved aside first; the
// name it was moved to is returned (empty when nothing was moved). Throws
// platform::JsonWriteError when the file cannot be written or the damaged file cannot
// be moved aside.
QString save_watchlist(const Json& items);

// The text a record shows for a key: a string as is, another value as its JSON text,
// "-" when the key is missing or null (or the record is not an object).
QString record_text(const Json& record, const char* key);

// The identity of a record: (사건번호, 소재지), each as record_text gives it.
WatchKey key_of(const Json& record);

}  // namespace upkeep
