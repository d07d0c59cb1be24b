// Chrome's process: where it is found (find_chrome, declared in browser.h), its start in
// a fresh profile directory with the flags of a quiet headless browser and the protocol
// pipes of a CdpPipe (descriptors 3 and 4, or inherited handles on Windows), and its end.
//
// POSIX: Chrome leads a process group of its own and gets PR_SET_PDEATHSIG(SIGKILL)
// (Linux); a watchdog (/bin/sh, own group) forked in Chrome's pre-exec child waits on a
// pipe whose only writer is the owning process and, when the owner dies, kills Chrome's
// group and removes the profile. kill_everything() kills the process tree and the group
// and sweeps the processes whose command line names the profile (crash handlers that
// left the group). Windows: a kill-on-close job object (platform::start_in_own_group).
// Internal to the driver.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

namespace browser {

struct LaunchOptions;
class CdpPipe;

class ChromeProcess {
public:
    ChromeProcess();
    ChromeProcess(const ChromeProcess&) = delete;
    ChromeProcess& operator=(const ChromeProcess&) = delete;

    // Finds (or checks) the executable, makes the profile directory and the pipes of
    // `pipe` (CdpPipe::create) and starts Chrome headless on about:blank with the pipe's
    // child ends; throws LaunchError. The child ends are closed here afterwards.
    void start(const LaunchOptions& options, CdpPipe& pipe);
    bool running() const { return process_.state() != QProcess::NotRunning; }
    int exit_code() const { return process_.exitCode(); }
    // What Chrome printed last, on a line of its own ("" when nothing), for messages.
    QString output_tail();

    // Kills the process tree and the group, closes the watchdog's pipe and sweeps every
    // process that mentions the profile; waits up to 3 s for them to be gone.
    void kill_everything();
    // Removes the profile directory (a few tries).
    void remove_profile();

    QProcess& process() { return process_; }
    QString executable() const { return exe_; }
    QString profile() const { return profile_; }
    qint64 pid() const { return pid_; }

private:
    QProcess process_;
    QString exe_, profile_;
    qint64 pid_ = 0;
    int watchdog_fd_ = -1;
    QByteArray output_;
};

}  // namespace browser
