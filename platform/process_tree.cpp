/*
 * Finds, watches and kills processes, so that children and whatever they started do not outlive
 * their owner. On Linux the queries and the kill passes work on snapshots of /proc; on Windows
 * descendants come from a Toolhelp snapshot and the child's lifetime is tied to a job object.
 * start_in_own_group has to be applied before the child starts, and the child's pid is registered
 * once known. The slots of g_owned are the state shared with the termination handlers, which kill
 * every pid found there before the process ends.
 */
#include "platform/process_tree.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <set>

#ifdef _WIN32
#include <windows.h>
// after windows.h, which it needs
#include <tlhelp32.h>
#else
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#endif

namespace platform {

namespace {

// The registered children; 0 is a free slot. Lock-free, so a signal handler may read it.
std::atomic<qint64> g_owned[MAX_OWNED_CHILDREN];

#ifdef __linux__
// One process from /proc/<pid>/stat and /proc/<pid>/cmdline.
std::optional<ProcessInfo> read_process(qint64 pid, bool with_command_line) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // A process may end between the listing of /proc and this read; it is then simply left out.
    if (!stat.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray line = stat.readAll();
    // "pid (comm) state ppid pgrp ..." - comm may hold spaces and parentheses.
    const int close = line.lastIndexOf(')');
    if (close < 0) return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 3) return std::nullopt;
    ProcessInfo info;
    info.pid = pid;
    info.state = fields[0].isEmpty() ? '?' : fields[0][0];
    info.ppid = fields[1].toLongLong();
    info.pgid = fields[2].toLongLong();
    if (with_command_line) {
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmd.open(QIODevice::ReadOnly)) {
            info.command_line = cmd.readAll();
            // The kernel ends each argument with a NUL. Dropping the last one first keeps a
            // trailing blank out: "a\0b\0" becomes "a b".
            if (info.command_line.endsWith('\0')) info.command_line.chop(1);
            info.command_line.replace('\0', ' ');
        }
    }
    return info;
}
#endif

bool living(const ProcessInfo& p) {
    return p.state != 'Z' && p.state != 'X';
}

// The process table; command lines only when asked for (the kill passes need none).
std::vector<ProcessInfo> read_table([[maybe_unused]] bool with_command_lines) {
    std::vector<ProcessInfo> table;
#ifdef __linux__
    const QStringList entries =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        // Entries such as "self" or "meminfo" are not numbers and so no processes.
        if (!ok) continue;
        if (auto info = read_process(pid, with_command_lines)) table.push_back(std::move(*info));
    }
#endif
    return table;
}

}  // namespace

void register_owned_child(qint64 pid) {
    // Zero marks a free slot, and a negative pid would turn the later kill into a group signal.
    if (pid <= 0) return;
    for (auto& slot : g_owned) {
        // Set anew for each slot, because a failed exchange stores the value it found here. After
        // a slot holding 500, a reused variable would look for 500 instead of a free slot. When
        // all slots are taken the pid is not recorded.
        qint64 free = 0;
        if (slot.compare_exchange_strong(free, pid)) return;
    }
}

// Goes through every slot without stopping early, so a pid registered twice is cleared completely.
// Call it once the child has ended, since the system may give its pid to an unrelated process that
// the handler would then kill.
void unregister_owned_child(qint64 pid) {
    if (pid <= 0) return;
    for (auto& slot : g_owned) {
        qint64 expected = pid;
        slot.compare_exchange_strong(expected, 0);
    }
}

std::vector<ProcessInfo> process_table() {
    return read_table(true);
}

std::vector<qint64> live_group_members(qint64 pgid) {
    std::vector<qint64> out;
    for (const ProcessInfo& p : read_table(false))
        if (p.pgid == pgid && living(p)) out.push_back(p.pid);
    return out;
}

std::vector<qint64> live_processes_with(const QByteArray& needle) {
    std::vector<qint64> out;
    // Every command line contains the empty text, so an empty needle would otherwise match each
    // living process.
    if (needle.isEmpty()) return out;
    for (const ProcessInfo& p : process_table())
        if (living(p) && p.command_line.contains(needle)) out.push_back(p.pid);
    return out;
}

QStringList remove_unused_folders(const QString& parent, const QStringList& name_patterns,
                                  std::chrono::seconds min_age) {
    QStringList removed;
    const std::vector<ProcessInfo> table = process_table();
    if (table.empty()) return removed;  // nothing can be known to be unused
    // With min_age of 3600 seconds at 12:00, a folder changed at 11:30 is kept and one changed at
    // 10:30 may go.
    const QDateTime changed_before =
        QDateTime::currentDateTimeUtc().addSecs(-static_cast<qint64>(min_age.count()));
    const QDir dir(parent);
    const QFileInfoList folders =
        dir.entryInfoList(name_patterns, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& folder : folders) {
        // A link is passed over, so that nothing is removed through it in a folder elsewhere.
        if (folder.isSymLink()) continue;
#ifndef _WIN32
        if (folder.ownerId() != ::getuid()) continue;
#endif
        if (folder.lastModified().toUTC() > changed_before) continue;
        // Command lines are raw bytes, so the path is encoded as file names are before the search.
        // The match is by substring and errs towards keeping: a process that mentions /tmp/w10
        // also protects /tmp/w1.
        const QByteArray path = QFile::encodeName(folder.absoluteFilePath());
        const bool in_use = std::any_of(table.begin(), table.end(), [&](const ProcessInfo& p) {
            return living(p) && p.command_line.contains(path);
        });
        if (in_use) continue;
        // Only folders that went completely are reported; when some entry cannot be deleted the
        // path is left out.
        if (QDir(folder.absoluteFilePath()).removeRecursively())
            removed << folder.absoluteFilePath();
    }
    return removed;
}

