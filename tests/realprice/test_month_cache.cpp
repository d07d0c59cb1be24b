// The month cache alone, with fetch functions that the test releases by hand.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "realprice/month_cache_p.h"

namespace m = realprice;

namespace {

// Fetches wait at the gate until the test opens it.
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    // Read and written under the mutex only. calls is atomic instead, because the tests read it
    // while fetches are running.
    bool open = false;
    std::atomic<int> calls{0};
    // The predicate lets a fetch straight through once the gate is open. Nothing closes it again,
    // so one release() also serves every later fetch of that test.
    void wait() {
        std::unique_lock lock(mutex);
        cv.wait(lock, [this] { return open; });
    }
    // The flag changes under the lock, so a fetch cannot miss the notification between testing
    // open and going to sleep.
    void release() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        cv.notify_all();
    }
};

// Holds the gate by reference, so the gate must outlive the fetch. The call is counted before the
// wait, which makes blocked fetches visible in calls. The item count marks whose answer came back.
m::MonthFetch answer_with(Gate& gate, m::MonthOutcome outcome, int items) {
    return [&gate, outcome, items] {
        ++gate.calls;
        gate.wait();
        m::MonthAnswer a;
        a.outcome = outcome;
        a.items.resize(static_cast<size_t>(items));
        return a;
    };
}

TEST(MonthCache, OneFetchPerKeyAndOkAnswersAreKept) {
    m::MonthCache cache(4);
    Gate gate;
    const m::MonthKey key{"/apt", "11680", "202603"};
    auto a = cache.get(key, answer_with(gate, m::MonthOutcome::Ok, 3));
    auto b = cache.get(key, answer_with(gate, m::MonthOutcome::Ok, 9));
    EXPECT_TRUE(a.started);
    EXPECT_FALSE(b.started) << "the second caller joins the running fetch";
    gate.release();
    EXPECT_EQ(a.answer.get()->items.size(), 3u);
    EXPECT_EQ(b.answer.get(), a.answer.get()) << "one answer for both";
    auto c = cache.get(key, answer_with(gate, m::MonthOutcome::Ok, 7));
    EXPECT_FALSE(c.started);
    // Three items, not 7: the kept answer was returned and this call's own fetch never ran.
    EXPECT_EQ(c.answer.get()->items.size(), 3u);
    EXPECT_EQ(gate.calls.load(), 1);
    EXPECT_EQ(cache.fetches_started(), 1);

    auto other = cache.get({"/apt", "11680", "202602"}, answer_with(gate, m::MonthOutcome::Ok, 1));
    EXPECT_TRUE(other.started) << "another month is another key";
    // The fetch has passed the gate once its answer is ready, so the local gate is no longer
    // needed.
    other.answer.wait();
}

TEST(MonthCache, FailedAnswersReachTheirWaitersAndAreForgotten) {
    m::MonthCache cache(4);
    Gate gate;
    const m::MonthKey key{"/apt", "11680", "202601"};
    const m::MonthOutcome failures[] = {m::MonthOutcome::Unreachable, m::MonthOutcome::KeyRefused};
    for (m::MonthOutcome f : failures) {
        auto a = cache.get(key, answer_with(gate, f, 0));
        ASSERT_TRUE(a.started);
        gate.release();
        EXPECT_EQ(a.answer.get()->outcome, f);
        // The entry goes just before the waiters are answered; ask until it is gone.
        auto again = cache.get(key, answer_with(gate, m::MonthOutcome::Ok, 2));
        EXPECT_TRUE(again.started) << "a failed month is fetched again";
        EXPECT_EQ(again.answer.get()->outcome, m::MonthOutcome::Ok);
        // Drops the Ok answer just kept. Otherwise the next round's get() would find it and start
        // no fetch for the second failure.
        cache.clear();
    }
}

TEST(MonthCache, AtMostFourFetchesRunAtOnce) {
    m::MonthCache cache(4);
    Gate gate;
    std::vector<m::MonthFuture> answers;
    answers.reserve(10);
    for (int i = 0; i < 10; ++i) {
        answers.push_back(cache
                              .get({"/apt", "11680", std::to_string(202500 + i)},
                                   answer_with(gate, m::MonthOutcome::Ok, i))
                              .answer);
    }
    // Four fetches reach the gate; the others wait for a slot.
    while (gate.calls.load() < 4) std::this_thread::yield();
    // Gives a fifth fetch up to 100 chances to show up, and stops early if one does.
    for (int i = 0; i < 100 && gate.calls.load() == 4; ++i) std::this_thread::yield();
    EXPECT_EQ(gate.calls.load(), 4);
    gate.release();
    // Fetch i answers with i items, so each size proves that the answer belongs to its own key.
    for (size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i].get()->items.size(), i);
    EXPECT_EQ(gate.calls.load(), 10);
    // Exactly 4: a lower peak would mean that slots stayed unused, a higher one that the limit was
    // passed.
    EXPECT_EQ(cache.most_running(), 4);
}

}  // namespace
