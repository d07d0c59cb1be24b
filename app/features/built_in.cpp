#include "app/features/built_in.h"

#include "app/backup_feature.h"
#include "app/facility_feature.h"
#include "app/health_feature.h"
#include "app/kakao_feature.h"
#include "app/price_feature.h"
#include "app/rights_feature.h"
#include "app/shortcuts_feature.h"
#include "app/update_feature.h"
#include "app/watch_feature.h"
#include "app/watchlist_feature.h"
#include "kakao/kakao_link.h"

namespace app {

void register_built_in_features(FeatureList& features) {
    // Menu "설정": Kakao, watch, price; then the backup after a separator.
    // Selected item: the price detail, rights, watchlist. Shortcuts, then the land-use
    // site. Start-up: the update check, then the health check.
    features.push_back(std::make_unique<KakaoFeature>());
    features.push_back(std::make_unique<WatchFeature>());
    features.push_back(std::make_unique<PriceFeature>());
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
