// The case detail window and the watchlist on the main window: a double-click on a
// row of the results table opens that row's detail window; every press of
// "관심물건 보기" opens a new watchlist window. The acquisition-tax window is reached
// through the OpenTaxCalc given here (by default it opens over the main window), which
// every detail window receives.
#pragma once

#include "app/feature_context.h"
#include "app/features/watchlist/case_detail_dialog.h"

namespace app {

class WatchlistFeature : public Feature {
public:
    explicit WatchlistFeature(OpenTaxCalc open_tax = {});
    void install(FeatureContext& context) override;

private:
    OpenTaxCalc open_tax_;
};

}  // namespace app
