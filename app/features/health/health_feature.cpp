/*
 * Queues a health run as startup work, hands it to a background thread and keeps a future for it,
 * on which the destructor blocks.
 */
#include "app/features/health/health_feature.h"

#include <QWidget>
#include <exception>
#include <memory>
#include <utility>

#include "app/background_work.h"

namespace app {

HealthFeature::HealthFeature(health::NoticeSender send) : send_(std::move(send)) {}

HealthFeature::~HealthFeature() {
    for (std::future<void>& run : runs_) run.wait();
}

void HealthFeature::install(FeatureContext& context) {
    context.add_startup_work(std::chrono::milliseconds(0), [this] {
        auto done = std::make_shared<std::promise<void>>();
        runs_.push_back(done->get_future());
        // The task holds its own copies of the sender and the promise and no pointer to the
        // feature.
        run_in_background([send = send_, done] {
            try {
                (void)health::run_and_log(true, send);
            } catch (...) {
                // run_and_log reports its own failures; nothing may escape a pool thread.
            }
            // Set after the catch, so that a run that threw still releases the destructor.
            done->set_value();
        });
    });
}

}  // namespace app
