// 국토부실거래가, inside the module: the ministry's answers of this run, one per
// (operation, district code, month).
//
// Contract:
//   - get() hands back the answer of a key as a shared future. A key answered Ok before
//     is answered from memory, without a call; a key whose fetch is running is joined,
//     so two callers never fetch the same key at the same time; otherwise the fetch
//     starts on a thread of its own.
//   - At most max_parallel fetches run at once over the whole cache; the others wait
//     for a free slot in the order they came.
//   - An answer that failed (Unreachable, KeyRefused) goes to everyone waiting for it
//     and is then forgotten, so the next get() of that key fetches again.
//   - Thread-safe: any thread may call any member. The fetch function runs on the
//     fetching thread and must not touch the caller's state (it gets copies).
//   - The shared cache lives for the whole run and is never destroyed, so a fetch that
//     outlives its waiters (a lookup that gave up at its deadline) ends on its own
//     within the request time-out. At the program's exit the shared cache waits for
//     such fetches (they end within their time-out), so that none of them is still in
//     the HTTP client while the program's static objects are destroyed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "realprice/molit_rules_p.h"

namespace realprice {

struct MonthKey {
    std::string operation;  // the operation's full address
    std::string lawd_cd;
    std::string month;  // YYYYMM
    auto operator<=>(const MonthKey&) const = default;
};

struct MonthAnswer {
    MonthOutcome outcome = MonthOutcome::Unreachable;
    std::vector<TradeItem> items;
};

using MonthFuture = std::shared_future<std::shared_ptr<const MonthAnswer>>;
using MonthFetch = std::function<MonthAnswer()>;

class MonthCache {
public:
    explicit MonthCache(int max_parallel = 4);
    // Waits for the fetches still running: their threads use the cache to the end.
    ~MonthCache();
    MonthCache(const MonthCache&) = delete;
    MonthCache& operator=(const MonthCache&) = delete;

    struct Ticket {
        MonthFuture answer;
        bool started = false;  // this call started the fetch
    };
    Ticket get(const MonthKey& key, MonthFetch fetch);

    // Forgets every stored answer; running fetches still answer their waiters.
    void clear();

    // Waits until no fetch of this cache runs, at most `limit`; true when none runs.
    bool wait_idle(std::chrono::milliseconds limit);

    // Fetches started since the cache was made, and the most that ever ran at once.
    int fetches_started() const;
    int most_running() const;

private:
    struct Entry {
        MonthFuture answer;
        long long id = 0;
    };
    void acquire_slot();
    void release_slot();
    void finished(const MonthKey& key, long long id, bool ok);

    const int max_parallel_;
    mutable std::mutex mutex_;
    std::condition_variable slot_free_;
    std::map<MonthKey, Entry> entries_;
    long long next_id_ = 0;
    int running_ = 0;
    int alive_ = 0;  // fetch threads not yet finished (waiting for a slot or fetching)
    std::condition_variable idle_;
    int most_running_ = 0;
    int started_ = 0;
};

// The one cache of the run, shared by every lookup on every thread.
MonthCache& shared_month_cache();

}  // namespace realprice
