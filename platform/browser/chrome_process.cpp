// Chrome's process: found, started with its watchdog, killed with everything it left.
#include "platform/browser/chrome_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <vector>

#include "platform/browser/browser.h"
#include "platform/browser/cdp_pipe.h"
#include "platform/process_tree.h"
#include "platform/service_addresses.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
extern char** environ;
#endif

namespace browser {

namespace {

#ifndef _WIN32
// Live (non-zombie) members of a process group (the process table; where it cannot be
// read, a kill probe).
int live_group_members(qint64 pgid) {
#ifdef __linux__
    return static_cast<int>(platform::live_group_members(pgid).size());
#else
    return ::kill(-static_cast<pid_t>(pgid), 0) == 0 ? 1 : 0;
#endif
}

// Live processes whose command line mentions `text` (the unique profile path): Chrome's
// own, the watchdog, and crash handlers that left the process group.
std::vector<pid_t> processes_mentioning(const QString& text) {
    std::vector<pid_t> out;
    if (text.isEmpty()) return out;
    for (qint64 p : platform::live_processes_with(QFile::encodeName(text)))
        if (p != ::getpid()) out.push_back(static_cast<pid_t>(p));
    return out;
}

// Async-signal-safe decimal conversion for the forked child.
void format_pid(pid_t value, char* out) {
    char tmp[24];
    int n = 0;
    unsigned long v = static_cast<unsigned long>(value);
    do {
        tmp[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v && n < 23);
    for (int i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
    out[n] = '\0';
}
#endif

}  // namespace

ChromeSearch find_chrome() {
    ChromeSearch s;
    auto usable = [](const QString& path) {
        const QFileInfo fi(path);
        return fi.exists() && fi.isFile() && fi.isExecutable();
    };
    const QString setting = platform::chrome_path_setting();
    if (!setting.isEmpty()) {
        s.tried << QStringLiteral("setting \"chrome\" in %1: %2")
                       .arg(QString::fromUtf8(platform::SERVICE_ADDRESSES_FILE), setting);
        if (usable(setting)) {
            s.path = QFileInfo(setting).absoluteFilePath();
            return s;
        }
    }
#ifdef _WIN32
    const char* vars[] = {"LOCALAPPDATA", "PROGRAMFILES", "PROGRAMFILES(X86)"};
    for (const char* v : vars) {
        const QString base = qEnvironmentVariable(v);
        if (base.isEmpty()) continue;
        const QString path =
            QDir(base).filePath(QStringLiteral("Google/Chrome/Application/chrome.exe"));
        s.tried << QDir::toNativeSeparators(path);
        if (usable(path)) {
            s.path = path;
            return s;
        }
    }
#else
    const QString google = QStringLiteral("/opt/google/chrome/chrome");
    s.tried << google;
    if (usable(google)) {
        s.path = google;
        return s;
    }
    for (const char* name :
         {"google-chrome", "google-chrome-stable", "chromium", "chromium-browser"}) {
        const QString n = QString::fromLatin1(name);
        s.tried << QStringLiteral("%1 on PATH").arg(n);
        const QString found = QStandardPaths::findExecutable(n);
        if (found.isEmpty()) continue;
        // Debian's /usr/bin/chromium is a shell wrapper around the real binary.
        QFile f(found);
        if (f.open(QIODevice::ReadOnly) && f.read(2) == "#!") {
            for (const char* real :
                 {"/usr/lib/chromium/chromium", "/usr/lib/chromium-browser/chromium-browser"}) {
                if (usable(QString::fromLatin1(real))) {
                    s.path = QString::fromLatin1(real);
                    return s;
                }
            }
        }
        s.path = found;
        return s;
    }
#endif
    return s;
}

ChromeProcess::ChromeProcess() {
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, &process_, [this] {
        output_ += process_.readAllStandardOutput();
        if (output_.size() > 65536) output_ = output_.right(32768);
    });
}

void ChromeProcess::start(const LaunchOptions& options, CdpPipe& pipe) {
    exe_ = options.executable;
    if (exe_.isEmpty()) {
        const ChromeSearch found = find_chrome();
        if (found.path.isEmpty()) {
            throw LaunchError(
                QStringLiteral(
                    "Chrome 또는 Chromium 브라우저를 찾지 못했습니다. Chrome을 설치하거나 "
                    "%1의 \"chrome\"에 브라우저 실행 파일 경로를 적어주세요.\n"
                    "browserType.launch: no Chrome/Chromium executable found. Tried: %2")
                    .arg(QString::fromUtf8(platform::SERVICE_ADDRESSES_FILE),
                         found.tried.join(QStringLiteral("; ")))
                    .toStdString());
        }
        exe_ = found.path;
    } else if (!QFileInfo(exe_).isExecutable()) {
        throw LaunchError(QStringLiteral("browserType.launch: Executable doesn't exist at %1")
                              .arg(exe_)
                              .toStdString());
    }

    {
        QTemporaryDir dir(QDir(QDir::tempPath()).filePath(QStringLiteral("nurigom-chrome-XXXXXX")));
        if (!dir.isValid())
            throw LaunchError(
                QStringLiteral("browserType.launch: cannot create a profile directory: %1")
                    .arg(dir.errorString())
                    .toStdString());
        dir.setAutoRemove(false);
        profile_ = dir.path();
    }

    {
        QString reason;
        if (!pipe.create(&reason))
            throw LaunchError(
                QStringLiteral("browserType.launch: cannot create the browser's pipes: %1")
                    .arg(reason));
    }

    QStringList args = pipe.arguments();
    args << QStringList{
        QStringLiteral("--headless=new"),
        QStringLiteral("--user-data-dir=%1").arg(QDir::toNativeSeparators(profile_)),
        QStringLiteral("--no-first-run"),
        QStringLiteral("--no-default-browser-check"),
        QStringLiteral("--disable-background-networking"),
        QStringLiteral("--disable-component-update"),
        QStringLiteral("--disable-sync"),
        QStringLiteral("--disable-default-apps"),
        QStringLiteral("--disable-extensions"),
        QStringLiteral("--disable-breakpad"),
        QStringLiteral("--disable-client-side-phishing-detection"),
        QStringLiteral("--metrics-recording-only"),
        QStringLiteral("--password-store=basic"),
        QStringLiteral("--use-mock-keychain"),
        QStringLiteral("--disable-dev-shm-usage"),
        QStringLiteral("--disable-hang-monitor"),
        QStringLiteral("--disable-popup-blocking"),
        QStringLiteral("--disable-renderer-backgrounding"),
        QStringLiteral("--disable-background-timer-throttling"),
        QStringLiteral("--disable-backgrounding-occluded-windows"),
        QStringLiteral("--disable-back-forward-cache"),
        QStringLiteral("--disable-gpu"),
        QStringLiteral("--hide-scrollbars"),
        QStringLiteral("--mute-audio"),
        // Quiet: a search contacts the court site and nothing else. No background
        // requests, component or field-trial updates, metrics, sync, sign-in, network-time
        // or autofill queries, pings, DNS prefetch or secure-DNS (DNS over HTTPS) probes.
        // Two contacts of Chromium 156 come through every switch (the browser-tier test of
        // a search names them): the sign-in code's cookie-jar account list and the
        // on-demand install check of the on-device models manifest component.
        QStringLiteral("--disable-field-trial-config"),
        QStringLiteral("--disable-domain-reliability"),
        QStringLiteral("--no-pings"),
        QStringLiteral("--dns-prefetch-disable"),
        QStringLiteral("--no-service-autorun"),
        QStringLiteral("--disable-search-engine-choice-screen"),
        QStringLiteral("--allow-browser-signin=false"),
        QStringLiteral("--disable-component-extensions-with-background-pages"),
        QStringLiteral("--disable-features=Translate,OptimizationHints,MediaRouter,"
                       "DialMediaRouteProvider,DnsOverHttps,NetworkTimeServiceQuerying,"
                       "AutofillServerCommunication,CertificateTransparencyComponentUpdater,"
                       "InterestFeedContentSuggestions,PrivacySandboxSettings4,"
                       "NetworkPrediction,SafeBrowsingEnhancedProtection"),
    };
#ifndef _WIN32
    // Chromium refuses to run as root with its sandbox; users are never root.
    if (::geteuid() == 0) args << QStringLiteral("--no-sandbox");
#endif
    args << options.extra_args << QStringLiteral("about:blank");

    process_.setProgram(exe_);
    process_.setArguments(args);
#ifdef __linux__
    // Chromium's crash handlers double-fork out of its process group and keep their
    // database under ~/.config: moved into the profile, they are found (and removed) with it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"),
               QDir(profile_).filePath(QStringLiteral("xdg-config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"),
               QDir(profile_).filePath(QStringLiteral("xdg-cache")));
    process_.setProcessEnvironment(env);
#endif
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setStandardInputFile(QProcess::nullDevice());
#ifndef _WIN32
    int fds[2] = {-1, -1};
#ifdef __linux__
    const bool have_pipe = ::pipe2(fds, O_CLOEXEC) == 0;
#else
    const bool have_pipe = ::pipe(fds) == 0 && ::fcntl(fds[0], F_SETFD, FD_CLOEXEC) == 0 &&
                           ::fcntl(fds[1], F_SETFD, FD_CLOEXEC) == 0;
#endif
    const int wd_read = have_pipe ? fds[0] : -1;
    watchdog_fd_ = have_pipe ? fds[1] : -1;
    const pid_t owner = ::getpid();
    // Everything the forked children need is prepared here: after fork only
    // async-signal-safe calls are made.
    const QByteArray profile_bytes = QFile::encodeName(profile_);
    const int pipe_read = pipe.child_read_fd();
    const int pipe_write = pipe.child_write_fd();
    static const char script[] = "read -r _; kill -s KILL -- -\"$1\" 2>/dev/null; rm -rf -- \"$2\"";
    process_.setChildProcessModifier([wd_read, owner, profile_bytes, pipe_read, pipe_write] {
        ::setpgid(0, 0);
#ifdef __linux__
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != owner) ::_exit(111);
#else
        (void)owner;
#endif
        // The protocol pipes go onto 3 and 4 after the watchdog is forked (it closes
        // every descriptor above 2 and must keep its own pipe until then).
        if (wd_read < 0) {
            CdpPipe::install_in_child(pipe_read, pipe_write);
            return;
        }
        const pid_t group = ::getpid();
        const pid_t w = ::fork();
        if (w != 0) {  // Chrome's side (or fork failed): go on to exec Chrome
            CdpPipe::install_in_child(pipe_read, pipe_write);
            return;
        }
        // The watchdog: own process group, waits for the owner's end of the pipe to close.
        ::setpgid(0, 0);
        ::dup2(wd_read, 0);
        const int null_fd = ::open("/dev/null", O_RDWR);
        if (null_fd >= 0) {
            ::dup2(null_fd, 1);
            ::dup2(null_fd, 2);
        }
#if defined(__linux__) && defined(SYS_close_range)
        if (::syscall(SYS_close_range, 3u, ~0u, 0u) != 0)
#endif
            for (int fd = 3; fd < 4096; ++fd) ::close(fd);
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        char group_text[24];
        format_pid(group, group_text);
        char sh[] = "/bin/sh";
        char arg0[] = "nurigom-chrome-watchdog";
        char dash_c[] = "-c";
        char* argv[] = {arg0,   dash_c,     const_cast<char*>(script),
                        arg0,   group_text, const_cast<char*>(profile_bytes.constData()),
                        nullptr};
        ::execve(sh, argv, environ);
        ::_exit(127);
    });
#else
    platform::start_in_own_group(process_);
    // Chrome's pipe handles are added to whatever the group start asks of CreateProcess.
    {
        const QProcess::CreateProcessArgumentModifier group_modifier =
            process_.createProcessArgumentsModifier();
        CdpPipe* const p = &pipe;
        process_.setCreateProcessArgumentsModifier(
            [group_modifier, p](QProcess::CreateProcessArguments* a) {
                if (group_modifier) group_modifier(a);
                p->attach_to(a);
            });
    }
#endif
    process_.start();
    pipe.child_started();  // Chrome holds its ends now (or never will)
#ifndef _WIN32
    if (wd_read >= 0) ::close(wd_read);
#endif
    if (!process_.waitForStarted(10000)) {
        throw LaunchError(
            QStringLiteral("browserType.launch: Failed to launch the browser process %1: %2")
                .arg(exe_, process_.errorString())
                .toStdString());
    }
    pid_ = process_.processId();
}

QString ChromeProcess::output_tail() {
    output_ += process_.readAllStandardOutput();
    QString t = QString::fromLocal8Bit(output_).trimmed();
    if (t.size() > 2000) t = QStringLiteral("…") + t.right(2000);
    return t.isEmpty() ? QString() : QStringLiteral("\n") + t;
}

void ChromeProcess::kill_everything() {
    if (pid_ > 0) {
#ifndef _WIN32
        platform::kill_process_tree(pid_);
        ::kill(-static_cast<pid_t>(pid_), SIGKILL);
#else
        platform::kill_process_tree(pid_);
#endif
    }
#ifndef _WIN32
    if (watchdog_fd_ >= 0) {
        ::close(watchdog_fd_);  // the watchdog wakes, finds nothing to kill and exits
        watchdog_fd_ = -1;
    }
#endif
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(3000);
    }
#ifndef _WIN32
    if (pid_ > 0) {
        // SIGKILL is asynchronous: give the group a moment to be gone.
        QElapsedTimer t;
        t.start();
        for (;;) {
            const std::vector<pid_t> strays = processes_mentioning(profile_);
            for (pid_t p : strays) ::kill(p, SIGKILL);
            if ((strays.empty() && live_group_members(pid_) == 0) || t.elapsed() > 3000) break;
            ::kill(-static_cast<pid_t>(pid_), SIGKILL);
            QThread::msleep(20);
        }
    }
#endif
}

void ChromeProcess::remove_profile() {
    if (profile_.isEmpty()) return;
    for (int i = 0; i < 5; ++i) {
        if (QDir(profile_).removeRecursively() || !QDir(profile_).exists()) break;
        QThread::msleep(50);
    }
}

}  // namespace browser
