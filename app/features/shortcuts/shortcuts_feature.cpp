/*
 * Puts the shortcut buttons and the service popup's button on the main window and connects their
 * clicks. A shortcut click first asks the shell for the selected row's value and ends there when
 * none comes back. The map shortcut then looks up coordinates on a background thread and opens its
 * page from the window thread; the others copy the value and open a fixed site, driven by one
 * small table.
 */
#include "app/features/shortcuts/shortcuts_feature.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <optional>
#include <utility>

#include "app/background_work.h"
#include "app/dialogs.h"
#include "app/features/shortcuts/outside_pages.h"
#include "app/features/shortcuts/service_ad_popup.h"
#include "app/panel_parts.h"
#include "kakao/local_search.h"

namespace app {
namespace {

using search::Col;

const char* const NO_ADDRESS = "이 물건은 소재지 정보가 없습니다.";
const char* const NO_CASE_NO = "이 물건은 사건번호 정보가 없습니다.";

// The address is read on the window thread and copied into the job, so the worker touches neither
// the table nor the shell; it only carries the shell's pointer into the posted answer.
void open_naver_land(FeatureContext& context) {
    const std::optional<QString> address = context.selected_value(Col::Address, qstr(NO_ADDRESS));
    if (!address) return;
    context.show_message(QStringLiteral("네이버부동산 위치 확인 중..."));
    // The shell lives as long as its window: the hand-off drops the answer once the
    // window has gone.
    const Handoff back(context.parent_window());
    FeatureContext* shell = &context;
    run_in_background([back, shell, address = *address] {
        std::optional<std::pair<double, double>> coordinates;
        try {
            coordinates = kakao::local_search::geocode_address(address.toStdString());
        } catch (...) {
            // An exception counts the same as an address without a match: both leave the optional
            // empty and lead to the web search below.
            coordinates.reset();
        }
        back.post([shell, address, coordinates] {
            if (coordinates) {
                dialogs().open_url(naver_land_map_url(coordinates->first, coordinates->second));
                // The empty text takes away the passing "확인 중" message once the map has been
                // opened.
                shell->show_message(QString());
            } else {
                dialogs().open_url(naver_land_search_url(address));
                shell->show_message(
                    QStringLiteral("좌표 변환 실패 — 네이버 검색으로 대신 열었습니다"));
            }
        });
    });
}

// A shortcut that copies a column of the selected row and opens its site.
struct CopyOpen {
    const char* text;
    const char* object_name;
    Col column;
    const char* empty_message;
    QString (*url)();
    const char* status;  // %1: the value
};

}  // namespace

void ShortcutsFeature::install(FeatureContext& context) {
    QWidget* window = context.parent_window();
    FeatureContext* shell = &context;
    QObject::connect(
        context.add_button(Place::Shortcuts, QStringLiteral("선택 물건 네이버부동산 실거래가 확인"),
                           QStringLiteral("naver_land_button")),
        &QPushButton::clicked, window, [shell] { open_naver_land(*shell); });
    const CopyOpen shortcuts[] = {
        {"옥션원에서 사건번호로 확인", "auction1_button", Col::CaseNo, NO_CASE_NO,
         auction1_search_url, "'%1' 복사됨 — 옥션원 로그인 후 붙여넣어 검색하세요"},
        {"아실에서 확인", "asil_button", Col::Address, NO_ADDRESS, asil_url,
         "'%1' 복사됨 — 아실에서 검색해보세요"},
        {"밸류맵에서 확인", "valuemap_button", Col::Address, NO_ADDRESS, valuemap_url,
         "'%1' 복사됨 — 밸류맵에서 검색해보세요"},
        {"땅야에서 확인", "ddangya_button", Col::Address, NO_ADDRESS, ddangya_url,
         "'%1' 복사됨 — 땅야에서 검색해보세요"},
    };
    for (const CopyOpen& s : shortcuts) {
        QPushButton* button =
            context.add_button(Place::Shortcuts, qstr(s.text), qstr(s.object_name));
        // The entry is captured by value because the table is local to install and has gone by the
        // time of a click. The pointers inside it stay valid, as they point to string literals.
        QObject::connect(button, &QPushButton::clicked, window, [shell, s] {
            const std::optional<QString> value =
                shell->selected_value(s.column, qstr(s.empty_message));
            if (!value) return;
            copy_and_open(*value, s.url());
            shell->show_message(qstr(s.status).arg(*value));
        });
    }
    QObject::connect(
        context.add_button(Place::TopStrip, QStringLiteral("🛠️ 제작 대행 문의"),
                           QStringLiteral("service_ad_button")),
        &QPushButton::clicked, window, [window] { show_service_ad_popup(window); });
}

}  // namespace app
