// Role dispatch of the executable: the worker role (`--worker <name> <paths>`) and
// the window role. Each worker module registers its `main` in the worker table
// (dispatch.cpp) when it is built.
#pragma once

#include <QStringList>
#include <functional>
#include <map>

namespace app {

// A worker's main routine: receives the cut argument list (executable, job arguments…)
// and returns the process's exit status.
using WorkerMain = std::function<int(const QStringList& argv)>;

const std::map<QString, WorkerMain>& worker_table();

// True when the arguments ask for the worker role.
bool is_worker_role(const QStringList& arguments);

// Runs the named worker with the argument list cut to the executable followed by the job
// arguments. An unknown name ends with exit status 2 and writes nothing.
int run_worker_role(const QStringList& arguments);

}  // namespace app
