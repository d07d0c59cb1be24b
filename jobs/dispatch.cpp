/*
 * Turns a command line into a call of one worker from a table, and gives workers that exchange
 * JSON files a common start and end. The helpers for reading and writing hand failures back as
 * ExitStatus values and leave ending the process to their caller.
 */
#include "jobs/dispatch.h"

#include <cstdio>
#include <exception>

#include "jobs/exit_status.h"
#include "platform/debug_log.h"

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
    // {app, --worker, w, a, b} becomes {app, a, b}, so a worker finds its first job argument at
    // index 1.
    QStringList cut{arguments.at(0)};
    cut += arguments.mid(3);
    return it->second(cut);
}

std::variant<WorkerFiles, ExitStatus> read_worker_files(const QStringList& argv,
                                                        const char* log_tag) {
    // Three entries are the executable and the two paths; further ones are accepted and left to
    // the worker.
    if (argv.size() < 3) {
        platform::append_debug_log(platform::pid_tag(log_tag),
                                   QStringLiteral("worker needs <in.json> <out.json>"));
        return ExitStatus::MissingArguments;
    }
    WorkerFiles files{argv.at(1), argv.at(2), platform::read_json_file(argv.at(1))};
    // Valid JSON of another type, such as an array, is refused too.
    if (!files.input.is_object()) {
        platform::append_debug_log(
            platform::pid_tag(log_tag),
            QStringLiteral("cannot read the input object from %1").arg(files.in_path));
        return ExitStatus::InputUnreadable;
    }
    return files;
}

ExitStatus write_worker_reply(const QString& out_path, const platform::Json& reply,
                              const char* log_tag, const QString& finished) {
    // A failed write becomes a status here, so the worker can still end with a defined number.
    try {
        platform::write_json_file(out_path, reply, platform::JsonStyle::Job);
    } catch (const std::exception& e) {
        platform::append_process_log(
            log_tag,
            QStringLiteral("cannot write %1: %2").arg(out_path, QString::fromUtf8(e.what())));
        return ExitStatus::OutputUnwritable;
    }
    platform::append_process_log(log_tag, QStringLiteral("%1, wrote %2").arg(finished, out_path));
    return ExitStatus::Ok;
}

}  // namespace jobs
