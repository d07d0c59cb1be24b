#include "app/window_role.h"

#include <QApplication>
#include <QFile>

#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/theme.h"
#include "platform/paths.h"
#include "search/options.h"

namespace app {

int run_window_role() {
    if (!QFile::exists(platform::program_file(QString::fromUtf8(경매검색::OPTIONS_PATH)))) {
        dialogs().error(nullptr, QStringLiteral("초기 설정 필요"),
                        QStringLiteral("지역_용도_목록.json 파일이 없습니다."));
        return 1;
    }
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        apply_theme(*application);
    }
    App window;
    window.show();
    return QApplication::exec();
}

}  // namespace app
