// The morning run: `nurigom-auction --morning`, started by cron or the Windows task
// scheduler once a day. It searches the court site, picks the items not seen before
// (new_items.h) and sends one message per new item to the user's KakaoTalk. Then it
// checks the watchlist's items (watch_check.h: one case-number search of every watched
// case in one browser, one message per change, the D-3 and D-1 reminders); that check
// runs also when the conditions cannot be read, and its failures make the run's too.
//
// What it searches:
// - for each watch in force today (active_watches), the watch's province and districts
//   ("" = the whole country), with the categories and prices of the saved conditions
//   (검색조건.json, the window's last search) and sale dates from today to today + 13
//   (the court site accepts two weeks). The watch's new items are checked for its
//   facility; only those judged "가능" are announced, with "[{시설} 가능]" in the text;
//   those judged otherwise are recorded as handled without a message.
// - without a watch in force, once with the saved conditions as they stand (region,
//   categories, prices), and every new item is announced without a tag.
// Without a facility check (the composition passes none) the items of a watch are
// announced without the tag: the run never claims a verdict it did not get.
//
// What it reads first: the saved conditions. A 검색조건.json that is there but cannot
// be read as the window writes it (not a JSON object, a member of another type, no
// province) stops the run before any search, with a log line and MORNING_FAILED:
// reading it leniently would widen the search, up to the whole country. A file never
// saved reads as the window's defaults.
//
// The seen record (신규물건_기록.json) and what the run guarantees:
// - at most once: an item's key is saved in the record before its message is sent,
//   and taken out again when the send fails, so a failed send is tried again the next
//   morning. A run killed while a send is under way leaves the key recorded: that item
//   is never announced twice, and possibly not at all. A record that cannot be written
//   stops the run before the message whose key it could not take: nothing is sent that
//   a later run would send again. When taking a key out again fails, the item stays
//   recorded without its message, and the log says so;
// - a facility check's "not permitted" is recorded when the run ends;
// - the first run, with no record, announces nothing and records every item it found,
//   so that a new user is not flooded with the whole current list;
// - a damaged record (new_items.h: load_seen_record) is moved aside, never written
//   over; the run then records every item it found, as a first run does, and sends one
//   message saying so, with the number of items now listed;
// - one run sends at most MAX_ITEM_MESSAGES item messages; the further new items are
//   recorded and announced by one summary line, "외 N건: 프로그램에서 확인하세요"
//   (taken out of the record again when that line cannot be sent).
//
// Failures (unreadable conditions, a search that failed or stopped before its end, a
// facility check that failed, a send that failed or threw, a record that cannot be
// written or moved aside) are logged to _debug.log with the tag "morning", leave the
// keys concerned out of the record, and make the run end with MORNING_FAILED. A second
// run while one is running ends at once with MORNING_ALREADY_RUNNING: the lock file
// 신규물건_알림.lock in the program folder holds the running process's id. A lock that
// names no living morning run of this program (a crash, a kill, a power cut that left
// it empty, a process id reused by another program) or cannot be read is stale and is
// taken over.
//
// The run owns its workers: a SIGTERM or SIGINT (a console close on Windows) ends the
// process tree of every running worker before the run ends, and the workers die with
// the run in any case (jobs/worker_job.h).
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>
#include <vector>

#include "jobs/job_limits.h"
#include "kakao/kakao_link.h"
#include "notify/watch_check.h"
#include "search/auction_item.h"
#include "search/search_job.h"

