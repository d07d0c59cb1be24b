/*
 * Hands out each month's answer as a shared future, so that callers asking for the same key wait
 * on one fetch. A lookup that finds no entry registers one and starts a detached thread, which
 * takes a slot, fetches, frees the slot, drops a failed entry and only then fulfils the promise.
 * One mutex guards the map and all counters, but is not held during the fetch itself.
 */
#include <cstdlib>
#include <thread>

#include "platform/http_client.h"
#include "realprice/molit_p.h"
#include "realprice/month_cache_p.h"

namespace realprice {

// With a limit below 1 no fetch would ever get a slot.
MonthCache::MonthCache(int max_parallel) : max_parallel_(max_parallel < 1 ? 1 : max_parallel) {}

MonthCache::~MonthCache() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return alive_ == 0; });
}

MonthCache::Ticket MonthCache::get(const MonthKey& key, MonthFetch fetch) {
    std::lock_guard lock(mutex_);
    if (auto it = entries_.find(key); it != entries_.end()) return {it->second.answer, false};
    auto promise = std::make_shared<std::promise<std::shared_ptr<const MonthAnswer>>>();
    Entry entry{promise->get_future().share(), ++next_id_};
    entries_.emplace(key, entry);
    ++started_;
    // Counted before the thread exists, so that a wait for idle right after this call cannot miss
    // it.
    ++alive_;
    const long long id = entry.id;
    std::thread([this, key, id, promise, fetch = std::move(fetch)] {
        acquire_slot();
        std::shared_ptr<const MonthAnswer> answer;
        try {
            answer = std::make_shared<const MonthAnswer>(fetch());
        } catch (...) {
            // A fetch that throws becomes a default answer, which is Unreachable, so waiters still
            // get a result.
            answer = std::make_shared<const MonthAnswer>();
        }
        release_slot();
        const bool ok = answer->outcome == MonthOutcome::Ok;
        // Must come before the promise is fulfilled: a waiter that sees a failure and asks again
        // at once must not find the failed entry.
        finished(key, id, ok);
        promise->set_value(std::move(answer));
        // Notified under the lock: once a waiter sees no fetch alive, this thread
        // touches the cache no more.
        std::lock_guard done(mutex_);
        --alive_;
        idle_.notify_all();
    }).detach();
    return {entry.answer, true};
}

void MonthCache::acquire_slot() {
    std::unique_lock lock(mutex_);
    slot_free_.wait(lock, [this] { return running_ < max_parallel_; });
    ++running_;
    if (running_ > most_running_) most_running_ = running_;
}

void MonthCache::release_slot() {
    {
        std::lock_guard lock(mutex_);
        --running_;
    }
    slot_free_.notify_one();
}

void MonthCache::finished(const MonthKey& key, long long id, bool ok) {
    if (ok) return;
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    // After clear(), the key may already belong to a newer fetch; the id keeps an older failing
    // one from erasing that entry.
    if (it != entries_.end() && it->second.id == id) entries_.erase(it);
}

bool MonthCache::wait_idle(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, limit, [this] { return alive_ == 0; });
}

void MonthCache::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

int MonthCache::fetches_started() const {
    std::lock_guard lock(mutex_);
    return started_;
}

int MonthCache::most_running() const {
    std::lock_guard lock(mutex_);
    return most_running_;
}

MonthCache& shared_month_cache() {
    static MonthCache* cache = [] {
        // The HTTP client's own static objects exist before the exit handler is
        // registered, so they are destroyed only after it has run.
        (void)platform::redact_secrets(std::string());
        auto* c = new MonthCache(4);  // never destroyed: see the header
        std::atexit([] {
            // The wait is bounded, so a stuck fetch cannot hold up the exit forever.
            shared_month_cache().wait_idle(std::chrono::milliseconds(request_timeout_ms() + 2000));
        });
        return c;
    }();
    return *cache;
}

}  // namespace realprice
