// What a feature of the main window sees of the shell, and how it plugs in.
//
// The window (App) builds its panels, swaps the login and password screens and
// connects the searches to the results table. Everything else the main window offers
// (the price check and the price windows, the land-use check, rights analysis, the
// watchlist, the morning notices, Kakao, backup, update and health checks, the
// outside-site shortcuts, the case detail window) is a Feature: once the main window is
// built, the window calls each registered feature's install() with itself as the
// FeatureContext, and the feature adds its own menu actions, its controls in the places
// of the window, and its start-up work, and connects them. The context hands no panel
// and not the window class: a feature reaches the results only through the model and
// the selection, the user through its own windows (parented to parent_window()) and the
// status text.
//
// Features are installed in the order of their registration, and each place, the
// menu and the start-up work list what they were given in that order: the order of
// the registration lines is the order of the buttons in a row.
//
// A new feature adds:
//   1. its folder app/features/<name>/ (its class, its windows and logic; workers go in
//      their module);
//   2. a class implementing Feature whose install() adds and connects its controls;
//   3. one line in register_built_in_features() (app/features/built_in.cpp).
#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/json_file.h"
#include "search/auction_item.h"

class QAction;
class QPushButton;
class QWidget;

namespace app {

class ResultsModel;

// The places of the main window that take the features' controls, named by where they
// are on screen. A place shows its controls in the order they were added.
enum class Place {
    TopStrip,             // the coloured strip under the menu bar, centred (yellow buttons)
    CheckRowField,        // the conditions' check row: under the district button
    CheckRowButton,       // the check row: under "지금 검색"
    CheckRowTail,         // the check row: the rest up to the panel's right edge
    NoticeRow,            // the morning-notice row, after its title
    Shortcuts,            // the row of outside-site shortcuts under the sale dates
    SelectedItemCheck,    // the row above the selected item's prices
    SelectedItemActions,  // the selected item's row, after its price summary
    Side,                 // right of the table, the window's whole height below the strip
};

class FeatureContext {
public:
    // The parent of the feature's windows and message boxes (the main window).
    virtual QWidget* parent_window() const = 0;
    // The options file (search/options.h): regions and categories.
    virtual const platform::Json& options() const = 0;
    // Shows a text in the status line beside "지금 검색", drawn at once: the searches'
    // and the checks' state over the rows.
    virtual void show_status(const QString& text) = 0;
    // A passing message in the window's status bar at the bottom (what a shortcut did),
    // which goes after a while or with the next one; an empty text takes it away at
    // once. The status line keeps what it said.
    virtual void show_message(const QString& text) = 0;

    // The results table's rows. The table fits its columns when rows change.
    virtual ResultsModel* results() const = 0;
    // The first selected row in table order, if any.
    virtual std::optional<int> selected_row() const = 0;
    // The text of a column of the first selected row, or absent after telling the user
    // why (no row selected: "먼저 표에서 물건을 선택하세요."; the cell empty or "-":
    // empty_message).
    virtual std::optional<QString> selected_value(search::Col column,
                                                  const QString& empty_message) = 0;
    // The selected row's data changed: the summary of the selection is drawn again.
    virtual void refresh_selection() = 0;
    // Calls on_row(row) when a row of the table is double-clicked.
    virtual void on_row_activated(std::function<void(int row)> on_row) = 0;
    // Calls on_click() when the selected item's price summary is clicked.
    virtual void on_selection_summary_clicked(std::function<void()> on_click) = 0;

    // An action at the end of the "설정" menu, after the window's own "비밀번호 변경".
    virtual QAction* add_menu_action(const QString& text) = 0;
    virtual void add_menu_separator() = 0;
    // A push button in a place, with its object name and button style (app/theme.h;
    // nullptr: the plain one).
    virtual QPushButton* add_button(Place place, const QString& text, const QString& object_name,
                                    const char* style = nullptr) = 0;
    // Any other control in a place (the place's panel becomes its parent).
    virtual void add_widget(Place place, QWidget* widget, int stretch = 0) = 0;
    // Work after the main window has opened: with a zero delay at once, right after
    // every feature was installed, in their order; otherwise that long after the opening.
    virtual void add_startup_work(std::chrono::milliseconds delay, std::function<void()> work) = 0;

protected:
    ~FeatureContext() = default;
};

class Feature {
public:
    virtual ~Feature() = default;
    // Called once, right after the main window was built: adds and connects the
    // feature's controls. The context lives as long as the feature.
    virtual void install(FeatureContext& context) = 0;
};

using FeatureList = std::vector<std::unique_ptr<Feature>>;

}  // namespace app
