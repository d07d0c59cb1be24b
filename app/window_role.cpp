#include "app/window_role.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <chrono>

#include "app/background_work.h"
#include "app/dialogs.h"
#include "app/features/built_in.h"
#include "app/main_window.h"
#include "app/qt_translation.h"
#include "app/theme.h"
#include "platform/debug_log.h"
#include "platform/json_file.h"
#include "platform/paths.h"
#include "platform/process_tree.h"
#include "search/options.h"

namespace app {
namespace {

// A folder that changed this recently is kept even when no process names it: a window
// reads its worker's output up to a poll interval after the worker has ended. A
// temporary file of an atomic write that changed this recently may be a write of
// another process of ours (the morning run) and is kept too.
constexpr std::chrono::seconds LEFT_BEHIND_MIN_AGE{60};

}  // namespace

QStringList remove_left_behind_folders(const QString& temp_dir) {
    QStringList removed = platform::remove_unused_folders(
        temp_dir, {QStringLiteral("nurigom-job-??????"), QStringLiteral("nurigom-chrome-??????")},
        LEFT_BEHIND_MIN_AGE);
    for (const QString& path : removed)
        platform::append_debug_log(QStringLiteral("gui"),
                                   QStringLiteral("removed left-behind folder %1").arg(path));
    return removed;
}

QStringList remove_unfinished_writes_at_start() {
    QStringList removed;
    for (const QString& folder :
         {platform::program_dir(), platform::shared_settings_dir(), platform::user_data_dir()})
        removed += platform::remove_unfinished_writes(folder, LEFT_BEHIND_MIN_AGE);
    for (const QString& path : removed)
        platform::append_debug_log(QStringLiteral("gui"),
                                   QStringLiteral("removed an unfinished write %1").arg(path));
    return removed;
}

int run_window_role() {
    install_korean_qt_texts();  // before the first box or widget
    remove_unfinished_writes_at_start();
    if (!QFile::exists(platform::support_file(QString::fromUtf8(search::OPTIONS_PATH)))) {
        dialogs().error(nullptr, QStringLiteral("초기 설정 필요"),
                        QStringLiteral("지역_용도_목록.json 파일이 없습니다."));
        return 1;
    }
    remove_left_behind_folders(QDir::tempPath());
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        apply_theme(*application);
    }
    App window(built_in_features());
    window.show();
    const int status = QApplication::exec();
    wait_for_background_work();  // no thread may run on into the program's end
    return status;
}

}  // namespace app
