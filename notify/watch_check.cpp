/*
 * Checks the watchlist's items against one fresh case search and sends a message for each change
 * found. check_watched_items drives the flow: watch_targets picks the records, the search passed
 * in fetches their cases, compare_watched sets every record beside its old state, and the loop
 * sends lines and saves. The states map is changed in memory and written at once, so the file
 * follows what was sent line by line. Exceptions from the search and the sender are turned into
 * failed outcomes, so the loop handles one kind of failure.
 */
#include "notify/watch_check.h"

#include <algorithm>
#include <exception>
#include <map>
#include <set>

#include "platform/clock.h"
#include "platform/debug_log.h"
#include "search/search_client.h"
#include "upkeep/item_state.h"
#include "upkeep/watchlist_p.h"

namespace notify {
namespace {

void log(const QString& message) {
    platform::append_debug_log(QStringLiteral("watch"), message);
}

// A sender that throws counts as a send that failed, so the record's remaining lines wait for the
// next check.
kakao::SendOutcome run_send(const WatchSender& send, const QString& text) {
    try {
        return send(text);
    } catch (const std::exception& e) {
        return {false, QString::fromUtf8(e.what())};
    }
}

CaseSearchOutcome run_search(const CaseSearch& search,
                             const search::worker::CaseListRequest& request) {
    try {
        return search(request);
    } catch (const std::exception& e) {
        return {false, QString::fromUtf8(e.what()), {}};
    }
}

}  // namespace

// `courts` runs parallel to `keys`; a missing entry reads as an empty court. Two items of one case
// at one court give a single pair, because the item part of the key is not used here.
search::worker::CaseListRequest case_list_of(const std::vector<upkeep::WatchKey>& keys,
                                             const QStringList& courts) {
    std::set<std::pair<QString, QString>> seen;
    std::vector<std::pair<QString, QString>> pairs;  // (court, case number)
    for (size_t i = 0; i < keys.size(); ++i) {
        const QString court = courts.value(static_cast<qsizetype>(i));
        if (seen.insert({court, keys[i].first}).second) pairs.emplace_back(court, keys[i].first);
    }
    // The stable sort keeps the watchlist's order among the cases of one court.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    search::worker::CaseListRequest request;
    for (const auto& [court, case_no] : pairs) request.cases.push_back({case_no, court});
    return request;
}

WatchTargets watch_targets(const std::vector<upkeep::WatchKey>& only) {
    WatchTargets targets;
    const upkeep::LoadedWatchlist list = upkeep::load_watchlist();
    for (const platform::Json& record : list.items) {
        const upkeep::WatchKey key = upkeep::key_of(record);
        if (!only.empty() && std::find(only.begin(), only.end(), key) == only.end()) continue;
        const QString court = upkeep::record_text(record, "법원");
        // A "-" stands for an absent field here, so such a record has nothing to search by.
        if (key.first == QStringLiteral("-") || court == QStringLiteral("-")) {
            log(QStringLiteral("watched item without a case number or court left out: %1 %2")
                    .arg(key.first, key.second));
            continue;
        }
        // Both lists grow together: index i must mean the same record in each.
        targets.keys.push_back(key);
        targets.courts << court;
    }
    return targets;
}

std::vector<ItemCheck> compare_watched(const WatchTargets& targets,
                                       const std::vector<search::AuctionItem>& found,
                                       const upkeep::ItemStates& states, const QDate& today,
                                       const QDateTime& read_at) {
    std::vector<ItemCheck> out;
    out.reserve(targets.keys.size());
    for (size_t i = 0; i < targets.keys.size(); ++i) {
        const upkeep::WatchKey& key = targets.keys[i];
        const QString court = targets.courts.value(static_cast<qsizetype>(i));
        // Case number and court must both match, since `found` mixes the items of all searched
        // cases.
        std::vector<search::AuctionItem> of_case;
        for (const search::AuctionItem& item : found)
            if (item.사건번호.value_or(QString()) == key.first &&
                item.법원.value_or(QString()) == court)
                of_case.push_back(item);
        const auto old_it = states.find(key);
        const std::optional<upkeep::ItemState> old =
            old_it == states.end() ? std::nullopt : std::optional(old_it->second);
        out.push_back({key, upkeep::compare_state(old, upkeep::item_of_record(of_case, key), today,
                                                  read_at)});
    }
    return out;
}

WatchCheckReport check_watched_items(const CaseSearch& search, const WatchSender& send,
                                     const QDate& today,
                                     const std::vector<upkeep::WatchKey>& only) {
    WatchCheckReport report;
    const WatchTargets targets = watch_targets(only);
    // Without targets no search is started, so no browser is opened for nothing.
    if (targets.empty()) return report;

    const CaseSearchOutcome found = run_search(search, targets.request());
    if (!found.ok) {
        report.search_failed = true;
        report.error = found.error;
        log(QStringLiteral("case search of %1 watched items failed: %2")
                .arg(targets.keys.size())
                .arg(found.error));
        return report;
    }
    // Taken once after the search, so that every state of this check carries the same reading
    // time.
    const QDateTime read_at = platform::now();

    upkeep::LoadedItemStates loaded = upkeep::load_item_states();
    report.states_damaged = loaded.damaged;
    if (loaded.damaged) log(QStringLiteral("item states damaged: every item is checked afresh"));
    upkeep::ItemStates states = std::move(loaded.states);
    // Writes the whole map; on false the caller must return at once, before another message goes
    // out.
    const auto save = [&]() {
        try {
            upkeep::save_item_states(states);
            return true;
        } catch (const platform::JsonWriteError& e) {
            report.states_unwritable = true;
            log(QStringLiteral("item states not written, check stopped: %1")
                    .arg(QString::fromUtf8(e.what())));
            return false;
        }
    };

    // Each record's key is its own (the watchlist keeps a key once), so comparing them
    // all first reads the same old states as comparing each just before its sends.
    for (const ItemCheck& check : compare_watched(targets, found.items, states, today, read_at)) {
        const upkeep::WatchKey& key = check.key;
        const upkeep::Comparison& cmp = check.comparison;
        ++report.watched;
        // The new state is stored even without changes; this is also how a first check gets its
        // record.
        if (cmp.changes.empty()) {
            states[key] = cmp.next;
            if (!save()) return report;
            continue;
        }
        // Each change carries the state that holds after it. With three changes and a failing
        // second send, the first one's state stays saved, and the next check starts again at the
        // second.
        for (const upkeep::Change& change : cmp.changes) {
            const QString text = upkeep::message_text(key.first, change.line);
            const kakao::SendOutcome sent = run_send(send, text);
            if (!sent.ok) {
                ++report.failed_sends;
                log(QStringLiteral("send failed for %1: %2").arg(text, sent.message));
                break;
            }
            // Counted before the save, because the message is out whether or not its state can be
            // written.
            ++report.changes;
            report.sent << text;
            log(QStringLiteral("sent %1").arg(text));
            states[key] = change.after;
            if (!save()) return report;
        }
    }
    return report;
}

// Turns the worker's result into the outcome form, so that the check does not depend on the search
// client.
CaseSearchOutcome cases_through_worker(const search::worker::CaseListRequest& request) {
    const platform::Result<search::AuctionItems> found = search::case_list_blocking(request);
    if (!found) return {false, found.message(), {}};
    return {true, {}, *found};
}

}  // namespace notify
