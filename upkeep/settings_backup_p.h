// 설정백업, inside the module: where each backed-up file lives and the member-name rule.
// The module's sources and its tests include this; the rest uses upkeep/settings_backup.h.
#pragma once

#include "upkeep/settings_backup.h"

namespace upkeep {

// The location of a backed-up file: the shared Kakao settings file for 카카오_설정.json,
// the program folder for every other name.
QString _backup_source_path(const QString& fname);

// The name as one of BACKUP_FILES when it is exactly one of them (no folder part of any
// kind), else empty.
QString _recognised_name(const QString& member_name);

}  // namespace upkeep
