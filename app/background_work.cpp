#include "app/background_work.h"

#include <QMetaObject>
#include <QMutex>
#include <QRunnable>
#include <QThreadPool>
#include <utility>

namespace app {

namespace {

QThreadPool& pool() {
    // Built at first use, so it is taken down before the globals that its tasks use
    // (paths, the debug log), and its destructor waits for what still runs.
    static QThreadPool background;
    static const bool sized = [] {
        background.setMaxThreadCount(64);
        return true;
    }();
    (void)sized;
    return background;
}

}  // namespace

void run_in_background(std::function<void()> task) {
    pool().start(QRunnable::create(std::move(task)));
}

void wait_for_background_work() {
    pool().waitForDone();
}

// The receiver, until its destroyed() signal (on its own thread) clears it. A post
// queues its call while holding the mutex, so it never reaches an object in the middle
// of being destroyed: a call queued before destroyed() is removed with the object's
// other posted events, and after it nothing is queued.
struct Handoff::State {
    QMutex mutex;
    QObject* receiver = nullptr;
};

Handoff::Handoff(QObject* receiver) : state_(std::make_shared<State>()) {
    state_->receiver = receiver;
    QObject::connect(receiver, &QObject::destroyed, [state = state_] {
        const QMutexLocker lock(&state->mutex);
        state->receiver = nullptr;
    });
}

void Handoff::post(std::function<void()> f) const {
    const QMutexLocker lock(&state_->mutex);
    if (state_->receiver == nullptr) return;
    QMetaObject::invokeMethod(state_->receiver, std::move(f), Qt::QueuedConnection);
}

}  // namespace app
