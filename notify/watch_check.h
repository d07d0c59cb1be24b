// The watched items' check: the case-number search of every watchlist item's case in
// one browser, compared with the item's last known state (upkeep/item_state.h), one
// KakaoTalk line per change. The morning run calls it after its new-item searches.
//
// - The cases: each record's 사건번호 with its 법원 as the watchlist keeps them, each
//   pair once, ordered by court so that the form's court is set once per court. A
//   record without a case number or a court cannot be searched and is left out (logged).
// - One search for all of them (CaseSearch: the search worker's case list). When it
//   fails, nothing is compared or recorded: the next check compares with the same
//   states, so nothing is missed.
// - Per record, in the watchlist's order: compare_state; a first check is recorded
//   quietly; each line is sent as "[관심물건] {사건번호} {line}" and only after its send
//   succeeded is the state after that line saved. A failed send keeps the state of the
//   lines before it (those are not sent again) and goes on with the next record; the
//   next check sends that line again. A run killed between records therefore resends
//   nothing of the records done and misses nothing of the others; killed during a send,
//   that one line may come twice.
// - The state file is saved after every record; a file that cannot be written stops
//   the check before the next send (logged), so nothing is sent whose state cannot be
//   kept. A damaged state file is logged, read as no states and moved aside at the
//   first save.
//
// The watchlist window's "지금 확인" runs the same search (watch_targets, through its own
// asynchronous client) and the same comparison (compare_watched), but records nothing:
// a state is kept only once its lines went out by message, so what the window shows
// stays for the morning run to send (app/features/watchlist/watchlist_dialog.h).
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "kakao/kakao_link.h"
#include "search/auction_item.h"
#include "search/search_job.h"
#include "upkeep/item_state.h"
#include "upkeep/watchlist.h"

namespace notify {

struct CaseSearchOutcome {
    bool ok = false;
    QString error;
    std::vector<search::AuctionItem> items;  // the items of every case found
};
using CaseSearch = std::function<CaseSearchOutcome(const search::worker::CaseListRequest& request)>;
using WatchSender = std::function<kakao::SendOutcome(const QString& text)>;

struct WatchCheckReport {
    int watched = 0;  // records checked
    int changes = 0;  // lines sent
    int failed_sends = 0;
    bool search_failed = false;
    bool states_unwritable = false;
    bool states_damaged = false;
    QString error;     // the search's failure
    QStringList sent;  // the texts sent, in order

    bool failed() const { return search_failed || failed_sends > 0 || states_unwritable; }
};

// The cases to search for the records, each pair once, ordered by court.
search::worker::CaseListRequest case_list_of(const std::vector<upkeep::WatchKey>& keys,
                                             const QStringList& courts);

// The records a check covers: the watchlist's records (only those of `only` when it is
// not empty) with a case number and a court, in the watchlist's order; the others are
// logged and left out.
struct WatchTargets {
    std::vector<upkeep::WatchKey> keys;
    QStringList courts;  // each key's 법원

    bool empty() const { return keys.empty(); }
    search::worker::CaseListRequest request() const { return case_list_of(keys, courts); }
};
WatchTargets watch_targets(const std::vector<upkeep::WatchKey>& only = {});

// One record's comparison.
struct ItemCheck {
    upkeep::WatchKey key;
    upkeep::Comparison comparison;
};
// Per target, in order: compare_state of its state in `states` (none: a first check)
// with its item among `found` (the items of its case at its court, item_of_record).
std::vector<ItemCheck> compare_watched(const WatchTargets& targets,
                                       const std::vector<search::AuctionItem>& found,
                                       const upkeep::ItemStates& states, const QDate& today,
                                       const QDateTime& read_at);

// Checks the watchlist's records (only those of `only` when it is not empty) as above,
// logging to _debug.log with the tag "watch".
WatchCheckReport check_watched_items(const CaseSearch& search, const WatchSender& send,
                                     const QDate& today,
                                     const std::vector<upkeep::WatchKey>& only = {});

// The real search: the search worker's case list through its client's blocking form
// (search/search_client.h: case_list_blocking). Needs a QCoreApplication.
CaseSearchOutcome cases_through_worker(const search::worker::CaseListRequest& request);

}  // namespace notify
