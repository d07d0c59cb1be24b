#include "app/background_work.h"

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

}  // namespace app
