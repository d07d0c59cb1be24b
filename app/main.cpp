// The executable in its roles: `--worker <name> <paths>` runs one worker and ends;
// `--morning` runs the morning notices once (notify/morning_run.h) and ends; without
// arguments the window opens. This file is the one place that knows every worker
// module: the worker table is composed here.
#include <QApplication>
#include <QCoreApplication>

#include "app/window_role.h"
#include "jobs/dispatch.h"
#include "kakao/kakao_link.h"
#include "kakao/kakao_link_job.h"
#include "kakao/kakao_link_worker.h"
#include "landuse/land_use_job.h"
#include "landuse/land_use_worker.h"
#include "notify/morning_run.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "rights/rights_job.h"
#include "rights/rights_worker.h"
#include "search/sale_stats_job.h"
#include "search/sale_stats_worker.h"
#include "search/search_job.h"
#include "search/search_worker.h"

namespace {

const jobs::WorkerTable& worker_table() {
    // One line per worker module: {the contract's name, &module::main}.
    static const jobs::WorkerTable table = {
        {QString::fromUtf8(search::worker::WORKER_NAME), &search::worker::main},
        {QString::fromUtf8(kakao::link_worker::WORKER_NAME), &kakao::link_worker::main},
        {QString::fromUtf8(landuse::worker::WORKER_NAME), &landuse::worker::main},
        {QString::fromUtf8(rights::worker::WORKER_NAME), &rights::worker::main},
        {QString::fromUtf8(search::stats::worker::WORKER_NAME), &search::stats::worker::main},
    };
    return table;
}

// The morning run with the real search and land-use workers and KakaoTalk's send-to-me.
int run_morning_role() {
    notify::MorningParts parts;
    parts.search = [](const search::worker::ConditionRequest& request) {
        return notify::search_through_worker(request, notify::MORNING_SEARCH_LIMIT_S);
    };
    parts.send = &kakao::send_to_me;
    parts.facility_check = &notify::check_facility_through_worker;
    parts.case_search = &notify::cases_through_worker;
    return notify::morning_main(parts, platform::today());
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
    if (arguments.size() == 2 && arguments[1] == QStringLiteral("--morning")) {
        QCoreApplication core(argc, argv);
        platform::prepare_user_data();
        return run_morning_role();
    }
    QApplication gui(argc, argv);
    platform::prepare_user_data();
    return app::run_window_role();
}
