#include "app/features/built_in.h"

#include "app/features/backup/backup_feature.h"
#include "app/features/facility/facility_feature.h"
#include "app/features/health/health_feature.h"
#include "app/features/kakao/kakao_feature.h"
#include "app/features/price/price_feature.h"
#include "app/features/rights/rights_feature.h"
#include "app/features/salestats/expected_price_feature.h"
#include "app/features/shortcuts/shortcuts_feature.h"
#include "app/features/update/update_feature.h"
#include "app/features/watch/watch_feature.h"
#include "app/features/watchlist/watchlist_feature.h"
#include "kakao/kakao_link.h"

namespace app {

void register_built_in_features(FeatureList& features) {
    // Menu "설정": Kakao, watch, price; then the backup after a separator.
    // The price check's row: the price check, then the expected price's.
    // Selected item: the price detail, rights, watchlist. Shortcuts, then the land-use
    // site. Start-up: the update check, then the health check.
    features.push_back(std::make_unique<KakaoFeature>());
    features.push_back(std::make_unique<WatchFeature>());
    features.push_back(std::make_unique<PriceFeature>());
    features.push_back(std::make_unique<ExpectedPriceFeature>());
    features.push_back(std::make_unique<RightsFeature>());
    features.push_back(std::make_unique<WatchlistFeature>());
    features.push_back(std::make_unique<ShortcutsFeature>());
    features.push_back(std::make_unique<FacilityFeature>());
    features.push_back(std::make_unique<BackupFeature>());
    features.push_back(std::make_unique<UpdateFeature>());
    // The maintainer's notice of failed checks goes to KakaoTalk; a failed send only
    // means no notice.
    features.push_back(std::make_unique<HealthFeature>(
        [](const QString& text) { (void)kakao::send_to_me(text); }));
}

FeatureList built_in_features() {
    FeatureList features;
    register_built_in_features(features);
    return features;
}

}  // namespace app
