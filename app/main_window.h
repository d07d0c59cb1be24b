// The window App: first the login screen in a 460 × 360 window, then, once the
// password was set or entered, the main window of 1220 × 640: the "설정" menu, the top
// strip, the condition panel, the shortcut row, the selected-item rows, the results
// table with its source note, and the manual lookup panel on the right.
//
// App is a shell: it swaps the login and change-password screens, composes the
// panels and connects the SearchController (which runs the two court searches as
// worker jobs) to the condition panel and the results table. Everything else the
// main window does is a MainWindowFeature (app/main_window_feature.h), attached once
// the main state is built.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <memory>
#include <vector>

#include "app/main_window_feature.h"
#include "platform/json_file.h"

class QVBoxLayout;

namespace app {

class ChangePasswordScreen;
class LoginScreen;

inline constexpr const char* WINDOW_TITLE = "누리곰 부동산경매프로그램 - 법원경매정보 조건 검색";
// Added to the title when the court site is served from this machine (the simulator
// of the demo and the tests), so simulated data are never taken for real ones.
inline constexpr const char* SIMULATED_SUFFIX = " (시뮬레이터)";

class App : public QMainWindow {
    Q_OBJECT
public:
    // Builds the window in its login state, with the built-in features registered.
    App();
    ~App() override;

    // Registers a feature; it is attached when the main window is built. Only before
    // the login.
    void add_feature(std::unique_ptr<MainWindowFeature> feature);

    // Called once by the login screen when the password was set or entered correctly.
    void on_login_success();

    SearchController& searches() const { return *searches_; }
    const platform::Json& options() const { return options_; }
    const platform::Json& saved_config() const { return config_; }

    // The main state; null before the login.
    bool main_window_built() const { return main_frame_ != nullptr; }
    QWidget* _main_frame() const { return main_frame_; }
    ConditionPanel* condition_panel() const { return context_.conditions; }
    ResultsModel* results_model() const { return context_.results; }
    ResultsView* results_view() const { return context_.results_view; }
    SelectedItemRow* selected_item_row() const { return context_.selected_item; }
    ManualLookupPanel* manual_lookup_panel() const { return context_.manual_lookup; }
    ShortcutRow* shortcut_row() const { return context_.shortcuts; }

public slots:
    // Menu "설정" → "비밀번호 변경": the change screen takes the main window's place.
    void show_change_password();
    void _on_change_password_done(bool success);

private:
    void _build_ui();
    void _build_menu();
    QWidget* _build_top_strip();
    QWidget* _build_source_note(QWidget* parent);
    void _connect_searches();

    platform::Json options_;
    platform::Json config_;
    SearchController* searches_;
    std::vector<std::unique_ptr<MainWindowFeature>> features_;
    MainWindowContext context_;
    StartupHooks startup_;

    QPointer<LoginScreen> login_screen_;
    QPointer<ChangePasswordScreen> change_screen_;
    QWidget* content_ = nullptr;  // central widget of the main state
    QVBoxLayout* content_layout_ = nullptr;
    QWidget* main_frame_ = nullptr;
};

}  // namespace app
