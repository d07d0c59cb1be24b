// The read-only data files beside the executable, checked once after the login: a file
// that is present but damaged would otherwise only show as empty choices (no regions,
// no courts), so the user is told which one it is and that a reinstall restores it.
#pragma once

#include <QStringList>

class QWidget;

namespace app {

// The names of the data files that are present but do not read as the JSON their
// readers expect (지역_용도_목록.json: an object; 법원_목록.json: an array), in that
// order. A missing file is not listed here (the window role refuses to start without
// the options file; a missing court list is a list without courts).
QStringList damaged_data_files();

// One error box naming the damaged files, when there are any; returns their names.
QStringList report_damaged_data_files(QWidget* parent);

}  // namespace app
