// The executable in its two roles: `--worker <name> <paths>` runs one worker and
// ends; without arguments the window opens.
#include <QApplication>
#include <QCoreApplication>

#include "app/dispatch.h"
#include "app/window_role.h"
#include "platform/paths.h"

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);

    if (app::is_worker_role(arguments)) {
        QCoreApplication core(argc, argv);
        platform::prepare_user_data();
        return app::run_worker_role(QCoreApplication::arguments());
    }
    QApplication gui(argc, argv);
    platform::prepare_user_data();
    return app::run_window_role();
}
