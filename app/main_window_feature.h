// How a feature plugs into the main window.
//
// The window (App) only builds its panels, swaps the login and password screens and
// connects the searches to the results table. Everything else the main window
// offers — price checks, the land-use check, rights analysis, the watchlist, Kakao,
// backup, update and health checks, the outside-site shortcuts, the case detail
// window — is a feature: after the main state is built, the window hands each
// registered feature a MainWindowContext, and the feature connects itself to the
// panels' signals, writes the results' cells, adds to the settings menu's actions
// and fills the start-up hooks.
//
// A new feature adds:
//   1. its files under app/ (its own windows and logic; workers go in their module);
//   2. a class implementing MainWindowFeature whose attach() makes its connections;
//   3. one line in register_built_in_features() (app/main_window.cpp):
//        window.add_feature(std::make_unique<MyFeature>());
#pragma once

#include <functional>
#include <vector>

class QAction;
class QMenu;
class QPushButton;

namespace app {

class App;
class ConditionPanel;
class ManualLookupPanel;
class ResultsModel;
class ResultsView;
class SearchController;
class SelectedItemRow;
class ShortcutRow;

// Work that follows the opening of the main window, run in the order of the lists.
struct StartupHooks {
    std::vector<std::function<void()>> molit_setup_prompt;  // 600 ms after the main window opens
    std::vector<std::function<void()>> backup_tip;          // 900 ms after it opens
    std::vector<std::function<void()>> update_check;        // at once, in the background
    std::vector<std::function<void()>> health_check;        // at once, after the update check
};

// The "설정" menu: the password change is the window's own; the other actions are
// present with their texts and do what the features connect to them.
struct SettingsMenu {
    QMenu* menu = nullptr;
    QAction* kakao_setup = nullptr;     // 카카오톡 알림 연동
    QAction* watch_settings = nullptr;  // 기간 한정 알림 설정
    QAction* molit_setup = nullptr;     // 국토부 실거래가 API 키 설정
    QAction* backup = nullptr;          // 설정 백업(내보내기)
    QAction* restore = nullptr;         // 설정 복원(가져오기)
};

// What a feature may use; every pointer is set and lives as long as the window.
struct MainWindowContext {
    App* window = nullptr;  // the parent of the feature's windows and message boxes
    ResultsModel* results = nullptr;
    ResultsView* results_view = nullptr;
    ConditionPanel* conditions = nullptr;
    ShortcutRow* shortcuts = nullptr;
    SelectedItemRow* selected_item = nullptr;
    ManualLookupPanel* manual_lookup = nullptr;
    SearchController* searches = nullptr;
    QPushButton* service_ad_button = nullptr;  // "제작 대행 문의" in the top strip
    SettingsMenu settings_menu;
    StartupHooks* startup = nullptr;
};

class MainWindowFeature {
public:
    virtual ~MainWindowFeature() = default;
    // Called once, right after the main window was built and before the start-up hooks run.
    virtual void attach(MainWindowContext& context) = 0;
};

}  // namespace app
