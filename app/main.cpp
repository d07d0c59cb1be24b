// The executable in its two roles: `--worker <name> <paths>` runs one worker and
// ends; without arguments the window opens. This file is the one place that knows
// every worker module: the worker table is composed here.
#include <QApplication>
#include <QCoreApplication>

#include "app/window_role.h"
#include "jobs/dispatch.h"
#include "platform/paths.h"
#include "rights/rights_worker.h"
#include "search/search_worker.h"

namespace {

const jobs::WorkerTable& worker_table() {
    // One line per worker module: {name, &module::main}.
    static const jobs::WorkerTable table = {
        {QStringLiteral("경매검색_워커"), &경매검색_워커::main},
        {QStringLiteral("권리분석_워커"), &권리분석_워커::main},
    };
    return table;
}

}  // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);

    if (jobs::is_worker_role(arguments)) {
        QCoreApplication core(argc, argv);
        platform::prepare_user_data();
        return jobs::run_worker_role(QCoreApplication::arguments(), worker_table());
    }
    QApplication gui(argc, argv);
    platform::prepare_user_data();
    return app::run_window_role();
}
