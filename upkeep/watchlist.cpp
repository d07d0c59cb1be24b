/*
 * Keeps saved items as a JSON list on disk, with no copy held between calls. Adding and deleting
 * each load the list, compare records by key_of and hand the changed list to save_watchlist, which
 * rewrites the file. Keys are built from record_text, so rows and stored records are compared by
 * the same texts. record_of and row_of convert between the typed rows and the stored form.
 */
#include "upkeep/watchlist.h"

#include <QFile>
#include <algorithm>

#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/paths.h"
#include "upkeep/watchlist_p.h"

namespace upkeep {

namespace {

// The file exists but does not read as a JSON list.
bool file_is_damaged(const QString& path) {
    // The existence test comes first because an absent file is not damaged; counting it as such
    // would make the first save try to rename a file that is not there.
    return QFile::exists(path) && !platform::read_json_file(path).is_array();
}

// Moves a damaged file aside under a name that says so and when; a name already taken
// (two damaged files within one second) gets a counter.
QString move_damaged_aside(const QString& path) {
    const QString stamp = platform::now().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString target = path + QString::fromUtf8(DAMAGED_SUFFIX) + stamp;
    // The counter starts at 2, so a second file in the same second ends in "-2".
    for (int n = 2; QFile::exists(target); ++n)
        target = path + QString::fromUtf8(DAMAGED_SUFFIX) + stamp + QStringLiteral("-%1").arg(n);
    // Throwing here stops save_watchlist before its write, so the damaged file is not overwritten.
    if (!QFile::rename(path, target)) {
        throw platform::JsonWriteError("cannot move the damaged watchlist aside: " +
                                       path.toStdString());
    }
    platform::append_debug_log(QStringLiteral("watchlist"),
                               QStringLiteral("damaged file moved to %1").arg(target));
    return target;
}

}  // namespace

QString watchlist_path() {
    return platform::program_file(QString::fromUtf8(WATCHLIST_PATH));
}

LoadedWatchlist load_watchlist() {
    LoadedWatchlist out;
    const QString path = watchlist_path();
    // Absent and damaged both give empty items; only the flag tells them apart.
    if (!QFile::exists(path)) return out;
    Json content = platform::read_json_file(path);
    if (content.is_array()) {
        out.items = std::move(content);
    } else {
        out.damaged = true;
    }
    return out;
}

QString save_watchlist(const Json& items) {
    const QString path = watchlist_path();
    QString moved;
    // The move has to precede the write, which would otherwise replace the damaged content.
    if (file_is_damaged(path)) moved = move_damaged_aside(path);
    platform::write_json_file(path, items.is_array() ? items : Json::array(),
                              platform::JsonStyle::Settings);
    return moved;
}

QString record_text(const Json& record, const char* key) {
    if (!record.is_object()) return QStringLiteral("-");
    const auto it = record.find(key);
    if (it == record.end() || it->is_null()) return QStringLiteral("-");
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(platform::dump_json(*it, platform::JsonStyle::Job));
}

// A missing 소재지 reads as "-", so two records of one case that both lack it share a key and the
// second is refused.
WatchKey key_of(const Json& record) {
    return {record_text(record, "사건번호"), record_text(record, "소재지")};
}

AddResult add_to_watchlist(const Json& record) {
    LoadedWatchlist list = load_watchlist();
    const WatchKey key = key_of(record);
    // A match returns before any save, leaving the file untouched. A damaged file loads as empty,
    // so nothing matches and the save below moves it aside.
    for (const Json& existing : list.items) {
        if (key_of(existing) == key) return {AddOutcome::AlreadySaved, {}};
    }
    list.items.push_back(record);
    return {AddOutcome::Added, save_watchlist(list.items)};
}

int delete_from_watchlist(const std::vector<WatchKey>& keys) {
    const LoadedWatchlist list = load_watchlist();
    if (list.damaged) return 0;
    Json kept = Json::array();
    int dropped = 0;
    for (const Json& record : list.items) {
        // Each record is tested once, so a key given twice does not raise the count, while several
        // records sharing one key are all dropped and counted.
        if (std::find(keys.begin(), keys.end(), key_of(record)) != keys.end()) {
            ++dropped;
        } else {
            kept.push_back(record);
        }
    }
    if (dropped > 0) save_watchlist(kept);
    return dropped;
}

Json record_of(const ResultRow& row) {
    Json record = search::row_map(stored_texts(settled(row)));
    if (row.item.비고) record[REMARKS_KEY] = row.item.비고->toStdString();
    return record;
}

ResultRow row_of(const Json& record) {
    QStringList texts;
    // The texts are passed on by position, in the order of WATCHLIST_COLS. A missing key still
    // adds "-", which keeps the later texts in their places.
    for (const char* key : search::WATCHLIST_COLS) texts << record_text(record, key);
    ResultRow row = row_from_stored_texts(texts);
    if (record.is_object()) {
        const auto remarks = record.find(REMARKS_KEY);
        if (remarks != record.end() && remarks->is_string() && !remarks->get<std::string>().empty())
            row.item.비고 = QString::fromStdString(remarks->get<std::string>());
    }
    return row;
}

// Going through record_of applies settled first, so the row's key is built from the same texts
// that would be saved.
WatchKey key_of(const ResultRow& row) {
    return key_of(record_of(row));
}

}  // namespace upkeep
