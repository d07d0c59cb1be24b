// The outside-site shortcuts and the service popup on the main window.
//
// Each of its buttons in the shortcut row acts on the selected row of the results table
// (FeatureContext::selected_value tells the user when no row is selected or the cell is
// empty or "-"):
//   네이버부동산  소재지   opens Naver's real-estate map at the address's coordinates
//                          (Kakao's address search); without coordinates (no REST API
//                          key, no match, a failed lookup) Naver's web search for the
//                          address, saying so in the status bar
//   옥션원        사건번호 copies the case number, opens the Auction1 case search page
//   아실, 밸류맵, 땅야   소재지   copy the address, open the site
// What a shortcut did goes to the window's status bar as a passing message
// (FeatureContext::show_message); the search status label keeps the search's count. The coordinate
// lookup runs on a background thread, so the window keeps answering; its answer opens the page on
// the window thread (and is dropped when the window has gone). The land-use button of the row
// belongs to the land-use check.
//
// "🛠️ 제작 대행 문의" opens a new ServiceAdPopup at every press.
#pragma once

#include "app/feature_context.h"

namespace app {

class ShortcutsFeature : public Feature {
public:
    void install(FeatureContext& context) override;
};

}  // namespace app