#ifndef _WIN32

namespace {

std::map<qint64, ProcessInfo> table_by_pid() {
    std::map<qint64, ProcessInfo> table;
    for (ProcessInfo& p : read_table(false)) table.emplace(p.pid, std::move(p));
    return table;
}

// Walks the parent links with an explicit stack. With 11 a child of 10 and 12 a child of 11, root
// 10 gives 11 and 12. The root is in seen from the start, so it is never returned, and links that
// form a loop, possible as the table is not read in one instant, cannot keep the walk going.
std::vector<qint64> descendants_in(const std::map<qint64, ProcessInfo>& table, qint64 root) {
    std::multimap<qint64, qint64> children;
    for (const auto& [pid, info] : table) children.emplace(info.ppid, pid);
    std::vector<qint64> out;
    std::vector<qint64> stack{root};
    std::set<qint64> seen{root};
    while (!stack.empty()) {
        const qint64 p = stack.back();
        stack.pop_back();
        auto [first, last] = children.equal_range(p);
        for (auto it = first; it != last; ++it) {
            if (seen.insert(it->second).second) {
                out.push_back(it->second);
                stack.push_back(it->second);
            }
        }
    }
    return out;
}

}  // namespace

void start_in_own_group(QProcess& process) {
    // Taken before the fork: the child compares it with its own getppid(), which changes once the
    // parent has died and the child has been adopted.
    const pid_t owner = ::getpid();
    // Runs in the child between fork and exec, where only async-signal-safe calls are allowed;
    // hence plain system calls and a captured number.
    process.setChildProcessModifier([owner] {
        ::setpgid(0, 0);
#ifdef __linux__
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != owner) ::_exit(111);  // the owner died before the rule was set
#else
        (void)owner;
#endif
    });
}

