#include "jobs/dispatch.h"

#include <cstdio>

#include "jobs/exit_status.h"

namespace jobs {

bool is_worker_role(const QStringList& arguments) {
    return arguments.size() >= 2 && arguments.at(1) == QStringLiteral("--worker");
}

int run_worker_role(const QStringList& arguments, const WorkerTable& table) {
    const QString name = arguments.size() >= 3 ? arguments.at(2) : QString();
    auto it = table.find(name);
    if (it == table.end()) {
        std::fprintf(stderr, "unknown worker: %s\n", name.toUtf8().constData());
        return exit_code(ExitStatus::UnknownWorker);
    }
    QStringList cut{arguments.at(0)};
    cut += arguments.mid(3);
    return it->second(cut);
}

}  // namespace jobs
