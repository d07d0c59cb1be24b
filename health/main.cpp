// nurigom-health [quick|full]: the data source checks from the command line, one line
// per check, exit status 1 when a check failed (0 otherwise; skipped checks are no
// failure). "full" adds the court site search; any other argument means quick. Neither
// the log file nor the notice is written.
#include <QCoreApplication>
#include <cstdio>

#include "health/health_check.h"
#include "platform/paths.h"

int main(int argc, char** argv) {
    QCoreApplication core(argc, argv);
    platform::prepare_user_data();
    const QStringList args = QCoreApplication::arguments();
    const bool full = args.size() > 1 && args.at(1) == QStringLiteral("full");
    const std::vector<health::HealthResult> results =
        full ? health::run_full_checks() : health::run_quick_checks();
    bool failed = false;
    for (const auto& r : results) {
        std::printf("%s\n", health::format_line(r).toUtf8().constData());
        if (r.ok == false) failed = true;
    }
    std::fflush(stdout);
    return failed ? 1 : 0;
}
