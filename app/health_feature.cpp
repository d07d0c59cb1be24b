/*
 * Adds a startup task that runs the data health check on a detached thread, so the task itself
 * returns at once.
 */
#include "app/health_feature.h"

#include <thread>
#include <utility>

namespace app {

HealthFeature::HealthFeature(데이터상태점검::NoticeSender send) : send_(std::move(send)) {}

void HealthFeature::attach(MainWindowContext& context) {
    // Copied so that neither the task nor its thread refers back to this object.
    const 데이터상태점검::NoticeSender send = send_;
    context.startup->health_check.push_back([send] {
        std::thread([send] { (void)데이터상태점검::run_and_log(true, send); }).detach();
    });
}

}  // namespace app
