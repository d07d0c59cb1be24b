// The settings backup on the main window: "설정 백업(내보내기)" and "설정 복원(가져오기)"
// of the "설정" menu, and the one-time tip about them shortly after the login. The
// files and the archive are 설정백업's (upkeep/settings_backup.h); this feature asks,
// answers and reports through the dialog seam (app/dialogs.h).
#pragma once

#include <QString>

#include "app/feature_context.h"

class QWidget;

namespace app {

class BackupFeature : public Feature {
public:
    void install(FeatureContext& context) override;
};

// The menu entries' handlers, with the window as the parent of their dialogs.
void backup_settings(QWidget* parent);
void restore_settings(QWidget* parent);

}  // namespace app