namespace {

// Every registered child with its process group (which it leads), without locks or
// allocation: called from a signal handler.
void kill_owned_children() {
    for (auto& slot : g_owned) {
        const qint64 pid = slot.load();
        // Both signals below are needed: a child that does not lead its group yet is missed by the
        // group signal and reached by its pid.
        if (pid <= 0) continue;
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
}

void on_termination(int sig) {
    // Only async-signal-safe calls. What the children started in groups of their own (a
    // browser) dies with them: see the death rule of start_in_own_group.
    kill_owned_children();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

}  // namespace

void end_children_on_termination() {
    struct sigaction action {};
    action.sa_handler = &on_termination;
    sigemptyset(&action.sa_mask);
    // The default action is back as soon as the handler is entered. The signal raised in the
    // handler stays blocked until it returns and then ends the process, so the parent sees a death
    // by that signal and not an ordinary exit.
    action.sa_flags = SA_RESETHAND;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

std::vector<qint64> descendant_pids(qint64 pid) {
    const auto table = table_by_pid();
    std::vector<qint64> out;
    for (qint64 p : descendants_in(table, pid)) {
        auto it = table.find(p);
        if (it != table.end() && it->second.state != 'Z') out.push_back(p);
    }
    return out;
}

bool process_alive(qint64 pid) {
    if (pid <= 0) return false;
#ifdef __linux__
    // A zombie still answers signal 0, so the state from /proc is asked first; the probe below,
    // which delivers nothing, serves where no entry could be read.
    if (const auto info = read_process(pid, false)) return info->state != 'Z';
#endif
    return ::kill(static_cast<pid_t>(pid), 0) == 0;
}

void kill_process_tree(qint64 pid) {
    if (pid <= 0) return;
    const pid_t own_group = ::getpgrp();
    // Stop first so that nothing forks while the tree is collected, then kill.
    // Repeat: a fork that raced the first pass is caught by the next one.
    for (int pass = 0; pass < 3; ++pass) {
        const auto table = table_by_pid();
        std::vector<qint64> victims = descendants_in(table, pid);
        // The root is added even when the table lacks it, so it is signalled also where no process
        // table can be read.
        victims.push_back(pid);
        std::set<qint64> groups;
        for (qint64 v : victims) {
            auto it = table.find(v);
            // Signalling the caller's own group would stop the caller itself, and group 1 would
            // become kill(-1), which addresses every process it may signal. A victim in such a
            // group is still reached by its pid.
            if (it != table.end() && it->second.pgid > 1 && it->second.pgid != own_group) {
                groups.insert(it->second.pgid);
            }
        }
        // The group signals also reach orphans, whose parent link no longer leads to the root but
        // whose group is still that of a victim.
        for (qint64 g : groups) ::kill(-static_cast<pid_t>(g), SIGSTOP);
        for (qint64 v : victims) ::kill(static_cast<pid_t>(v), SIGSTOP);
        for (qint64 g : groups) ::kill(-static_cast<pid_t>(g), SIGKILL);
        for (qint64 v : victims) ::kill(static_cast<pid_t>(v), SIGKILL);
        // Another pass is needed only while descendants or further groups show up. Worker 200 with
        // browser 201 in its own group gives two victims and two groups; once the table shows
        // nothing below 200, one victim and at most one group remain and the loop ends.
        if (victims.size() == 1 && groups.size() <= 1) break;
    }
}

void kill_process_group_tree(qint64 pgid) {
    // Negated, 0 would address the caller's own group and 1 every process that may be signalled.
    if (pgid <= 1 || pgid == ::getpgrp()) return;
    std::vector<qint64> members;
    for (const ProcessInfo& p : process_table()) {
        if (p.pgid == pgid) members.push_back(p.pid);
    }
    ::kill(-static_cast<pid_t>(pgid), SIGKILL);
    for (qint64 m : members) kill_process_tree(m);
}

#else  // _WIN32

namespace {

std::vector<std::pair<qint64, qint64>> snapshot_parents() {
    std::vector<std::pair<qint64, qint64>> out;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return out;
    PROCESSENTRY32W entry;
    // Process32FirstW fails unless the size is set beforehand.
    entry.dwSize = sizeof(entry);
    if (Process32FirstW(snap, &entry)) {
        do {
            out.emplace_back(entry.th32ProcessID, entry.th32ParentProcessID);
        } while (Process32NextW(snap, &entry));
    }
    CloseHandle(snap);
    return out;
}

}  // namespace

void start_in_own_group(QProcess& process) {
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
        // Added to the flags Qt has already set, not put in their place.
        args->flags |= CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP;
    });
    // The pid needed to open the child exists only after the start, so the job is attached in this
    // signal.
    QObject::connect(&process, &QProcess::started, &process, [&process] {
        HANDLE job = CreateJobObjectW(nullptr, nullptr);
        if (!job) return;
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof(limits));
        // These two rights are what AssignProcessToJobObject demands of the process handle.
        HANDLE child = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE,
                                   static_cast<DWORD>(process.processId()));
        if (child) {
            AssignProcessToJobObject(job, child);
            CloseHandle(child);
        }
        // The job handle stays open for the life of the QProcess; closing it kills the tree.
        QObject::connect(&process, &QObject::destroyed, [job] { CloseHandle(job); });
    });
}

std::vector<qint64> descendant_pids(qint64 pid) {
    const auto table = snapshot_parents();
    std::vector<qint64> out;
    std::vector<qint64> stack{pid};
    // Windows keeps a parent's id after that parent has ended and may reuse the number, so links
    // can form loops; each pid is therefore taken once.
    std::set<qint64> seen{pid};
    while (!stack.empty()) {
        const qint64 p = stack.back();
        stack.pop_back();
        for (const auto& [child, parent] : table) {
            if (parent == p && seen.insert(child).second) {
                out.push_back(child);
                stack.push_back(child);
            }
        }
    }
    return out;
}

bool process_alive(qint64 pid) {
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!h) return false;
    // A process handle is signalled once the process has ended, so a wait of zero that times out
    // means it still runs. Opening alone proves nothing, as an ended process can be opened while
    // others hold handles to it.
    const bool alive = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return alive;
}

void kill_process_tree(qint64 pid) {
    if (pid <= 0) return;  // 0 is the system's idle process, never ours
    std::vector<qint64> victims = descendant_pids(pid);
    // The parent goes first, so that it cannot start replacements while its descendants are being
    // ended.
    victims.insert(victims.begin(), pid);
    for (qint64 v : victims) {
        HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(v));
        if (h) {
            TerminateProcess(h, 1);
            CloseHandle(h);
        }
    }
}

void kill_process_group_tree(qint64) {
    // Windows has no process groups to sweep: the kill-on-close job object of the
    // worker takes down everything it started when the worker's handle goes.
}

namespace {

void kill_owned_children() {
    for (auto& slot : g_owned) {
        const qint64 pid = slot.load();
        if (pid > 0) kill_process_tree(pid);
    }
}

BOOL WINAPI on_console_event(DWORD event) {
    // FALSE hands other events on to the next handler in the chain.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    // The handler runs on a thread of its own; ending the process from here is allowed.
    kill_owned_children();
    // Does not return. The job handles close with the process, which also ends children that found
    // no free slot.
    ExitProcess(1);
    return TRUE;
}

}  // namespace

void end_children_on_termination() {
    SetConsoleCtrlHandler(&on_console_event, TRUE);
}

#endif

}  // namespace platform
