// Role dispatch of the executable: the worker role (`--worker <name> <paths>`).
//
// The worker table is composed by the executable (app/main.cpp), which is the one
// place that knows every worker module; this module only cuts the argument list and
// calls the worker that the table names.
#pragma once

#include <QStringList>
#include <functional>
#include <map>
#include <variant>

#include "jobs/exit_status.h"
#include "platform/json_file.h"

namespace jobs {

// A worker's main routine: receives the cut argument list (executable, job arguments…)
// and returns the process's exit status (jobs/exit_status.h).
using WorkerMain = std::function<int(const QStringList& argv)>;
using WorkerTable = std::map<QString, WorkerMain>;

// True when the arguments ask for the worker role.
bool is_worker_role(const QStringList& arguments);

// Runs the named worker with the argument list cut to the executable followed by the job
// arguments. An unknown name ends with ExitStatus::UnknownWorker and writes nothing.
int run_worker_role(const QStringList& arguments, const WorkerTable& table);

// The files of a worker that reads one input object and writes one output file: its cut
// argument list is the executable, <in.json>, <out.json> and perhaps more.
struct WorkerFiles {
    QString in_path;
    QString out_path;
    platform::Json input;  // a JSON object
};

// Reads the input object of such a worker. Without both paths (MissingArguments) or
// when in.json holds no JSON object (InputUnreadable), writes why into the debug log
// under log_tag and gives the status that the worker ends with.
std::variant<WorkerFiles, ExitStatus> read_worker_files(const QStringList& argv,
                                                        const char* log_tag);

// Writes the reply of such a worker to out.json, the end of its run: Ok, with the line
// "<finished>, wrote <out.json>" in the debug log under log_tag, or OutputUnwritable when
// the file cannot be written, with why in the log.
ExitStatus write_worker_reply(const QString& out_path, const platform::Json& reply,
                              const char* log_tag, const QString& finished);

}  // namespace jobs
