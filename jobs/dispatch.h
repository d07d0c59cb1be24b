// Role dispatch of the executable: the worker role (`--worker <name> <paths>`).
//
// The worker table is composed by the executable (app/main.cpp), which is the one
// place that knows every worker module; this module only cuts the argument list and
// calls the worker that the table names.
#pragma once

#include <QStringList>
#include <functional>
#include <map>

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

}  // namespace jobs
