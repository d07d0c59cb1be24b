// Work the window hands to a background thread: lookups and checks that must not
// freeze it (prices, complex names, the update and data source checks, the map
// shortcut's address lookup), and the one way their answers come back (Handoff).
//
// Every such thread is a task of one pool, and the window role waits for the pool
// before the program ends: a thread left running while the program's globals are torn
// down would read freed memory. A task that outlives its window only hands its answer
// to a window that is gone, which the hand-off drops.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <utility>

namespace app {

// Runs the task on a thread of the background pool (at once: the pool has room for far
// more tasks than the window ever starts together).
void run_in_background(std::function<void()> task);

// Waits until every task handed over so far has ended.
void wait_for_background_work();

// The way back from background tasks to one object of the window thread (a window, a
// panel, a feature): post(f) runs f on that object's thread through its event loop (a
// queued call), never on the poster's. Posts arrive in the order they were made, none
// is dropped or merged while the object lives, and once it is destroyed they are
// dropped, so f may use the object freely. Nothing polls: each post wakes the window
// thread once.
//
// Made on the object's thread, handed to the task by value (copies share the way
// back); post is safe from any thread and at any rate.
class Handoff {
public:
    explicit Handoff(QObject* receiver);

    void post(std::function<void()> f) const;

    // A callable for the task that posts each value it is given to deliver: a result
    // or a progress value, delivered like post's functions.
    template <typename T>
    std::function<void(T)> sink(std::function<void(T)> deliver) const {
        return [handoff = *this, deliver = std::move(deliver)](T value) {
            handoff.post([deliver, value = std::move(value)] { deliver(value); });
        };
    }

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace app
