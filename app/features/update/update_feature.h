// The automatic update on the main window: right after the login a background thread
// asks the update server for a newer signed version (update::check_for_update);
// a newer one is offered in the question "업데이트 안내"; yes downloads it with the
// progress window "업데이트", checks and unpacks it, refreshes the manual, starts the
// replacement script and ends the program 200 ms later. Every message box goes through
// app/dialogs.h; results reach the window thread through queued calls and are dropped
// when the window has gone.
#pragma once

#include <functional>

#include "app/feature_context.h"

namespace app {

class UpdateFeature : public Feature {
public:
    // end_process: how the program ends once the script runs; by default at once with
    // exit code 0, without closing windows or any further clean-up.
    explicit UpdateFeature(std::function<void()> end_process = {});
    void install(FeatureContext& context) override;

private:
    std::function<void()> end_process_;
};

}  // namespace app
