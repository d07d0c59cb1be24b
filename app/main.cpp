// The executable in its roles: `--worker <name> <paths>` runs one worker and ends;
// `--morning` runs the morning notices once (notify/morning_run.h) and ends; without
// arguments the window opens. This file is the one place that knows every worker
// module: the worker table is composed here.
#include <QApplication>
#include <QCoreApplication>

#include "app/window_role.h"
#include "jobs/dispatch.h"
#include "kakao/kakao_link.h"
#include "kakao/kakao_link_worker.h"
#include "landuse/land_use_worker.h"
#include "notify/morning_run.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "rights/rights_worker.h"
#include "search/search_worker.h"

namespace {

const jobs::WorkerTable& worker_table() {
    // One line per worker module: {name, &module::main}.
    static const jobs::WorkerTable table = {
        {QStringLiteral("경매검색_워커"), &경매검색_워커::main},
        {QStringLiteral("카카오_연동_워커"), &카카오_연동_워커::main},
        {QStringLiteral("토지이용계획_워커"), &토지이용계획_워커::main},
        {QStringLiteral("권리분석_워커"), &권리분석_워커::main},
    };
    return table;
}

// The morning run with the real search and land-use workers and KakaoTalk's send-to-me.
int run_morning_role() {
    신규물건_알림::MorningParts parts;
    parts.search = [](const 경매검색_워커::ConditionRequest& request) {
        return 신규물건_알림::search_through_worker(request, 신규물건_알림::MORNING_SEARCH_LIMIT_S);
    };
    parts.send = &카카오알림::send_to_me;
    parts.facility_check = &신규물건_알림::check_facility_through_worker;
    return 신규물건_알림::morning_main(parts, platform::today());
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
