// The morning notices' part of the main window: the summary line of the row
// "매일 아침 자동알림:" (the watches of 감시설정.json, or that every new item is
// announced) and the watch window, opened by "설정 변경" and by the menu entry
// "기간 한정 알림 설정". One watch window at a time: opening it again raises it.
#pragma once

#include <QPointer>

#include "app/feature_context.h"
#include "app/features/watch/watch_settings_dialog.h"

class QLabel;

namespace app {

class WatchFeature : public Feature {
public:
    void install(FeatureContext& context) override;

    // Sets the summary line from the watches file.
    void refresh_watch_summary();
    // Opens the watch window, or raises the one that is open.
    void show_watch_settings();
    WatchSettingsDialog* watch_window() const { return dialog_; }

private:
    QWidget* window_ = nullptr;
    const platform::Json* options_ = nullptr;
    QLabel* summary_ = nullptr;
    QPointer<WatchSettingsDialog> dialog_;
};

}  // namespace app
