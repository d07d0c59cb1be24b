// Child processes that never outlive their owner.
//
// A worker is started in a process group of its own (POSIX) or a job object
// that kills on close (Windows). kill_process_tree() takes down the process and
// every descendant, also those that moved into groups of their own (a browser
// started by the worker) and those orphaned meanwhile inside its group.
#pragma once

#include <QProcess>
#include <vector>

namespace platform {

// Call before QProcess::start: the child becomes the leader of a new process
// group (POSIX) or is created without a console window and put into a kill-on-close
// job object once started (Windows).
void start_in_own_group(QProcess& process);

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
