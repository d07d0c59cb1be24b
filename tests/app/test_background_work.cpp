// The hand-off from background tasks to the window thread: every post arrives, on the
// receiver's thread, in order; none reaches a receiver that is gone.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <QThread>
#include <atomic>
#include <utility>
#include <vector>

#include "app/background_work.h"

namespace {

struct Delivery {
    int poster = 0;
    int value = 0;
    bool on_window_thread = false;
};

}  // namespace

TEST(Handoff, ManyPostsFromManyTasksAllArriveOnTheWindowThreadInOrder) {
    constexpr int POSTERS = 8;
    constexpr int EACH = 2000;
    constexpr std::size_t ALL = std::size_t{POSTERS} * EACH;
    QObject receiver;
    std::vector<Delivery> got;
    const app::Handoff back(&receiver);
    const auto sink = back.sink<std::pair<int, int>>([&got](std::pair<int, int> v) {
        got.push_back({v.first, v.second, QThread::currentThread() == qApp->thread()});
    });
    for (int p = 0; p < POSTERS; ++p)
        app::run_in_background([sink, p] {
            for (int i = 0; i < EACH; ++i) sink({p, i});
        });
    app::wait_for_background_work();
    EXPECT_TRUE(got.empty()) << "delivered outside the window thread's event loop";
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.size() >= ALL; }, 20000))
        << got.size() << " of " << ALL << " arrived";
    QCoreApplication::processEvents();
    ASSERT_EQ(got.size(), ALL);
    std::vector<int> next(POSTERS, 0);
    for (const Delivery& d : got) {
        EXPECT_TRUE(d.on_window_thread) << d.poster << ":" << d.value;
        ASSERT_EQ(d.value, next[d.poster]) << "poster " << d.poster << " out of order";
        ++next[d.poster];
    }
}

TEST(Handoff, PostsToADestroyedReceiverAreDropped) {
    int ran = 0;
    auto* receiver = new QObject;
    const app::Handoff back(receiver);
    back.post([&ran] { ++ran; });  // queued, not yet delivered
    delete receiver;
    back.post([&ran] { ++ran; });  // after the end
    app::run_in_background([back, &ran] { back.post([&ran] { ++ran; }); });
    app::wait_for_background_work();
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 0);
}

// Tasks post without pause while the window thread destroys the receiver: what was
// delivered came before the end, and nothing runs after it.
TEST(Handoff, AReceiverDestroyedWhileTasksPostGetsNothingAfterItsEnd) {
    auto* receiver = new QObject;
    const app::Handoff back(receiver);
    std::atomic<bool> stop{false};
    bool gone = false;
    int before = 0;
    int after = 0;
    for (int p = 0; p < 4; ++p)
        app::run_in_background([back, &stop, &gone, &before, &after] {
            while (!stop.load()) back.post([&gone, &before, &after] { ++(gone ? after : before); });
        });
    ASSERT_TRUE(QTest::qWaitFor([&] { return before > 100; }, 20000));
    delete receiver;
    gone = true;
    QCoreApplication::processEvents();
    stop.store(true);
    app::wait_for_background_work();
    QCoreApplication::processEvents();
    EXPECT_EQ(after, 0);
}
