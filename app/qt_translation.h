// Qt's own texts in Korean: the standard buttons of message boxes ("확인", "취소", …),
// the file dialogs' labels, the context menus of text fields.
#pragma once

#include <QString>

namespace app {

// Installs Qt's Korean translation (qtbase_ko.qm) into the running application: from
// the folder translations/ beside the executable (the packaged program ships it
// there), else from Qt's own translations folder (QLibraryInfo::TranslationsPath).
// Also names the message box's details button "자세히". Returns the file loaded, empty
// when none was found: then Qt speaks English, and the debug log says so; never a
// failure. Call it before the first widget; calling it again changes nothing.
QString install_korean_qt_texts();

}  // namespace app
