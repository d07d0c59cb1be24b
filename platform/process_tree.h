// Child processes that never outlive their owner.
//
// A worker is started in a process group of its own (POSIX) or a job object
// that kills on close (Windows). kill_process_tree() takes down the process and
// every descendant, also those that moved into groups of their own (a browser
// started by the worker) and those orphaned meanwhile inside its group.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <chrono>
#include <vector>

namespace platform {

// One row of the process table.
struct ProcessInfo {
    qint64 pid = 0;
    qint64 ppid = 0;
    qint64 pgid = 0;
    char state = '?';         // as in /proc/<pid>/stat: R, S, D, Z (zombie), X (dead), ...
    QByteArray command_line;  // the arguments joined by blanks
};

// Every process of the machine that can be read now (Linux: /proc). Empty where the
// process table cannot be read this way; the helpers below are built on it and so
// find nothing there either.
std::vector<ProcessInfo> process_table();

// Living (neither zombie nor dead) members of the process group pgid.
std::vector<qint64> live_group_members(qint64 pgid);

// Living processes whose command line contains needle.
std::vector<qint64> live_processes_with(const QByteArray& needle);

// Removes, with everything inside, the folders directly in `parent` whose names match
// one of `name_patterns` (QDir wildcards), that belong to this user, that no living
// process's command line mentions, and that have not changed for at least `min_age`
// (a folder whose last worker has just ended may still be read by its window). Removes
// nothing where the process table cannot be read. Returns the paths removed.
QStringList remove_unused_folders(const QString& parent, const QStringList& name_patterns,
                                  std::chrono::seconds min_age);

// Call before QProcess::start: the child becomes the leader of a new process
// group (POSIX) or is created without a console window and put into a kill-on-close
// job object once started (Windows). Either way it dies with this process: on Linux
// the kernel kills it when the thread that started it ends (PR_SET_PDEATHSIG; a child
// whose parent is gone before that is set ends at once), on Windows the job object's
// last handle goes with this process. Start such children from a thread that lives as
// long as they should (the main thread).
void start_in_own_group(QProcess& process);

// The children this process must take down when it is told to end. A process that
// calls end_children_on_termination() kills, on SIGTERM or SIGINT (Windows: Ctrl+C,
// Ctrl+Break, a closed console), every child registered at that moment with its process
// group (Windows: its process tree) and then ends as the signal would have ended it.
// jobs::WorkerJob registers every worker it starts and unregisters it at its end. At
// most MAX_OWNED_CHILDREN at once; further ones are still killed by the death rule above.
inline constexpr int MAX_OWNED_CHILDREN = 16;
void register_owned_child(qint64 pid);
void unregister_owned_child(qint64 pid);
void end_children_on_termination();

// Kills pid and all its descendants forcibly, without waiting for them.
// Safe to call for a pid that has already ended.
void kill_process_tree(qint64 pid);

// Kills every process still in the process group pgid (a worker started with
// start_in_own_group leads one whose id is its own pid) and their descendants: what a
// worker that has already ended left behind. Refuses 0, 1 and the caller's own group.
void kill_process_group_tree(qint64 pgid);

// All living descendants of pid (children, grandchildren, …), not pid itself.
std::vector<qint64> descendant_pids(qint64 pid);

bool process_alive(qint64 pid);

}  // namespace platform
