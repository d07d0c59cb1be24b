/*
 * Opens the watch settings from the condition panel or the settings menu, and keeps the panel's
 * summary line in step with the stored watches. attach() must come first, since it sets the window
 * and label the other methods use.
 */
#include "app/watch_feature.h"

#include <QAction>
#include <QLabel>

#include "app/condition_panel.h"
#include "app/main_window.h"
#include "notify/new_items.h"

namespace app {

void WatchFeature::attach(MainWindowContext& context) {
    window_ = context.window;
    summary_ = context.conditions->watch_summary_label();
    QObject::connect(context.conditions, &ConditionPanel::watch_settings_requested, window_,
                     [this] { show_watch_settings(); });
    QObject::connect(context.settings_menu.watch_settings, &QAction::triggered, window_,
                     [this] { show_watch_settings(); });
    _refresh_watch_summary();
}

void WatchFeature::_refresh_watch_summary() {
    if (summary_) summary_->setText(notify::watch_summary_line(notify::load_watches()));
}

void WatchFeature::show_watch_settings() {
    // A dialog already held is brought to the front, so repeated requests do not stack up.
    if (dialog_) {
        dialog_->show();
        dialog_->raise();
        dialog_->activateWindow();
        return;
    }
    dialog_ =
        new WatchSettingsDialog(window_, window_->options(), [this] { _refresh_watch_summary(); });
    dialog_->show();
}

}  // namespace app
