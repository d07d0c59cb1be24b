// The data source health check after each login: health::run_and_log on a
// background thread, sharing no memory with the window and showing nothing. The feature
// waits for its runs when the window goes, so that a run never writes its log into
// another program folder or outlives the program. The maintainer's notice goes through
// the given sender (Kakao's send-to-me); while it is empty, no notice is sent.
#pragma once

#include <future>
#include <vector>

#include "app/feature_context.h"
#include "health/health_check.h"

namespace app {

class HealthFeature : public Feature {
public:
    explicit HealthFeature(health::NoticeSender send = {});
    ~HealthFeature() override;
    void install(FeatureContext& context) override;

private:
    health::NoticeSender send_;
    std::vector<std::future<void>> runs_;
};

}  // namespace app
