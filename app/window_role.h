// The window role: refuses to start without the options file, otherwise removes what
// killed windows and workers left in the temporary folder, applies the theme to the
// application, builds the window App and runs the event loop.
#pragma once

#include <QString>
#include <QStringList>

namespace app {

int run_window_role();

// Removes the job folders ("nurigom-job-XXXXXX", jobs/worker_job.cpp) and browser
// profiles ("nurigom-chrome-XXXXXX", platform/browser/chrome_process.cpp) in temp_dir
// that no running process uses (see platform::remove_unused_folders). Returns the
// paths removed.
QStringList remove_left_behind_folders(const QString& temp_dir);

}  // namespace app
