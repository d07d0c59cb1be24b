/*
 * Answers the shortcut buttons by opening outside sites for the selected item. Naver Land gets a
 * map page from coordinates looked up in the background; Auction1, Asil, Valuemap and Ddangya get
 * a case number or address copied for pasting while their page opens. Both paths first ask the
 * results view for the value they need and stop when there is none. Progress and outcome go to the
 * condition panel's status line.
 */
#include "app/shortcuts_feature.h"

#include <QLabel>
#include <QPushButton>
#include <optional>
#include <utility>

#include "app/background_work.h"
#include "app/condition_panel.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/outside_pages.h"
#include "app/panel_parts.h"
#include "app/results_view.h"
#include "app/service_ad_popup.h"
#include "app/shortcut_row.h"
#include "kakao/local_search.h"

namespace app {
namespace {

const char* const NO_ADDRESS = "이 물건은 소재지 정보가 없습니다.";
const char* const NO_CASE_NO = "이 물건은 사건번호 정보가 없습니다.";

void open_naver_land(ResultsView* view, ConditionPanel* conditions) {
    const std::optional<QString> address = view->_selected_value(Col::Address, qstr(NO_ADDRESS));
    if (!address) return;
    conditions->set_status(QStringLiteral("네이버부동산 위치 확인 중..."));
    // Draws the message now instead of at the next paint event, so it is visible before the lookup
    // starts.
    conditions->status_label()->repaint();
    const Handoff back(conditions);
    // The address is copied into the task because this function returns before the geocoding ends.
    // The task itself touches no widget: the panel pointer is only passed on to the posted
    // closure, which opens the page and sets the status.
    run_in_background([back, conditions, address = *address] {
        std::optional<std::pair<double, double>> coordinates;
        try {
            coordinates = kakao::local_search::geocode_address(address.toStdString());
        } catch (...) {
            // A lookup that throws ends like one that finds nothing: without coordinates, the name
            // search page opens instead of the map.
            coordinates.reset();
        }
        back.post([conditions, address, coordinates] {
            if (coordinates) {
                dialogs().open_url(naver_land_map_url(coordinates->first, coordinates->second));
                conditions->set_status(QString());
            } else {
                dialogs().open_url(naver_land_search_url(address));
                conditions->set_status(
                    QStringLiteral("좌표 변환 실패 — 네이버 검색으로 대신 열었습니다"));
            }
        });
    });
}

// The status text is a template whose %1 becomes the copied value: with the address "서울 1-2",
// "'%1' 복사됨" reads "'서울 1-2' 복사됨".
void copy_open(ResultsView* view, ConditionPanel* conditions, Col col, const char* empty_message,
               const QString& url, const char* status) {
    const std::optional<QString> value = view->_selected_value(col, qstr(empty_message));
    if (!value) return;
    _copy_and_open(*value, url);
    conditions->set_status(qstr(status).arg(*value));
}

}  // namespace

void ShortcutsFeature::attach(MainWindowContext& context) {
    App* window = context.window;
    ResultsView* view = context.results_view;
    ConditionPanel* conditions = context.conditions;
    // The window is the context object, so Qt drops the connection when the window is destroyed.
    // The lambda holds the view and panel pointers, not this feature.
    QObject::connect(context.shortcuts, &ShortcutRow::site_requested, window,
                     [view, conditions](OutsideSite site) {
                         switch (site) {
                             case OutsideSite::NaverLand:
                                 open_naver_land(view, conditions);
                                 break;
                             case OutsideSite::Auction1:
                                 copy_open(view, conditions, Col::CaseNo, NO_CASE_NO,
                                           auction1_search_url(),
                                           "'%1' 복사됨 — 옥션원 로그인 후 붙여넣어 검색하세요");
                                 break;
                             case OutsideSite::Asil:
                                 copy_open(view, conditions, Col::Address, NO_ADDRESS, asil_url(),
                                           "'%1' 복사됨 — 아실에서 검색해보세요");
                                 break;
                             case OutsideSite::Valuemap:
                                 copy_open(view, conditions, Col::Address, NO_ADDRESS,
                                           valuemap_url(), "'%1' 복사됨 — 밸류맵에서 검색해보세요");
                                 break;
                             case OutsideSite::Ddangya:
                                 copy_open(view, conditions, Col::Address, NO_ADDRESS,
                                           ddangya_url(), "'%1' 복사됨 — 땅야에서 검색해보세요");
                                 break;
                             case OutsideSite::Eum:
                                 break;  // the land-use check's
                         }
                     });
    QObject::connect(context.service_ad_button, &QPushButton::clicked, window,
                     [window] { _show_service_ad_popup(window); });
}

}  // namespace app
