/*
 * Maps a worker name from the command line to its main routine and runs it.
 */
#include "app/dispatch.h"

#include <cstdio>

#include "search/search_worker.h"


namespace app {

const std::map<QString, WorkerMain>& worker_table() {
    // One line per worker module: {name, &module::main}.
    static const std::map<QString, WorkerMain> table = {
        {QStringLiteral("경매검색_워커"), &경매검색_워커::main},
    };
    return table;
}

bool is_worker_role(const QStringList& arguments) {
    return arguments.size() >= 2 && arguments.at(1) == QStringLiteral("--worker");
}

int run_worker_role(const QStringList& arguments) {
    // A missing name becomes an empty string, which is not in the table and ends in status 2 as
    // well.
    const QString name = arguments.size() >= 3 ? arguments.at(2) : QString();
    const auto& table = worker_table();
    auto it = table.find(name);
    if (it == table.end()) {
        std::fprintf(stderr, "unknown worker: %s\n", name.toUtf8().constData());
        return 2;
    }
    // {exe, --worker, name, a, b} becomes {exe, a, b}.
    QStringList cut{arguments.at(0)};
    cut += arguments.mid(3);
    return it->second(cut);
}

}  // namespace app