namespace notify {

inline constexpr int MORNING_OK = 0;
inline constexpr int MORNING_FAILED = 1;
inline constexpr int MORNING_ALREADY_RUNNING = 2;

inline constexpr const char* MORNING_LOCK_PATH = "신규물건_알림.lock";
inline constexpr int SALE_PERIOD_DAYS = 13;  // today .. today + 13
inline constexpr const char* LOG_TAG = "morning";
inline constexpr int MAX_ITEM_MESSAGES = 20;  // item messages of one run

// What sending one message gives: ok, or false with the message for the user. A
// transport failure may also come as a std::runtime_error, which counts as false.
using SendOutcome = kakao::SendOutcome;
using Sender = std::function<SendOutcome(const QString& text)>;

// One condition search's outcome.
struct SearchOutcome {
    bool ok = false;
    QString error;                           // when !ok, or the note of an incomplete search
    std::vector<search::AuctionItem> items;  // what was found (also of an incomplete search)
    bool complete = true;    // false: items counted were not read (error says which and why)
    long long not_read = 0;  // items the site counted that were not read
};
using Search = std::function<SearchOutcome(const search::worker::ConditionRequest& request)>;

// The facility check of the land-use site for a batch of items: ok with one verdict per
// item, in order ("가능" when the facility is permitted), or false with the reason.
struct FacilityCheckOutcome {
    bool ok = false;
    QString error;
    QStringList verdicts;
};
using FacilityCheck = std::function<FacilityCheckOutcome(
    const std::vector<search::AuctionItem>& items, const QString& facility)>;

inline constexpr const char* PERMITTED = "가능";

struct MorningParts {
    Search search;                 // required
    Sender send;                   // required
    FacilityCheck facility_check;  // optional
    CaseSearch case_search;        // optional: without it the watchlist is not checked
};

// What one run did, for the log and the tests.
struct MorningReport {
    bool first_run = false;
    int searches = 0;
    int failed_searches = 0;
    int found = 0;      // items found by all searches (duplicates counted once)
    int announced = 0;  // messages sent
    int failed_sends = 0;
    int declined = 0;  // new items the facility check did not judge "가능"
    int failed_checks = 0;
    int recorded = 0;        // keys added to the seen record
    int held_back = 0;       // new items beyond MAX_ITEM_MESSAGES, in the summary line
    long long not_read = 0;  // items the searches counted but could not read
    QStringList sent;        // the texts sent, in order (item messages and the run's notices)
    bool record_unwritable = false;
    bool record_damaged = false;
    QString record_moved_to;     // where the damaged record went
    QString conditions_problem;  // why 검색조건.json was not searched ("" when it was)
    WatchCheckReport watch;      // the watched items' check (watch_check.h)

    bool failed() const {
        return failed_searches > 0 || failed_sends > 0 || failed_checks > 0 || record_unwritable ||
               !conditions_problem.isEmpty() || watch.failed();
    }
};

// The searches of a day (see above), in order: one per watch in force, or one with the
// saved conditions; none when the saved conditions cannot be read.
std::vector<search::worker::ConditionRequest> morning_requests(const QDate& today);

// One run without the lock (see above).
MorningReport run_morning(const MorningParts& parts, const QDate& today);

// The role: takes the lock, ends the workers' trees on SIGTERM/SIGINT, runs, logs a
// summary; returns MORNING_OK, MORNING_FAILED or MORNING_ALREADY_RUNNING.
int morning_main(const MorningParts& parts, const QDate& today);

// The real search: the search worker (`--worker 경매검색_워커`) through its client's
// blocking form (search/search_client.h: search_blocking); time_limit_s is the whole
// search's limit. Needs a QCoreApplication.
SearchOutcome search_through_worker(const search::worker::ConditionRequest& request,
                                    double time_limit_s);
inline constexpr double MORNING_SEARCH_LIMIT_S = jobs::limits::SEARCH_MORNING.time_limit_s;

// The land-use check of the items' addresses through the facility worker (a worker job,
// so its browser lives and dies in the worker's process tree), waited for through its
// client's blocking form (landuse/facility_client.h: check_blocking). A road-name address (as
// apartments are written) is asked by the lot address Kakao's address search gives for it, in the
// worker. An address that is neither a lot nor a road-name address gets the verdict "조회실패", so
// its item is declined for good; any other failure of an address (a road-name address without a
// Kakao key among them) fails the whole check, so that nothing is recorded and the
// next morning tries again.
FacilityCheckOutcome check_facility_through_worker(const std::vector<search::AuctionItem>& items,
                                                   const QString& facility);

}  // namespace notify
