// The window App: first the login screen in a 460 × 360 window, then, once the
// password was set or entered, the main window of 1220 × 640: the "설정" menu, the top
// strip, the condition panel, the shortcut row, the selected-item rows, the results
// table with its source note, and the features' panel on the right.
//
// App is a shell: it swaps the login and change-password screens, composes the
// panels and connects the SearchController (which runs the two court searches as
// worker jobs) to the condition panel and the results table. Everything else the
// main window does is a Feature (app/feature_context.h), installed once the main
// state is built, with the window as its FeatureContext; the window knows no feature.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "app/feature_context.h"
#include "app/panel_parts.h"
#include "platform/json_file.h"

class QHBoxLayout;
class QMenu;
class QVBoxLayout;

namespace app {

class ChangePasswordScreen;
class ConditionPanel;
class LoginScreen;
class ResultsView;
class FilterBar;
class SearchController;
class SelectedItemRow;
class ShortcutRow;

inline constexpr const char* WINDOW_TITLE = "누리곰 부동산경매프로그램 - 법원경매정보 조건 검색";
// Added to the title when the court site is served from this machine (the simulator
// of the demo and the tests), so simulated data are never taken for real ones.
inline constexpr const char* SIMULATED_SUFFIX = " (시뮬레이터)";

class App : public QMainWindow, public FeatureContext {
    Q_OBJECT
public:
    // Builds the window in its login state; the features are installed when the main
    // window is built (app/features/built_in.h has the program's).
    explicit App(FeatureList features = {});
    ~App() override;

    // Registers a feature; it is installed when the main window is built. Only before
    // the login.
    void add_feature(std::unique_ptr<Feature> feature);

    SearchController& searches() const { return *searches_; }
    const platform::Json& saved_config() const { return config_; }

    // The main state; null before the login.
    bool main_window_built() const { return main_frame_ != nullptr; }
    QWidget* main_frame() const { return main_frame_; }
    ConditionPanel* condition_panel() const { return conditions_; }
    ResultsModel* results_model() const { return results_; }
    ResultsView* results_view() const { return view_; }
    FilterBar* filter_bar() const { return filter_bar_; }
    SelectedItemRow* selected_item_row() const { return selected_item_; }
    ShortcutRow* shortcut_row() const { return shortcuts_; }

    // FeatureContext.
    QWidget* parent_window() const override;
    const platform::Json& options() const override { return options_; }
    void show_status(const QString& text) override;
    void show_message(const QString& text) override;
    ResultsModel* results() const override { return results_; }
    std::optional<int> selected_row() const override;
    std::optional<QString> selected_value(search::Col column,
                                          const QString& empty_message) override;
    void refresh_selection() override;
    void on_row_activated(std::function<void(int row)> on_row) override;
    void on_selection_summary_clicked(std::function<void()> on_click) override;
    QAction* add_menu_action(const QString& text) override;
    void add_menu_separator() override;
    QPushButton* add_button(Place place, const QString& text, const QString& object_name,
                            const char* style = nullptr) override;
    void add_widget(Place place, QWidget* widget, int stretch = 0) override;
    void add_startup_work(std::chrono::milliseconds delay, std::function<void()> work) override;

public slots:
    // Menu "설정" → "비밀번호 변경": the change screen takes the main window's place.
    void show_change_password();

private:
    // The login screen's unlocked(): the main window replaces it.
    void on_login_success();
    void on_change_password_done(bool success);
    void build_ui();
    void build_menu();
    QWidget* build_top_strip();
    QWidget* build_source_note(QWidget* parent);
    void connect_searches();
    ControlSlot& slot(Place place);

    platform::Json options_;
    platform::Json config_;
    SearchController* searches_;
    FeatureList features_;
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> startup_;

    QPointer<LoginScreen> login_screen_;
    QPointer<ChangePasswordScreen> change_screen_;
    QWidget* content_ = nullptr;  // central widget of the main state
    QVBoxLayout* content_layout_ = nullptr;
    QWidget* main_frame_ = nullptr;
    QMenu* settings_menu_ = nullptr;
    ConditionPanel* conditions_ = nullptr;
    ShortcutRow* shortcuts_ = nullptr;
    SelectedItemRow* selected_item_ = nullptr;
    ResultsModel* results_ = nullptr;
    ResultsView* view_ = nullptr;
    FilterBar* filter_bar_ = nullptr;  // over the table
    ControlSlot top_strip_;
    ControlSlot side_;
};

}  // namespace app
