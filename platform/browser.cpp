// The headless-Chrome driver; the model is described in browser.h, the facts in
// shared/browser-automation.md.
#include "platform/browser.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <set>

#include "platform/browser_script.h"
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
// POSIX leaves this declaration to the program; the watchdog child passes it to execve.
extern char** environ;
#endif

namespace browser {

using platform::json_qstring;

namespace {

// The name ties three places together: the script registered for new documents, the world
// requested by util_context, and the test in on_event that recognises the driver's contexts. They
// must agree, or the contexts are not found.
constexpr const char* UTILITY_WORLD = "__nurigom_utility__";
// Element handles returned by util_eval belong to this group, so release_objects can free them
// with one command.
constexpr const char* OBJECT_GROUP = "nurigom";
// How long shutdown waits for Chrome to exit by itself after Browser.close before it is killed.
constexpr int CLOSE_GRACE_MS = 2000;

std::string u8(const QString& s) { return s.toStdString(); }

// NURIGOM_CDP_TRACE=1 prints every protocol message (cut to 400 characters) to stderr.
bool trace_enabled() {
    // Read once per process; changing the variable later has no effect.
    static const bool on = qEnvironmentVariableIntValue("NURIGOM_CDP_TRACE") > 0;
    return on;
}
void trace(const char* dir, const QString& text) {
    if (trace_enabled()) std::fprintf(stderr, "[cdp %s] %s\n", dir, text.left(400).toUtf8().constData());
}
QString dumpq(const Json& j) { return QString::fromStdString(j.dump()); }

// A time limit shared by the steps of one operation. `ms` keeps the limit as the caller gave it
// for the error text, while the timer counts down. Negative limits are raised to 0 because
// QDeadlineTimer takes -1 as never expiring.
struct Deadline {
    explicit Deadline(qint64 ms_) : ms(ms_), timer(std::max<qint64>(ms_, 0)) {}
    qint64 ms;
    QDeadlineTimer timer;
    qint64 remaining() const { return std::max<qint64>(timer.remainingTime(), 0); }
    bool expired() const { return timer.hasExpired(); }
};

// The number shown is the whole limit, not the time left. `what` and `reason` become indented log
// lines and are left out when empty; a limit of 5000 on locator.click starts "locator.click:
// Timeout 5000ms exceeded."
QString timeout_message(const QString& api, qint64 ms, const QString& what,
                        const QString& reason = {}) {
    QString m = QStringLiteral("%1: Timeout %2ms exceeded.").arg(api).arg(ms);
    if (!what.isEmpty()) m += QStringLiteral("\nCall log:\n  - ") + what;
    if (!reason.isEmpty()) m += QStringLiteral("\n    - ") + reason;
    return m;
}

QString closed_message(const QString& api) {
    return QStringLiteral("%1: Target page, context or browser has been closed").arg(api);
}

// Tells errors that come from a page changing under the driver (a navigation, a replaced element)
// from real ones. util_eval and call_on turn the former into "try again" and throw the rest. The
// match is by part of the text, as Chrome may add details around it.
bool retryable_protocol_error(const QString& e) {
    static const char* const texts[] = {
        "Cannot find context with specified id", "Execution context was destroyed",
        "Inspected target navigated or closed", "Cannot find default execution context",
        "Could not find object with given id",   "Node is detached from document",
        "No node with given id found",           "Node does not have a layout object",
        "Could not compute content quads",       "Node is either not visible or not an HTMLElement",
    };
    for (const char* t : texts)
        if (e.contains(QLatin1String(t))) return true;
    return false;
}

// An empty URL counts as blank too, as a target may be reported before it has an address.
bool is_blank_url(const QString& url) {
    return url.isEmpty() || url == QLatin1String("about:blank");
}

// Key definitions for Input.dispatchKeyEvent.
struct KeyDef {
    const char* key;
    const char* code;
    int vk;
    // Null for keys that insert no character; dispatch_key then sends rawKeyDown instead of
    // keyDown.
    const char* text;
};
// Returns null for a name outside the table; dispatch_key then accepts single characters and
// rejects the rest.
const KeyDef* key_def(const QString& key) {
    static const KeyDef keys[] = {
        {"Tab", "Tab", 9, nullptr},           {"Enter", "Enter", 13, "\r"},
        {"Escape", "Escape", 27, nullptr},    {"Backspace", "Backspace", 8, nullptr},
        {"Delete", "Delete", 46, nullptr},    {"ArrowDown", "ArrowDown", 40, nullptr},
        {"ArrowUp", "ArrowUp", 38, nullptr},  {"ArrowLeft", "ArrowLeft", 37, nullptr},
        {"ArrowRight", "ArrowRight", 39, nullptr}, {"Home", "Home", 36, nullptr},
        {"End", "End", 35, nullptr},          {"PageUp", "PageUp", 33, nullptr},
        {"PageDown", "PageDown", 34, nullptr}, {"Space", "Space", 32, " "},
    };
    for (const KeyDef& k : keys)
        if (key == QLatin1String(k.key)) return &k;
    return nullptr;
}

#ifndef _WIN32
// Live (non-zombie) members of a process group (Linux /proc; elsewhere a kill probe).
int live_group_members(qint64 pgid) {
#ifdef __linux__
    int n = 0;
    const QStringList entries =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& e : entries) {
        bool ok = false;
        // Only the entries of /proc with a numeric name are processes.
        e.toLongLong(&ok);
        if (!ok) continue;
        QFile f(QStringLiteral("/proc/%1/stat").arg(e));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = f.readAll();
        // The command name stands in parentheses and may itself hold spaces or a ')', so the
        // fields are counted from the last ')'. From "42 (a) b) S 1 42 …" this leaves "S", "1",
        // "42": state, parent and process group.
        const int close = line.lastIndexOf(')');
        if (close < 0) continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 3) continue;
        // Zombies and dead entries are already killed; counting them would keep kill_everything
        // waiting for them.
        if (fields[0] == "Z" || fields[0] == "X") continue;
        if (fields[2].toLongLong() == pgid) ++n;
    }
    return n;
#else
    // Signal 0 delivers nothing and only tests whether the group can be signalled. The 1 therefore
    // means "at least one", not a count.
    return ::kill(-static_cast<pid_t>(pgid), 0) == 0 ? 1 : 0;
#endif
}

// Live processes whose command line mentions `text` (the unique profile path): Chrome's
// own, the watchdog, and crash handlers that left the process group.
std::vector<pid_t> processes_mentioning(const QString& text) {
    std::vector<pid_t> out;
#ifdef __linux__
    // An empty text is contained in every command line, so it must match nothing: the caller kills
    // what is returned here.
    if (text.isEmpty()) return out;
    const QByteArray needle = QFile::encodeName(text);
    const QStringList entries =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& e : entries) {
        bool ok = false;
        const pid_t p = static_cast<pid_t>(e.toLongLong(&ok));
        // This process is left out, since it must not be on the list of processes to kill.
        if (!ok || p == ::getpid()) continue;
        QFile f(QStringLiteral("/proc/%1/cmdline").arg(e));
        if (!f.open(QIODevice::ReadOnly)) continue;
        if (f.readAll().contains(needle) && platform::process_alive(p)) out.push_back(p);
    }
#else
    (void)text;
#endif
    return out;
}

// Async-signal-safe decimal conversion for the forked child.
void format_pid(pid_t value, char* out) {
    // Digits come out lowest first and are reversed at the end: 407 is collected as "704" and
    // written as "407". The do-while gives "0" for zero. `out` needs room for 24 characters, the
    // terminator included.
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

// ---------------------------------------------------------------------------
// State

struct FrameState {
    // `parent` is empty for the main frame. `loader` is the id of the document now in the frame;
    // lifecycle events of other documents are told apart by it.
    QString id, parent, loader, url;
    // Ids of requests still open. When the last one ends, the idle countdown starts.
    std::set<QString> inflight;
    std::set<std::string> lifecycle;  // commit, domcontentloaded, load, networkidle
    // This frame alone has been quiet long enough. "networkidle" in `lifecycle` asks more: the
    // child frames must have reached it as well.
    bool idle_self = false;
    std::unique_ptr<QTimer> idle_timer;
    // navigate looks for its document here rather than in `loader`, because a script may already
    // have moved the frame on to another document. commit keeps the last 32.
    std::deque<QString> committed;  // recent loader ids of this frame
};

// One wait for a response. It lives on the stack of wait_for_response and the page holds a plain
// pointer to it, so it must be taken off the page's list before that function ends. The first
// matching response fills it; later ones are ignored.
struct Watch {
    QString part;
    bool matched = false;
    QString request_id, session, url;
    int status = 0;
};

// How a matched request ended. Response::body needs this, since a response is announced before its
// body has arrived.
struct WatchedRequest {
    bool finished = false;
    bool failed = false;
    QString error;
};

// What the driver knows of one page target, fed by the events of its session and of its iframes'
// sessions. An entry stays in BrowserImpl::pages after the page has closed, so Page pointers,
// timers and callbacks that hold a PageState pointer remain valid until the browser object goes.
struct PageState {
    // `open_url` is the address a popup was opened for. It may come from the target's info, a
    // later info change or a windowOpen event, whichever is first.
    QString target_id, session, opener_id, open_url;
    bool open_url_known = false;
    bool ready = false;  // frame tree received
    bool closed = false;
    // Set once a caller has received the page, so that new_page does not give the same blank page
    // out twice.
    bool handed_out = false;
    QString close_reason;
    QString main_frame;
    std::map<QString, FrameState> frames;
    std::map<QString, QString> request_frame;  // requestId → frameId
    // Sessions of iframes that Chrome attached as targets of their own; they end together with the
    // page's session.
    std::set<QString> child_sessions;
    std::map<QString, int> util_ctx;  // frameId → context of the driver's world
    // Context ids in which the page library has already run. A new document brings a new context,
    // so the library is installed again there.
    std::set<int> installed;
    std::set<QString> world_requested;  // loader ids for which createIsolatedWorld was sent
    std::vector<Watch*> watches;
    std::map<QString, WatchedRequest> watched;
    std::unique_ptr<Page> page;
};

// The outcome of a call without exceptions. Closed is kept apart from ProtocolError because a
// closed page ends an operation, while some protocol errors are worth another try.
struct CallResult {
    enum Status { Ok, Timeout, Closed, ProtocolError } status = Ok;
    Json result;
    QString error;
};

// The state and machinery behind Browser, Page and Locator. Blocking calls are built on nested Qt
// event loops: wait() runs a loop, on_message updates `pending` or a PageState, and poke() makes
// the waiting loops test their conditions again. Page state can therefore change during any wait,
// and code must look frames and contexts up again afterwards instead of keeping old values.
struct BrowserImpl {
    using Callback = std::function<void(const Json& result, const QString* error)>;
    // One command whose answer matters. A sync entry stays in the map until try_call takes it out;
    // an entry with a callback is removed just before the callback runs.
    struct Pending {
        QString method, session;
        bool sync = false;
        bool done = false;
        Json result;
        std::optional<QString> error;
        Callback cb;
    };

    Browser* wrapper = nullptr;
    QProcess process;
    QString exe, profile;
    qint64 pid = 0;
    // The writing end of the watchdog's pipe. While it is open the watchdog sleeps; when it
    // closes, also because this process died, the watchdog kills Chrome's group and removes the
    // profile.
    int watchdog_fd = -1;
    qint64 launch_ms = 0;
    QByteArray output;

    QWebSocket ws;
    bool connected = false;
    // Set when the socket has ended, which `connected` alone cannot tell from a socket that is not
    // connected yet.
    bool socket_done = false;
    bool shut = false;

    int next_id = 1;
    // Keyed by message id. Ids are counted across all sessions, so the id alone finds the entry.
    std::map<int, Pending> pending;
    std::vector<std::unique_ptr<PageState>> pages;
    // Holds the page's own session and those of its iframes, all leading to the same PageState.
    std::map<QString, PageState*> by_session;
    // Addresses announced by windowOpen before their popup was attached; on_attached takes them
    // out again.
    std::multimap<QString, QString> window_opens;  // opener target id → URL
    // The loops of the waits now running, innermost last.
    std::vector<QEventLoop*> loops;

    BrowserImpl();
    ~BrowserImpl();
    void start(const LaunchOptions& options);
    void shutdown() noexcept;
    void kill_everything();

    // Event loop
    void poke();
    bool wait(const std::function<bool()>& pred, const QDeadlineTimer& deadline, int poll_ms = 0);
    void pump();
    void sleep_ms(qint64 ms);

    // Protocol
    int send(const QString& method, const Json& params = Json::object(),
             const QString& session = {}, Callback cb = {}, bool sync = false);
    CallResult try_call(const QString& method, const Json& params, const QString& session,
                        const QDeadlineTimer& deadline);
    Json call(const QString& method, const Json& params, const QString& session,
              const Deadline& dl, const QString& api, const QString& what = {});
    void on_message(const QString& text);
    void on_event(const QString& session, const std::string& method, const Json& params);
    void on_disconnected();

    // Targets and pages
    PageState* page_by_target(const QString& target);
    void on_attached(const QString& parent_session, const Json& params);
    void on_detached(const Json& params);
    void init_page_session(PageState* p, const QString& session);
    void init_frame_session(const QString& session);
    void mark_closed(PageState* p, const QString& reason);
    void fail_session_calls(const QString& session);

    // Frames and network idle
    FrameState& frame(PageState* p, const QString& id);
    void apply_tree(PageState* p, const Json& tree, const QString& parent);
    void commit(PageState* p, FrameState& f);
    void start_idle(PageState* p, FrameState& f);
    void stop_idle(FrameState& f);
    void recalc(PageState* p, const FrameState* allow_remove = nullptr);
    bool recalc_frame(PageState* p, FrameState& f, const FrameState* allow_remove);
    void remove_frame(PageState* p, const QString& id);
    void request_started(PageState* p, const Json& params);
    void request_finished(PageState* p, const QString& request_id);
    bool is_initial_document(const PageState* p, const FrameState& f) const;
    bool reached(const PageState* p, LoadState state) const;

    // Script in the driver's world
    int util_context(PageState* p, const QDeadlineTimer& deadline);
    std::optional<Json> util_eval(PageState* p, const QString& expression, bool by_value,
                                  const QDeadlineTimer& deadline, const QString& api);
    void ensure_open(const PageState* p, const QString& api) const;
};

// ---------------------------------------------------------------------------
// Event loop

BrowserImpl::BrowserImpl() : ws(QString(), QWebSocketProtocol::VersionLatest) {
    // The socket connects to this machine, so an application-wide proxy must not come between.
    ws.setProxy(QNetworkProxy::NoProxy);
    // A response body arrives whole inside one message, so the limits are raised to 1 GiB.
    ws.setMaxAllowedIncomingMessageSize(1024ull * 1024 * 1024);
    ws.setMaxAllowedIncomingFrameSize(1024ull * 1024 * 1024);
    QObject::connect(&ws, &QWebSocket::textMessageReceived, &ws,
                     [this](const QString& m) { on_message(m); });
    QObject::connect(&ws, &QWebSocket::binaryMessageReceived, &ws,
                     [this](const QByteArray& m) { on_message(QString::fromUtf8(m)); });
    QObject::connect(&ws, &QWebSocket::connected, &ws, [this] {
        connected = true;
        poke();
    });
    QObject::connect(&ws, &QWebSocket::disconnected, &ws, [this] { on_disconnected(); });
    // Chrome's output has to be drained as it comes; only its end is kept for launch errors. Past
    // 65536 bytes the buffer is cut to the last 32768.
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [this] {
        output += process.readAllStandardOutput();
        if (output.size() > 65536) output = output.right(32768);
    });
    // Wakes the waits that watch for the end of the process.
    QObject::connect(&process, &QProcess::finished, &process, [this] { poke(); });
}

BrowserImpl::~BrowserImpl() { shutdown(); }

// Every nested wait is woken, not just the innermost: an outer condition may have come true too,
// and its loop returns as soon as the inner one has ended.
void BrowserImpl::poke() {
    for (QEventLoop* l : loops) l->quit();
}

// Returns true when the condition holds and false when the deadline passed first. The condition is
// tested before the deadline, so a result that arrives at the last moment still counts, and an
// expired deadline still gets one test. Each wake-up leads to a new test.
bool BrowserImpl::wait(const std::function<bool()>& pred, const QDeadlineTimer& deadline,
                       int poll_ms) {
    for (;;) {
        if (pred()) return true;
        if (deadline.hasExpired()) return false;
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        // A deadline without end reports -1; it and very long ones are served in rounds of an
        // hour, which also fits the timer's int.
        qint64 rem = deadline.remainingTime();
        if (rem < 0 || rem > 3600000) rem = 3600000;
        // For conditions that no message announces, such as a file appearing, the test is repeated
        // at this interval.
        if (poll_ms > 0) rem = std::min<qint64>(rem, poll_ms);
        timer.start(static_cast<int>(std::max<qint64>(rem, 1)));
        // poke finds the loop through this list. Nested waits end in reverse order, so pop_back
        // removes this very loop.
        loops.push_back(&loop);
        loop.exec();
        loops.pop_back();
    }
}

void BrowserImpl::pump() {
    // Reads whatever has arrived, without blocking.
    QEventLoop loop;
    // Callers such as url() and pages() run this first, so that their answer includes events
    // already waiting.
    loop.processEvents(QEventLoop::AllEvents);
}

void BrowserImpl::sleep_ms(qint64 ms) {
    // The condition stays false, so a poke does not cut the sleep short. Messages are still
    // handled meanwhile, which plain thread sleeping would prevent.
    wait([] { return false; }, QDeadlineTimer(std::max<qint64>(ms, 0)));
}

// ---------------------------------------------------------------------------
// Protocol

int BrowserImpl::send(const QString& method, const Json& params, const QString& session,
                      Callback cb, bool sync) {
    // Sends one command and returns its id without waiting. An answer is tracked only with `sync`
    // or a callback; otherwise on_message finds no entry for it and drops it, errors included.
    const int id = next_id++;
    Json m = Json::object();
    m["id"] = id;
    m["method"] = u8(method);
    m["params"] = params.is_null() ? Json::object() : params;
    // Without a session id the command goes to the browser itself rather than to a page.
    if (!session.isEmpty()) m["sessionId"] = u8(session);
    if (sync || cb) {
        Pending p;
        p.method = method;
        p.session = session;
        p.sync = sync;
        p.cb = std::move(cb);
        pending.emplace(id, std::move(p));
    }
    // Nothing can be sent, so the entry is completed as failed here. A sync entry stays for its
    // waiter to collect; a callback entry is erased first and then called, since the callback may
    // send again and change the map.
    if (!connected) {
        auto it = pending.find(id);
        if (it != pending.end()) {
            it->second.done = true;
            it->second.error = QStringLiteral("Target page, context or browser has been closed");
            if (!it->second.sync) {
                Callback c = std::move(it->second.cb);
                pending.erase(it);
                const QString e = QStringLiteral("closed");
                if (c) c(Json(), &e);
            }
        }
        return id;
    }
    // Text with invalid UTF-8 would make dump throw; the replace mode writes a substitute
    // character instead.
    const QString text = QString::fromStdString(m.dump(-1, ' ', false, Json::error_handler_t::replace));
    trace(">>", text);
    ws.sendTextMessage(text);
    return id;
}

// Sends a command and waits for its answer, reporting failures in the result instead of throwing.
// The entry is removed from `pending` on every path. Events handled during the wait may change or
// close pages before this returns.
CallResult BrowserImpl::try_call(const QString& method, const Json& params,
                                 const QString& session, const QDeadlineTimer& deadline) {
    CallResult r;
    if (!connected) {
        r.status = CallResult::Closed;
        return r;
    }
    const int id = send(method, params, session, {}, true);
    wait(
        [&] {
            auto it = pending.find(id);
            return it == pending.end() || it->second.done;
        },
        deadline);
    auto it = pending.find(id);
    if (it == pending.end()) {
        r.status = CallResult::Closed;
        return r;
    }
    // With the entry gone, an answer that comes after the time-out is ignored.
    if (!it->second.done) {
        pending.erase(it);
        r.status = connected ? CallResult::Timeout : CallResult::Closed;
        return r;
    }
    Pending p = std::move(it->second);
    pending.erase(it);
    if (p.error) {
        r.status = CallResult::ProtocolError;
        // on_disconnected and fail_session_calls report a lost page through the error text, so the
        // text decides between Closed and an ordinary protocol error.
        if (p.error->contains(QLatin1String("Target page, context or browser has been closed")) ||
            p.error->contains(QLatin1String("Target closed")))
            r.status = CallResult::Closed;
        r.error = *p.error;
        return r;
    }
    r.result = std::move(p.result);
    return r;
}

// The throwing form of try_call, for commands that are not worth repeating. Without `what`, the
// time-out message names the protocol method.
Json BrowserImpl::call(const QString& method, const Json& params, const QString& session,
                       const Deadline& dl, const QString& api, const QString& what) {
    CallResult r = try_call(method, params, session, dl.timer);
    switch (r.status) {
    case CallResult::Ok:
        return r.result;
    case CallResult::Timeout:
        throw TimeoutError(
            timeout_message(api, dl.ms, what.isEmpty() ? QStringLiteral("waiting for %1").arg(method) : what));
    case CallResult::Closed:
        throw Error(closed_message(api));
    case CallResult::ProtocolError:
        break;
    }
    throw Error(QStringLiteral("%1: Protocol error (%2): %3").arg(api, method, r.error));
}

// The entry point for everything Chrome sends. A message with an integer id answers a command; the
// others are events and go to on_event with their session.
void BrowserImpl::on_message(const QString& text) {
    trace("<<", text);
    // Parsing without exceptions: a message that is not a JSON object is skipped.
    const Json m = Json::parse(text.toStdString(), nullptr, false);
    if (m.is_discarded() || !m.is_object()) return;
    if (auto idit = m.find("id"); idit != m.end() && idit->is_number_integer()) {
        auto it = pending.find(idit->get<int>());
        if (it != pending.end()) {
            Pending& p = it->second;
            p.done = true;
            if (auto e = m.find("error"); e != m.end())
                p.error = json_qstring(*e, "message") +
                          (e->contains("data") ? QStringLiteral(" ") + json_qstring(*e, "data") : QString());
            else
                p.result = m.contains("result") ? m["result"] : Json::object();
            // Callback and result are moved out and the entry erased before the call, because the
            // callback may send commands and so change `pending`.
            if (!p.sync) {
                Callback cb = std::move(p.cb);
                std::optional<QString> err = p.error;
                Json result = std::move(p.result);
                pending.erase(it);
                if (cb) cb(result, err ? &*err : nullptr);
            }
        }
    } else {
        // value() with a null default avoids an exception when the message has no method; on_event
        // then matches nothing.
        const std::string method = platform::json_string(m.value("method", Json()));
        const QString session = json_qstring(m, "sessionId");
        static const Json empty = Json::object();
        auto pit = m.find("params");
        on_event(session, method, pit != m.end() ? *pit : empty);
    }
    // Any message may have made a waiting condition true, so the waits are woken after each one.
    poke();
}

// Ends everything that still waits: callbacks are called with an error, sync entries are marked
// done but left for their try_call, and open pages are marked closed so that conditions testing
// `closed` end as well.
void BrowserImpl::on_disconnected() {
    connected = false;
    socket_done = true;
    for (auto it = pending.begin(); it != pending.end();) {
        if (it->second.sync) {
            it->second.done = true;
            it->second.error = QStringLiteral("Target page, context or browser has been closed");
            ++it;
        } else {
            Callback cb = std::move(it->second.cb);
            it = pending.erase(it);
            const QString e = QStringLiteral("Target page, context or browser has been closed");
            if (cb) cb(Json(), &e);
        }
    }
    for (auto& p : pages)
        if (!p->closed) mark_closed(p.get(), QStringLiteral("browser closed"));
    poke();
}

// A session that has ended sends no more answers, so its open commands are failed here. The first
// pass marks them, the second completes those with a callback; sync ones are collected by
// try_call, which reads "Target closed" as Closed.
void BrowserImpl::fail_session_calls(const QString& session) {
    for (auto& [id, p] : pending) {
        if (p.session == session && !p.done) {
            p.done = true;
            p.error = QStringLiteral("Target closed");
        }
    }
    for (auto it = pending.begin(); it != pending.end();) {
        if (!it->second.sync && it->second.done) {
            Callback cb = std::move(it->second.cb);
            it = pending.erase(it);
            const QString e = QStringLiteral("Target closed");
            if (cb) cb(Json(), &e);
        } else {
            ++it;
        }
    }
}

// ---------------------------------------------------------------------------
// Targets

PageState* BrowserImpl::page_by_target(const QString& target) {
    for (auto& p : pages)
        if (p->target_id == target) return p.get();
    return nullptr;
}

// Applies one event to the stored state. Target events come first, because they create and end the
// sessions the rest depends on. Events of an unknown session are dropped. Iframe sessions lead to
// the page that holds them, so their frames and requests are kept with the page's own.
void BrowserImpl::on_event(const QString& session, const std::string& method, const Json& params) {
    if (method == "Target.attachedToTarget") {
        on_attached(session, params);
        return;
    }
    if (method == "Target.detachedFromTarget") {
        on_detached(params);
        return;
    }
    if (method == "Target.targetInfoChanged") {
        const Json& info = params.contains("targetInfo") ? params["targetInfo"] : params;
        if (PageState* p = page_by_target(json_qstring(info, "targetId"))) {
            const QString url = json_qstring(info, "url");
            // Only a popup with no known address takes one from here. The first non-blank address
            // wins, so later navigations do not change what it was opened for.
            if (!p->opener_id.isEmpty() && !is_blank_url(url) && !p->open_url_known) {
                p->open_url = url;
                p->open_url_known = true;
            }
        }
        return;
    }
    auto sit = by_session.find(session);
    if (sit == by_session.end()) return;
    PageState* p = sit->second;
    const bool main_session = session == p->session;

    if (method == "Page.frameAttached") {
        // The entry is made here if no earlier event named the frame.
        FrameState& f = frame(p, json_qstring(params, "frameId"));
        f.parent = json_qstring(params, "parentFrameId");
    } else if (method == "Page.frameNavigated") {
        const Json& fr = params.contains("frame") ? params["frame"] : params;
        FrameState& f = frame(p, json_qstring(fr, "id"));
        f.parent = json_qstring(fr, "parentId");
        f.loader = json_qstring(fr, "loaderId");
        // Chrome reports the part from '#' on separately; together they give the full address.
        f.url = json_qstring(fr, "url") + json_qstring(fr, "urlFragment");
        // A frame without a parent is the main one only when the page's own session reports it.
        if (f.parent.isEmpty() && main_session) p->main_frame = f.id;
        // `loader` has to be set before this call, since commit uses it to tell the new document's
        // request from old ones.
        commit(p, f);
    } else if (method == "Page.navigatedWithinDocument") {
        auto it = p->frames.find(json_qstring(params, "frameId"));
        if (it != p->frames.end()) it->second.url = json_qstring(params, "url");
    } else if (method == "Page.frameDetached") {
        // With reason "swap" the frame is not gone but moves to another process, so its state is
        // kept.
        if (json_qstring(params, "reason") != QLatin1String("swap")) {
            remove_frame(p, json_qstring(params, "frameId"));
            // The removed frame may have been the last one that kept its parents from being idle.
            recalc(p);
        }
    } else if (method == "Page.lifecycleEvent") {
        auto it = p->frames.find(json_qstring(params, "frameId"));
        // Late events of the previous document carry its loader id and must not count for the new
        // one.
        if (it != p->frames.end() && it->second.loader == json_qstring(params, "loaderId")) {
            const QString name = json_qstring(params, "name");
            if (name == QLatin1String("load")) it->second.lifecycle.insert("load");
            else if (name == QLatin1String("DOMContentLoaded"))
                it->second.lifecycle.insert("domcontentloaded");
        }
    } else if (method == "Page.windowOpen") {
        const QString url = json_qstring(params, "url");
        // Hand the URL to the newest popup of this opener that has none yet.
        PageState* target = nullptr;
        // Pages are listed in the order they were attached and the loop does not stop at a match,
        // so the last match is the newest.
        for (auto& q : pages)
            if (q->opener_id == p->target_id && !q->open_url_known) target = q.get();
        if (target) {
            target->open_url = url;
            target->open_url_known = true;
        } else {
            // The event can arrive before the popup is attached; the address is kept under the
            // opener's id until then.
            window_opens.emplace(p->target_id, url);
        }
    } else if (method == "Page.javascriptDialogOpening") {
        // An open dialog blocks the page until it is answered. A beforeunload question is accepted
        // so that navigation goes on; other dialogs are dismissed.
        const bool accept = json_qstring(params, "type") == QLatin1String("beforeunload");
        send(QStringLiteral("Page.handleJavaScriptDialog"), Json{{"accept", accept}}, session);
    } else if (method == "Network.requestWillBeSent") {
        request_started(p, params);
    } else if (method == "Network.loadingFinished" || method == "Network.loadingFailed") {
        const QString id = json_qstring(params, "requestId");
        // Present only for requests whose response matched a watch; body() waits for this mark.
        if (auto w = p->watched.find(id); w != p->watched.end()) {
            w->second.finished = true;
            if (method == "Network.loadingFailed") {
                w->second.failed = true;
                w->second.error = json_qstring(params, "errorText");
            }
        }
        request_finished(p, id);
    } else if (method == "Network.responseReceived") {
        const Json& resp = params.contains("response") ? params["response"] : params;
        const QString url = json_qstring(resp, "url");
        const QString id = json_qstring(params, "requestId");
        // One response can serve several watches, but each watch keeps the first that fits it.
        for (Watch* w : p->watches) {
            if (!w->matched && url.contains(w->part)) {
                w->matched = true;
                w->request_id = id;
                w->session = session;
                w->url = url;
                w->status = resp.value("status", 0);
                // Creates the entry with `finished` false, so that the later end of loading is
                // recorded for body().
                p->watched[id];
            }
        }
    } else if (method == "Runtime.executionContextCreated") {
        const Json& ctx = params.contains("context") ? params["context"] : params;
        const Json aux = ctx.value("auxData", Json::object());
        // Only the driver's world is kept. A new document's context replaces the old id of the
        // same frame.
        if (json_qstring(ctx, "name") == QLatin1String(UTILITY_WORLD))
            p->util_ctx[json_qstring(aux, "frameId")] = ctx.value("id", 0);
    } else if (method == "Runtime.executionContextDestroyed") {
        // Both records go together: the frame must not point to a dead context, and the library
        // counts as installed only in live ones.
        const int id = params.value("executionContextId", 0);
        for (auto it = p->util_ctx.begin(); it != p->util_ctx.end();) {
            if (it->second == id) it = p->util_ctx.erase(it);
            else ++it;
        }
        p->installed.erase(id);
    } else if (method == "Runtime.executionContextsCleared") {
        // An iframe session clearing its contexts says nothing about those of the page.
        if (main_session) {
            p->util_ctx.clear();
            p->installed.clear();
        }
    } else if (method == "Inspector.targetCrashed") {
        if (main_session) mark_closed(p, QStringLiteral("page crashed"));
    }
}

// Called for each target Chrome attaches. They arrive paused, as auto-attach asks for, so each
// branch has to let its target run: pages and iframes through their init functions, the rest
// directly.
void BrowserImpl::on_attached(const QString& parent_session, const Json& params) {
    const QString sid = json_qstring(params, "sessionId");
    const Json info = params.value("targetInfo", Json::object());
    const QString type = json_qstring(info, "type");
    const QString target = json_qstring(info, "targetId");
    if (type == QLatin1String("page")) {
        // A known target attached again keeps its PageState and Page, so references handed out
        // before still work; only the session changes.
        PageState* p = page_by_target(target);
        if (!p) {
            auto owned = std::make_unique<PageState>();
            p = owned.get();
            p->target_id = target;
            p->opener_id = json_qstring(info, "openerId");
            const QString url = json_qstring(info, "url");
            if (!p->opener_id.isEmpty() && !is_blank_url(url)) {
                p->open_url = url;
                p->open_url_known = true;
            }
            if (!p->opener_id.isEmpty() && !p->open_url_known) {
                // The popup's windowOpen may have come first; its address is used up here so that
                // the next popup does not get it too.
                auto it = window_opens.find(p->opener_id);
                if (it != window_opens.end()) {
                    p->open_url = it->second;
                    p->open_url_known = true;
                    window_opens.erase(it);
                }
            }
            p->page.reset(new Page(this, p));
            pages.push_back(std::move(owned));
        }
        p->session = sid;
        p->closed = false;
        // Registered before the setup commands go out, so that the events they cause find the
        // page.
        by_session[sid] = p;
        init_page_session(p, sid);
    } else if (type == QLatin1String("iframe") && by_session.count(parent_session)) {
        // An iframe in a process of its own has its own session; it is entered as a further source
        // of events for the page above it.
        PageState* owner = by_session[parent_session];
        by_session[sid] = owner;
        owner->child_sessions.insert(sid);
        init_frame_session(sid);
    } else {
        // Workers, browser_ui targets and the like: let them run, then let go.
        send(QStringLiteral("Runtime.runIfWaitingForDebugger"), Json::object(), sid);
        send(QStringLiteral("Target.detachFromTarget"), Json{{"sessionId", u8(sid)}}, parent_session);
    }
}

// When the page's own session ends, its iframe sessions end with it and the page is closed. When
// just an iframe's session ends, the page goes on without it.
void BrowserImpl::on_detached(const Json& params) {
    const QString sid = json_qstring(params, "sessionId");
    fail_session_calls(sid);
    auto it = by_session.find(sid);
    if (it == by_session.end()) return;
    PageState* p = it->second;
    by_session.erase(it);
    if (p->session == sid) {
        for (const QString& child : p->child_sessions) {
            by_session.erase(child);
            fail_session_calls(child);
        }
        p->child_sessions.clear();
        mark_closed(p, QStringLiteral("page closed"));
    } else {
        p->child_sessions.erase(sid);
    }
}

// The first reason is kept, since a crash is usually followed by a detach. Timers are stopped, but
// the state stays in place for callers that still hold the page. Waking the waits is left to the
// message handlers.
void BrowserImpl::mark_closed(PageState* p, const QString& reason) {
    p->closed = true;
    if (p->close_reason.isEmpty()) p->close_reason = reason;
    for (auto& [id, f] : p->frames) stop_idle(f);
}

void BrowserImpl::init_page_session(PageState* p, const QString& session) {
    // Pipelined: none of these answers is awaited before the target is resumed (a popup
    // that is never resumed blocks the click that opened it; waiting for Page.enable's
    // answer first hangs on a noopener popup).
    send(QStringLiteral("Page.enable"), Json::object(), session);
    // Covers the frames that existed before the session was attached. `ready` is set even when the
    // call fails, otherwise waits for it would run to their time limit.
    send(QStringLiteral("Page.getFrameTree"), Json::object(), session,
         [this, p](const Json& result, const QString* error) {
             if (!error && result.contains("frameTree")) apply_tree(p, result["frameTree"], QString());
             p->ready = true;
         });
    send(QStringLiteral("Page.setLifecycleEventsEnabled"), Json{{"enabled", true}}, session);
    // Registering a script with a world name makes Chrome create that world in every new document.
    // The script itself is just a source-URL comment and does nothing.
    send(QStringLiteral("Page.addScriptToEvaluateOnNewDocument"),
         Json{{"source", "//# sourceURL=nurigom-utility"}, {"worldName", UTILITY_WORLD}}, session);
    send(QStringLiteral("Runtime.enable"), Json::object(), session);
    // Larger buffers let big bodies still be fetched after loading: 200 MiB in total and 100 MiB
    // for one resource.
    send(QStringLiteral("Network.enable"),
         Json{{"maxTotalBufferSize", 200 * 1024 * 1024}, {"maxResourceBufferSize", 100 * 1024 * 1024}},
         session);
    // Extends auto-attach to what the page starts, such as iframes in other processes. `flatten`
    // sends their messages over the same socket, told apart by session id.
    send(QStringLiteral("Target.setAutoAttach"),
         Json{{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}}, session);
    // Makes the page behave as focused even while another page is in front, so focus events and
    // key input work.
    send(QStringLiteral("Emulation.setFocusEmulationEnabled"), Json{{"enabled", true}}, session);
    // Sent last, so that the settings above are in force before the page runs any script.
    send(QStringLiteral("Runtime.runIfWaitingForDebugger"), Json::object(), session);
}

// The shorter setup for an iframe's session: its frames, lifecycle and requests feed the page's
// idle state. The driver's world is not set up here, because util_context works in the main frame
// alone.
void BrowserImpl::init_frame_session(const QString& session) {
    send(QStringLiteral("Page.enable"), Json::object(), session);
    send(QStringLiteral("Page.setLifecycleEventsEnabled"), Json{{"enabled", true}}, session);
    send(QStringLiteral("Network.enable"), Json::object(), session);
    send(QStringLiteral("Target.setAutoAttach"),
         Json{{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}}, session);
    send(QStringLiteral("Runtime.runIfWaitingForDebugger"), Json::object(), session);
}

// ---------------------------------------------------------------------------
// Frames and network idle (Playwright's frames.ts: _inflightRequests, _networkIdleTimer,
// _onClearLifecycle, _recalculateNetworkIdle).

FrameState& BrowserImpl::frame(PageState* p, const QString& id) {
    // Creates the entry on first mention, so events can arrive in any order. References stay valid
    // while other frames are added, as std::map does not move its entries.
    FrameState& f = p->frames[id];
    if (f.id.isEmpty()) f.id = id;
    return f;
}

// Enters the frame tree snapshot, parents before children. Events may already have told newer
// facts, so a known parent is kept and a frame that has committed a document keeps its own loader
// and address.
void BrowserImpl::apply_tree(PageState* p, const Json& tree, const QString& parent) {
    const Json fr = tree.value("frame", Json::object());
    FrameState& f = frame(p, json_qstring(fr, "id"));
    if (f.parent.isEmpty()) f.parent = parent.isEmpty() ? json_qstring(fr, "parentId") : parent;
    if (f.parent.isEmpty()) p->main_frame = f.id;
    if (f.committed.empty()) {
        // Not yet overtaken by a frameNavigated of a newer document.
        f.loader = json_qstring(fr, "loaderId");
        f.url = json_qstring(fr, "url") + json_qstring(fr, "urlFragment");
        commit(p, f);
    }
    if (auto kids = tree.find("childFrames"); kids != tree.end() && kids->is_array())
        for (const Json& k : *kids) apply_tree(p, k, f.id);
}

// Starts a new document in the frame. Reached states and requests of the old document are dropped,
// then the idle countdown starts again. "commit" is added last, after the frames above have been
// judged anew.
void BrowserImpl::commit(PageState* p, FrameState& f) {
    f.lifecycle.clear();
    // Keep the navigation request (its id is the loader id) of the new document.
    for (auto it = f.inflight.begin(); it != f.inflight.end();) {
        if (*it != f.loader) {
            p->request_frame.erase(*it);
            it = f.inflight.erase(it);
        } else {
            ++it;
        }
    }
    stop_idle(f);
    // While the document's own request is still open the countdown waits; request_finished starts
    // it later.
    if (f.inflight.empty()) start_idle(p, f);
    f.committed.push_back(f.loader);
    while (f.committed.size() > 32) f.committed.pop_front();
    // Frames above lose "networkidle" now that this one is busy again. The frame passed is exempt
    // from removal in recalc_frame.
    recalc(p, &f);
    f.lifecycle.insert("commit");
}

// Starts or restarts the countdown of 500 ms without requests. A frame that already has
// "networkidle" for this document needs none, and a closed page gets no new timers.
void BrowserImpl::start_idle(PageState* p, FrameState& f) {
    if (f.lifecycle.count("networkidle") || p->closed) return;
    if (!f.idle_timer) {
        f.idle_timer = std::make_unique<QTimer>();
        f.idle_timer->setSingleShot(true);
        const QString id = f.id;
        // The frame is looked up by id when the timer fires instead of being held by reference.
        QObject::connect(f.idle_timer.get(), &QTimer::timeout, f.idle_timer.get(), [this, p, id] {
            auto it = p->frames.find(id);
            if (it == p->frames.end()) return;
            it->second.idle_self = true;
            recalc(p);
            poke();
        });
    }
    f.idle_timer->start(500);
}

// Takes back the frame's own quiet mark only. A "networkidle" already in `lifecycle` stays until
// the next recalculation or commit.
void BrowserImpl::stop_idle(FrameState& f) {
    if (f.idle_timer) f.idle_timer->stop();
    f.idle_self = false;
}

// Judges the children first, then the frame: it is idle when it is quiet itself and each child has
// "networkidle". With a quiet main frame and a loading iframe neither is idle; when the iframe's
// timer fires, one pass marks the iframe and then the main frame. A frame that is no longer idle
// loses the mark, except the one given as `allow_remove`.
bool BrowserImpl::recalc_frame(PageState* p, FrameState& f, const FrameState* allow_remove) {
    bool idle = f.idle_self;
    std::vector<QString> kids;
    // The test against its own id keeps a frame that names itself as parent from recursing without
    // end.
    for (auto& [id, c] : p->frames)
        if (c.parent == f.id && id != f.id) kids.push_back(id);
    for (const QString& k : kids) {
        FrameState& c = p->frames[k];
        recalc_frame(p, c, allow_remove);
        if (!c.lifecycle.count("networkidle")) idle = false;
    }
    if (idle && !f.lifecycle.count("networkidle")) f.lifecycle.insert("networkidle");
    if (allow_remove != &f && f.lifecycle.count("networkidle") && !idle) f.lifecycle.erase("networkidle");
    return idle;
}

// Works from the main frame down, so a frame not yet linked to it is not judged.
void BrowserImpl::recalc(PageState* p, const FrameState* allow_remove) {
    auto it = p->frames.find(p->main_frame);
    if (it != p->frames.end()) recalc_frame(p, it->second, allow_remove);
}

void BrowserImpl::remove_frame(PageState* p, const QString& id) {
    // The children's ids are collected first, because the recursion erases from the map this loop
    // walks.
    std::vector<QString> kids;
    for (auto& [fid, f] : p->frames)
        if (f.parent == id && fid != id) kids.push_back(fid);
    for (const QString& k : kids) remove_frame(p, k);
    auto it = p->frames.find(id);
    if (it == p->frames.end()) return;
    // Without this, the late end of such a request would still be looked up under a frame that is
    // gone.
    for (const QString& r : it->second.inflight) p->request_frame.erase(r);
    p->frames.erase(it);
}

// Counts a request as open for its frame. Requests that say nothing about loading, or would stay
// open, are left out; request_finished ignores them because they have no entry in `request_frame`.
void BrowserImpl::request_started(PageState* p, const Json& params) {
    const QString id = json_qstring(params, "requestId");
    const Json req = params.value("request", Json::object());
    const QUrl url(json_qstring(req, "url"));
    if (url.path().endsWith(QLatin1String("/favicon.ico"))) return;
    // An event stream stays open as long as the page does, so the page would not become idle.
    if (json_qstring(params, "type") == QLatin1String("EventSource")) return;
    // A redirect is announced under the id of the request it continues, which is already counted.
    if (params.contains("redirectResponse") && p->request_frame.count(id)) return;  // same request
    QString fid = json_qstring(params, "frameId");
    // Requests without a frame are charged to the main frame, when there is one.
    if (fid.isEmpty()) fid = p->main_frame;
    if (fid.isEmpty()) return;
    FrameState& f = frame(p, fid);
    if (!f.inflight.insert(id).second) return;
    p->request_frame[id] = fid;
    // Only the first open request has to stop the countdown; with more it is stopped already.
    if (f.inflight.size() == 1) stop_idle(f);
}

// An unknown id is one that was left out at the start or dropped by a commit. When the frame's
// last open request ends, the countdown starts.
void BrowserImpl::request_finished(PageState* p, const QString& request_id) {
    auto it = p->request_frame.find(request_id);
    if (it == p->request_frame.end()) return;
    const QString fid = it->second;
    p->request_frame.erase(it);
    auto fit = p->frames.find(fid);
    if (fit == p->frames.end()) return;
    FrameState& f = fit->second;
    if (f.inflight.erase(request_id) && f.inflight.empty()) start_idle(p, f);
}

bool BrowserImpl::is_initial_document(const PageState* p, const FrameState& f) const {
    // A popup first commits an initial empty document; it counts only when the popup was
    // opened for a blank address.
    if (p->opener_id.isEmpty() || !is_blank_url(f.url) || f.committed.size() > 1) return false;
    // A popup opened for a real address first shows a blank document; that one is passed over
    // until a second commit or a real address appears. While the address is unknown the blank
    // document is passed over too.
    return !(p->open_url_known && is_blank_url(p->open_url));
}

// Tells whether the main frame's present document has reached the state; without a main frame the
// answer is false.
bool BrowserImpl::reached(const PageState* p, LoadState state) const {
    auto it = p->frames.find(p->main_frame);
    if (it == p->frames.end()) return false;
    const FrameState& f = it->second;
    if (is_initial_document(p, f)) return false;
    switch (state) {
    case LoadState::DomContentLoaded:
        // load follows DOMContentLoaded, so having seen load is enough even if the earlier event
        // was missed.
        return f.lifecycle.count("domcontentloaded") || f.lifecycle.count("load");
    case LoadState::Load:
        return f.lifecycle.count("load") > 0;
    case LoadState::NetworkIdle:
        return f.lifecycle.count("networkidle") > 0;
    }
    return false;
}

// ---------------------------------------------------------------------------
// The driver's isolated world

void BrowserImpl::ensure_open(const PageState* p, const QString& api) const {
    if (p->closed || !connected) throw Error(closed_message(api));
}

// Returns the id of the driver's context in the main frame, or 0 when the time ran out or the page
// closed. The caller has to check which of these it was.
int BrowserImpl::util_context(PageState* p, const QDeadlineTimer& deadline) {
    auto current = [&]() -> int {
        auto it = p->util_ctx.find(p->main_frame);
        return it == p->util_ctx.end() ? 0 : it->second;
    };
    auto request_world = [&] {
        // Before the frame tree is known there is no frame to ask for.
        if (!p->ready || p->main_frame.isEmpty()) return;
        auto fit = p->frames.find(p->main_frame);
        const QString loader = fit == p->frames.end() ? QString() : fit->second.loader;
        // At most one request per document; the waiting condition runs many times.
        if (!p->world_requested.insert(loader).second) return;
        const QString frame_id = p->main_frame;
        send(QStringLiteral("Page.createIsolatedWorld"),
             Json{{"frameId", u8(frame_id)}, {"worldName", UTILITY_WORLD}, {"grantUniveralAccess", true}},
             p->session, [p, frame_id](const Json& result, const QString* error) {
                 if (error) return;
                 const int id = result.value("executionContextId", 0);
                 // An id already reported by the creation event is kept.
                 if (id && !p->util_ctx.count(frame_id)) p->util_ctx[frame_id] = id;
             });
    };
    QElapsedTimer since;
    since.start();
    // Polled every 60 ms, because the 50 ms of patience before asking for the world pass without
    // any message.
    wait(
        [&] {
            if (p->closed || !connected || current()) return true;
            // The world normally comes with the document; ask for it when it is late.
            if (since.elapsed() > 50) request_world();
            return false;
        },
        deadline, 60);
    return current();
}

// Runs an expression in the driver's own world of the main frame, apart from the page's scripts.
// nullopt means the caller should try again, as the document is probably changing; real failures
// are thrown. With `by_value` false an element comes back as a handle.
std::optional<Json> BrowserImpl::util_eval(PageState* p, const QString& expression, bool by_value,
                                           const QDeadlineTimer& deadline, const QString& api) {
    ensure_open(p, api);
    const int ctx = util_context(p, deadline);
    // util_context also gives 0 for a page that closed during the wait; this turns that case into
    // an error instead of further tries.
    ensure_open(p, api);
    if (!ctx) return std::nullopt;
    // Drops a context that Chrome no longer knows, so that the next try waits for a new one.
    auto forget = [&] {
        for (auto it = p->util_ctx.begin(); it != p->util_ctx.end();) {
            if (it->second == ctx) it = p->util_ctx.erase(it);
            else ++it;
        }
        p->installed.erase(ctx);
    };
    // One Runtime.evaluate in the utility world; nullopt when it should be retried
    // (time-out, or a context that went away with a navigation).
    auto evaluate = [&](const Json& params) -> std::optional<CallResult> {
        CallResult r = try_call(QStringLiteral("Runtime.evaluate"), params, p->session, deadline);
        if (r.status == CallResult::Closed) throw Error(closed_message(api));
        if (r.status == CallResult::Timeout) return std::nullopt;
        if (r.status == CallResult::ProtocolError) {
            if (retryable_protocol_error(r.error)) {
                forget();
                return std::nullopt;
            }
            throw Error(QStringLiteral("%1: Protocol error (Runtime.evaluate): %2").arg(api, r.error));
        }
        return r;
    };
    // The library is sent once per context rather than with every expression.
    if (!p->installed.count(ctx)) {
        const auto installed =
            evaluate(Json{{"expression", detail::PAGE_LIBRARY}, {"contextId", ctx}, {"returnByValue", true}});
        if (!installed) return std::nullopt;
        // The library failing to load would fail again on each try, so it is not retried.
        if (installed->result.contains("exceptionDetails"))
            throw Error(QStringLiteral("%1: driver script failed: %2").arg(api, dumpq(installed->result["exceptionDetails"])));
        p->installed.insert(ctx);
    }
    // awaitPromise makes the answer wait for an expression that returns a promise, which is how
    // one call can poll inside the page.
    const auto answer = evaluate(Json{{"expression", u8(expression)},
                                      {"contextId", ctx},
                                      {"returnByValue", by_value},
                                      {"awaitPromise", true},
                                      {"objectGroup", OBJECT_GROUP}});
    if (!answer) return std::nullopt;
    const CallResult& r = *answer;
    if (auto ex = r.result.find("exceptionDetails"); ex != r.result.end()) {
        const Json exc = ex->value("exception", Json::object());
        QString text = json_qstring(exc, "description");
        if (text.isEmpty()) text = json_qstring(*ex, "text");
        // An exception that names the library's global means it is not there after all; forgetting
        // the installation makes the next try send it again.
        if (text.contains(QLatin1String("__nurigom")) || text.contains(QLatin1String("destroyed"))) {
            p->installed.erase(ctx);
            return std::nullopt;
        }
        throw Error(QStringLiteral("%1: %2").arg(api, text));
    }
    return r.result.value("result", Json::object());
}

// ---------------------------------------------------------------------------
// Launch and shutdown

ChromeSearch find_chrome() {
    // Looks in the setting first, then in fixed install folders, then (except on Windows) on PATH.
    // `tried` collects each place for the error message; an empty `path` means nothing was found.
    ChromeSearch s;
    auto usable = [](const QString& path) {
        const QFileInfo fi(path);
        return fi.exists() && fi.isFile() && fi.isExecutable();
    };
    const QString setting = platform::chrome_path_setting();
    if (!setting.isEmpty()) {
        s.tried << QStringLiteral("setting \"chrome\" in %1: %2")
                       .arg(QString::fromUtf8(platform::SERVICE_ADDRESSES_FILE), setting);
        // A setting that does not lead to an executable file is noted in `tried` and the search
        // goes on.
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
        const QString path = QDir(base).filePath(QStringLiteral("Google/Chrome/Application/chrome.exe"));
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
    for (const char* name : {"google-chrome", "google-chrome-stable", "chromium", "chromium-browser"}) {
        const QString n = QString::fromLatin1(name);
        s.tried << QStringLiteral("%1 on PATH").arg(n);
        const QString found = QStandardPaths::findExecutable(n);
        if (found.isEmpty()) continue;
        // Debian's /usr/bin/chromium is a shell wrapper around the real binary.
        QFile f(found);
        // A file starting with "#!" is a script. If none of the known binaries behind it exists,
        // the script itself is used below.
        if (f.open(QIODevice::ReadOnly) && f.read(2) == "#!") {
            for (const char* real : {"/usr/lib/chromium/chromium", "/usr/lib/chromium-browser/chromium-browser"}) {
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

// Starts Chrome and leaves the first page ready. The order matters: profile folder, watchdog pipe,
// process, port file, socket, auto-attach. Failures are thrown at any step; what was started until
// then is cleaned up by shutdown through the destructor.
void BrowserImpl::start(const LaunchOptions& options) {
    QElapsedTimer clock;
    clock.start();
    exe = options.executable;
    if (exe.isEmpty()) {
        const ChromeSearch found = find_chrome();
        if (found.path.isEmpty()) {
            throw LaunchError(
                QStringLiteral("Chrome 또는 Chromium 브라우저를 찾지 못했습니다. Chrome을 설치하거나 "
                               "%1의 \"chrome\"에 브라우저 실행 파일 경로를 적어주세요.\n"
                               "browserType.launch: no Chrome/Chromium executable found. Tried: %2")
                    .arg(QString::fromUtf8(platform::SERVICE_ADDRESSES_FILE),
                         found.tried.join(QStringLiteral("; ")))
                    .toStdString());
        }
        exe = found.path;
    } else if (!QFileInfo(exe).isExecutable()) {
        throw LaunchError(
            QStringLiteral("browserType.launch: Executable doesn't exist at %1").arg(exe).toStdString());
    }

    {
        // QTemporaryDir serves only to create a folder with a unique name. Automatic removal is
        // switched off, since Chrome uses the folder long after this block; shutdown or the
        // watchdog removes it.
        QTemporaryDir dir(QDir(QDir::tempPath()).filePath(QStringLiteral("nurigom-chrome-XXXXXX")));
        if (!dir.isValid())
            throw LaunchError(QStringLiteral("browserType.launch: cannot create a profile directory: %1")
                                  .arg(dir.errorString())
                                  .toStdString());
        dir.setAutoRemove(false);
        profile = dir.path();
    }

    QStringList args = {
        QStringLiteral("--headless=new"),
        QStringLiteral("--remote-debugging-port=0"),
        QStringLiteral("--user-data-dir=%1").arg(QDir::toNativeSeparators(profile)),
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
        QStringLiteral("--disable-features=Translate,OptimizationHints,MediaRouter,DialMediaRouteProvider"),
    };
#ifndef _WIN32
    // Chromium refuses to run as root with its sandbox; users are never root.
    if (::geteuid() == 0) args << QStringLiteral("--no-sandbox");
#endif
    // The caller's arguments follow the defaults, and the start address comes last.
    args << options.extra_args << QStringLiteral("about:blank");

    process.setProgram(exe);
    process.setArguments(args);
#ifdef __linux__
    // Chromium's crash handlers double-fork out of its process group and keep their
    // database under ~/.config: moved into the profile, they are found (and removed) with it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(profile).filePath(QStringLiteral("xdg-config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), QDir(profile).filePath(QStringLiteral("xdg-cache")));
    process.setProcessEnvironment(env);
#endif
    // Chrome writes its messages to stderr; merged, they reach `output` and so the launch errors.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
#ifndef _WIN32
    int fds[2] = {-1, -1};
#ifdef __linux__
    // The pipe ends must not pass into Chrome. If Chrome held the writing end, the pipe would stay
    // open after this process died and the watchdog would not wake.
    const bool have_pipe = ::pipe2(fds, O_CLOEXEC) == 0;
#else
    const bool have_pipe = ::pipe(fds) == 0 && ::fcntl(fds[0], F_SETFD, FD_CLOEXEC) == 0 &&
                           ::fcntl(fds[1], F_SETFD, FD_CLOEXEC) == 0;
#endif
    // Without a pipe Chrome still starts, just without a watchdog.
    const int wd_read = have_pipe ? fds[0] : -1;
    watchdog_fd = have_pipe ? fds[1] : -1;
    // Taken before the fork, so that the child can compare it with its parent's id.
    const pid_t owner = ::getpid();
    // Everything the forked children need is prepared here: after fork only
    // async-signal-safe calls are made.
    const QByteArray profile_bytes = QFile::encodeName(profile);
    // `read` blocks until the pipe's other end closes. Then $1, Chrome's process group, is killed
    // and $2, the profile folder, is removed.
    static const char script[] =
        "read -r _; kill -s KILL -- -\"$1\" 2>/dev/null; rm -rf -- \"$2\"";
    // Runs in the forked child just before Chrome is executed. setpgid(0, 0) makes Chrome the
    // leader of a new group whose id is its pid; the later signals to -pid rely on that.
    process.setChildProcessModifier([wd_read, owner, profile_bytes] {
        ::setpgid(0, 0);
#ifdef __linux__
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If this process died before the death signal was set, the signal will not come; the
        // changed parent id shows it, and the child gives up.
        if (::getppid() != owner) ::_exit(111);
#else
        (void)owner;
#endif
        if (wd_read < 0) return;
        // Read before the fork: this is the future Chrome's pid and group, while the watchdog gets
        // a pid of its own.
        const pid_t group = ::getpid();
        const pid_t w = ::fork();
        if (w != 0) return;  // Chrome's side (or fork failed): go on to exec Chrome
        // The watchdog: own process group, waits for the owner's end of the pipe to close.
        ::setpgid(0, 0);
        ::dup2(wd_read, 0);
        // The watchdog gives up its copies of Chrome's output pipe, which would otherwise stay
        // open as long as it lives.
        const int null_fd = ::open("/dev/null", O_RDWR);
        if (null_fd >= 0) {
            ::dup2(null_fd, 1);
            ::dup2(null_fd, 2);
        }
#if defined(__linux__) && defined(SYS_close_range)
        // Closes what the watchdog inherited from descriptor 3 up; its pipe end has become
        // descriptor 0. Where close_range is absent or fails, the loop closes them one by one.
        if (::syscall(SYS_close_range, 3u, ~0u, 0u) != 0)
#endif
            for (int fd = 3; fd < 4096; ++fd) ::close(fd);
        // Blocked signals survive exec, so the mask is emptied before the shell starts.
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        char group_text[24];
        format_pid(group, group_text);
        char sh[] = "/bin/sh";
        char arg0[] = "nurigom-chrome-watchdog";
        char dash_c[] = "-c";
        // What follows the script text becomes $0, $1 and $2: a name, the group id and the profile
        // path.
        char* argv[] = {arg0, dash_c, const_cast<char*>(script), arg0, group_text,
                        const_cast<char*>(profile_bytes.constData()), nullptr};
        ::execve(sh, argv, environ);
        ::_exit(127);
    });
#else
    platform::start_in_own_group(process);
#endif
    process.start();
#ifndef _WIN32
    // The watchdog has its own copy of the reading end by now.
    if (wd_read >= 0) ::close(wd_read);
#endif
    if (!process.waitForStarted(10000)) {
        throw LaunchError(QStringLiteral("browserType.launch: Failed to launch the browser process %1: %2")
                              .arg(exe, process.errorString())
                              .toStdString());
    }
    pid = process.processId();

    // The limit for the connection starts after the process has started; `launch_ms` covers the
    // whole function.
    const Deadline dl(options.timeout_ms);
    const QString port_file = QDir(profile).filePath(QStringLiteral("DevToolsActivePort"));
    QString ws_url;
    wait(
        [&] {
            // Chrome has ended already, so there is no point in waiting for its port file; ws_url
            // stays empty and the error below tells the exit code.
            if (process.state() == QProcess::NotRunning) return true;
            QFile f(port_file);
            if (!f.open(QIODevice::ReadOnly)) return false;
            const QList<QByteArray> lines = f.readAll().split('\n');
            // Chrome writes the port on the first line and the socket's path on the second. The
            // file may be read half written, so both must be there: "40123" alone is not accepted
            // yet, with "/devtools/browser/x" after it it is.
            if (lines.size() < 2 || lines[0].trimmed().isEmpty() || !lines[1].startsWith('/')) return false;
            ws_url = QStringLiteral("ws://127.0.0.1:%1%2")
                         .arg(QString::fromLatin1(lines[0].trimmed()), QString::fromLatin1(lines[1].trimmed()));
            return true;
        },
        dl.timer, 10);
    // The last 2000 characters of Chrome's output, on a new line, or nothing when it wrote
    // nothing.
    auto output_tail = [&] {
        output += process.readAllStandardOutput();
        QString t = QString::fromLocal8Bit(output).trimmed();
        if (t.size() > 2000) t = QStringLiteral("…") + t.right(2000);
        return t.isEmpty() ? QString() : QStringLiteral("\n") + t;
    };
    if (ws_url.isEmpty()) {
        if (process.state() == QProcess::NotRunning)
            throw LaunchError(QStringLiteral("browserType.launch: Failed to launch the browser process %1 (exit code %2)%3")
                                  .arg(exe)
                                  .arg(process.exitCode())
                                  .arg(output_tail())
                                  .toStdString());
        throw LaunchError(timeout_message(QStringLiteral("browserType.launch"), dl.ms,
                                          QStringLiteral("waiting for the DevTools endpoint of %1").arg(exe)) +
                          output_tail());
    }
    ws.open(QUrl(ws_url));
    // Polled, because a failed connection shows only in the socket's state and does not poke the
    // wait.
    wait([&] { return connected || socket_done || ws.state() == QAbstractSocket::UnconnectedState; },
         dl.timer, 10);
    if (!connected)
        throw LaunchError(QStringLiteral("browserType.launch: cannot connect to %1: %2")
                              .arg(ws_url, ws.errorString())
                              .toStdString());
    // Sent to the browser itself: Chrome reports the pages that exist and those to come through
    // on_attached. Without it no page would ever be registered.
    call(QStringLiteral("Target.setAutoAttach"),
         Json{{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}}, QString(), dl,
         QStringLiteral("browserType.launch"));
    // The initial blank page becomes the first page handed out.
    wait([&] { return !pages.empty() && pages.front()->ready; }, QDeadlineTimer(std::min<qint64>(dl.remaining(), 2000)));
    launch_ms = clock.elapsed();
}

// Ends the process and whatever it started, from any stage of a launch. `pid` stays 0 when the
// process did not start, and the steps that need it are skipped.
void BrowserImpl::kill_everything() {
    if (pid > 0) {
#ifndef _WIN32
        platform::kill_process_tree(pid);
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
#else
        platform::kill_process_tree(pid);
#endif
    }
#ifndef _WIN32
    if (watchdog_fd >= 0) {
        ::close(watchdog_fd);  // the watchdog wakes, finds nothing to kill and exits
        watchdog_fd = -1;
    }
#endif
    if (process.state() != QProcess::NotRunning) {
        // The wait also collects the exit status, so the process does not remain as a zombie.
        process.kill();
        process.waitForFinished(3000);
    }
#ifndef _WIN32
    if (pid > 0) {
        // SIGKILL is asynchronous: give the group a moment to be gone.
        QElapsedTimer t;
        t.start();
        for (;;) {
            // Processes that left Chrome's group are found by the profile path in their arguments,
            // which is unique to this launch. The round repeats until nothing is left or 3 seconds
            // have passed, since processes may still appear between two looks.
            const std::vector<pid_t> strays = processes_mentioning(profile);
            for (pid_t p : strays) ::kill(p, SIGKILL);
            if ((strays.empty() && live_group_members(pid) == 0) || t.elapsed() > 3000) break;
            ::kill(-static_cast<pid_t>(pid), SIGKILL);
            QThread::msleep(20);
        }
    }
#endif
}

// Runs once; `shut` is set before the work because close() and the destructor both come here. Each
// stage has its own try, so a failure in one does not keep the next from killing Chrome or
// removing the profile.
void BrowserImpl::shutdown() noexcept {
    if (shut) return;
    shut = true;
    try {
        // A connected browser is asked to close first and gets the grace time; otherwise it is
        // killed straight away.
        if (connected) {
            send(QStringLiteral("Browser.close"));
            wait([&] { return process.state() == QProcess::NotRunning; }, QDeadlineTimer(CLOSE_GRACE_MS), 20);
        }
    } catch (...) {
    }
    try {
        kill_everything();
    } catch (...) {
    }
    try {
        // The socket is dropped after the process has ended, and the idle timers are stopped so
        // that none fires on a closed browser.
        ws.abort();
        connected = false;
        for (auto& p : pages) {
            p->closed = true;
            for (auto& [id, f] : p->frames) stop_idle(f);
        }
        if (!profile.isEmpty()) {
            // Up to five tries 50 ms apart, as files may still be in use for a moment after the
            // kill.
            for (int i = 0; i < 5; ++i) {
                if (QDir(profile).removeRecursively() || !QDir(profile).exists()) break;
                QThread::msleep(50);
            }
        }
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------
// Browser

Browser::Browser() : d_(std::make_unique<BrowserImpl>()) { d_->wrapper = this; }

// close() may have been called before; the second shutdown does nothing.
Browser::~Browser() { close(); }

std::unique_ptr<Browser> Browser::launch(const LaunchOptions& options) {
    std::unique_ptr<Browser> b(new Browser());
    b->d_->start(options);  // on failure b's destructor closes whatever was started
    return b;
}

void Browser::close() {
    if (d_) d_->shutdown();
}

bool Browser::is_connected() const { return d_->connected; }
qint64 Browser::process_id() const { return d_->pid; }
QString Browser::executable() const { return d_->exe; }
QString Browser::profile_dir() const { return d_->profile; }
qint64 Browser::launch_ms() const { return d_->launch_ms; }

// Hands out a page that is blank and unused, normally the one Chrome opened at launch, and
// otherwise creates a target. The reference stays valid as long as the Browser exists.
Page& Browser::new_page(int timeout_ms) {
    const QString api = QStringLiteral("browser.new_page");
    const Deadline dl(timeout_ms);
    if (!d_->connected) throw Error(closed_message(api));
    d_->pump();
    for (auto& p : d_->pages) {
        // Popups have an opener and are left to wait_for_popup.
        if (!p->handed_out && !p->closed && p->opener_id.isEmpty() && p->ready) {
            auto it = p->frames.find(p->main_frame);
            if (it != p->frames.end() && is_blank_url(it->second.url)) {
                p->handed_out = true;
                return *p->page;
            }
        }
    }
    const Json r = d_->call(QStringLiteral("Target.createTarget"), Json{{"url", "about:blank"}}, QString(), dl, api);
    const QString target = json_qstring(r, "targetId");
    PageState* p = nullptr;
    // The answer gives just the target's id. The PageState comes from the attach event, so the
    // wait goes on until that has arrived and the frame tree is known.
    const bool ok = d_->wait(
        [&] {
            p = d_->page_by_target(target);
            return !d_->connected || (p && p->ready && !p->main_frame.isEmpty());
        },
        dl.timer);
    if (!d_->connected || !p) throw Error(closed_message(api));
    if (!ok) throw TimeoutError(timeout_message(api, dl.ms, QStringLiteral("waiting for the new page")));
    p->handed_out = true;
    return *p->page;
}

// Lists the open pages, popups included, in the order they were attached. The pointers belong to
// the Browser.
std::vector<Page*> Browser::pages() {
    d_->pump();
    std::vector<Page*> out;
    for (auto& p : d_->pages)
        if (!p->closed) out.push_back(p->page.get());
    return out;
}

// ---------------------------------------------------------------------------
// Page

Page::Page(BrowserImpl* b, PageState* s) : b_(b), s_(s) {}
Page::~Page() = default;

QString Page::target_id() const { return s_->target_id; }
QString Page::opener_id() const { return s_->opener_id; }
bool Page::is_closed() const { return s_->closed; }

Browser& Page::browser() { return *b_->wrapper; }

// Loads an address and waits for `until` in the new document. One deadline covers the wait for the
// page to be ready, the command and the loading.
void Page::navigate(const QString& url, LoadState until, int timeout_ms) {
    const QString api = QStringLiteral("page.goto");
    const Deadline dl(timeout_ms);
    // Indexed by the value of LoadState, so the order must match that enum.
    static const char* names[] = {"domcontentloaded", "load", "networkidle"};
    const QString what = QStringLiteral("navigating to \"%1\", waiting until \"%2\"")
                             .arg(url, QLatin1String(names[static_cast<int>(until)]));
    b_->ensure_open(s_, api);
    if (!b_->wait([&] { return s_->ready || s_->closed || !b_->connected; }, dl.timer))
        throw TimeoutError(timeout_message(api, dl.ms, what));
    b_->ensure_open(s_, api);
    Json params{{"url", u8(url)}};
    if (!s_->main_frame.isEmpty()) params["frameId"] = u8(s_->main_frame);
    const Json r = b_->call(QStringLiteral("Page.navigate"), params, s_->session, dl, api, what);
    // Page.navigate answers normally even when the address cannot be loaded; the failure is in
    // errorText.
    const QString error = json_qstring(r, "errorText");
    if (!error.isEmpty()) throw Error(QStringLiteral("%1: %2 at %3").arg(api, error, url).toStdString());
    const QString loader = json_qstring(r, "loaderId");
    const bool ok = b_->wait(
        [&] {
            if (s_->closed || !b_->connected) return true;
            auto it = s_->frames.find(s_->main_frame);
            if (it == s_->frames.end()) return false;
            const auto& c = it->second.committed;
            // The new document must have been committed first, or the states of the old one would
            // count. The list of recent documents is searched, as a script may have moved on
            // already. A jump within the same document has no loader id, and then the state alone
            // decides.
            if (!loader.isEmpty() && std::find(c.begin(), c.end(), loader) == c.end()) return false;
            return b_->reached(s_, until);
        },
        dl.timer);
    // A closed page also ends the wait with true, so this comes before the time-out check and
    // gives the fitting error.
    b_->ensure_open(s_, api);
    if (!ok) throw TimeoutError(timeout_message(api, dl.ms, what));
}

// Judges the document now in the main frame and returns at once if it has reached the state. Right
// after an action that starts a navigation, the old document may still be the present one.
void Page::wait_for_load_state(LoadState state, int timeout_ms) {
    const QString api = QStringLiteral("page.wait_for_load_state");
    const Deadline dl(timeout_ms);
    static const char* names[] = {"domcontentloaded", "load", "networkidle"};
    b_->ensure_open(s_, api);
    const bool ok = b_->wait(
        [&] { return s_->closed || !b_->connected || (s_->ready && b_->reached(s_, state)); }, dl.timer);
    b_->ensure_open(s_, api);
    if (!ok)
        throw TimeoutError(timeout_message(
            api, dl.ms, QStringLiteral("waiting for load state \"%1\"").arg(QLatin1String(names[static_cast<int>(state)]))));
}

// The address as last reported by events, without asking Chrome; empty while no main frame is
// known.
QString Page::url() {
    b_->pump();
    auto it = s_->frames.find(s_->main_frame);
    return it == s_->frames.end() ? QString() : it->second.url;
}

// Runs in the page's own world, so the script sees the page's variables, unlike util_eval. The
// value comes back as JSON, and a promise is awaited. A script error is thrown, and nothing is
// retried when a navigation interrupts it.
Json Page::evaluate(const QString& expression, int timeout_ms) {
    const QString api = QStringLiteral("page.evaluate");
    const Deadline dl(timeout_ms);
    b_->ensure_open(s_, api);
    const Json r = b_->call(QStringLiteral("Runtime.evaluate"),
                            Json{{"expression", u8(expression)}, {"returnByValue", true}, {"awaitPromise", true}},
                            s_->session, dl, api, QStringLiteral("evaluating a script"));
    if (auto ex = r.find("exceptionDetails"); ex != r.end()) {
        const Json exc = ex->value("exception", Json::object());
        QString text = json_qstring(exc, "description");
        if (text.isEmpty()) text = json_qstring(*ex, "text");
        throw Error(QStringLiteral("%1: %2").arg(api, text).toStdString());
    }
    const Json result = r.value("result", Json::object());
    // undefined has no "value" member and becomes null.
    return result.value("value", Json());
}

void Page::wait_for_timeout(int ms) { b_->sleep_ms(ms); }

// Nothing is looked up here. A locator is just a description that each action resolves anew, so it
// can be made before the element exists and used again after the page has changed.
Locator Page::locator(const QString& css) {
    Locator l;
    l.page_ = this;
    l.kind_ = Locator::Kind::Css;
    l.arg_ = css;
    return l;
}

// Takes the page and argument from locator() and changes the kind, so `arg_` holds the link's name
// instead of a selector.
Locator Page::link(const QString& name) {
    Locator l = locator(name);
    l.kind_ = Locator::Kind::LinkExact;
    return l;
}

Locator Page::link_containing(const QString& part) {
    Locator l = locator(part);
    l.kind_ = Locator::Kind::LinkContains;
    return l;
}

Locator Page::text(const QString& t) {
    Locator l = locator(t);
    l.kind_ = Locator::Kind::TextContains;
    return l;
}

namespace {

// Sends a key press and its release to whatever has the focus. The limit is a fixed 10 seconds and
// does not depend on the caller's.
void dispatch_key(BrowserImpl* b, PageState* s, const QString& key, const QString& api) {
    const Deadline dl(10000);
    const KeyDef* k = key_def(key);
    Json down, up;
    if (k) {
        // Chrome produces a character from keyDown with a text, and just the key event from
        // rawKeyDown.
        down = Json{{"type", k->text ? "keyDown" : "rawKeyDown"},
                    {"key", k->key},
                    {"code", k->code},
                    {"windowsVirtualKeyCode", k->vk},
                    {"nativeVirtualKeyCode", k->vk}};
        if (k->text) {
            down["text"] = k->text;
            down["unmodifiedText"] = k->text;
        }
        up = Json{{"type", "keyUp"}, {"key", k->key}, {"code", k->code},
                  {"windowsVirtualKeyCode", k->vk}, {"nativeVirtualKeyCode", k->vk}};
    } else if (key.size() == 1) {
        // A single character such as "a" serves as key and text at once and is sent without a key
        // code.
        const std::string t = u8(key);
        down = Json{{"type", "keyDown"}, {"key", t}, {"text", t}, {"unmodifiedText", t}};
        up = Json{{"type", "keyUp"}, {"key", t}};
    } else {
        // Longer names outside the table, for example "F5", end here.
        throw Error(QStringLiteral("%1: Unknown key: \"%2\"").arg(api, key).toStdString());
    }
    b->call(QStringLiteral("Input.dispatchKeyEvent"), down, s->session, dl, api);
    b->call(QStringLiteral("Input.dispatchKeyEvent"), up, s->session, dl, api);
}

}  // namespace

// The focus is not changed; Locator::press focuses its element first.
void Page::press_key(const QString& key) {
    b_->ensure_open(s_, QStringLiteral("keyboard.press"));
    dispatch_key(b_, s_, key, QStringLiteral("keyboard.press"));
}

// The watch is registered before the action runs, so a response that comes during the action is
// not missed. Responses from before the call do not count.
Response Page::wait_for_response(const QString& url_part, const std::function<void()>& action,
                                 int timeout_ms) {
    const QString api = QStringLiteral("page.expect_response");
    const Deadline dl(timeout_ms);
    b_->ensure_open(s_, api);
    Watch w;
    w.part = url_part;
    s_->watches.push_back(&w);
    // Takes the pointer to the local watch off the page's list however the function ends, also
    // when the action throws; otherwise the next response would write to a dead object.
    struct Unwatch {
        PageState* s;
        Watch* w;
        ~Unwatch() { s->watches.erase(std::remove(s->watches.begin(), s->watches.end(), w), s->watches.end()); }
    } unwatch{s_, &w};
    if (action) action();
    const bool ok = b_->wait([&] { return w.matched || s_->closed || !b_->connected; }, dl.timer);
    // A match counts even if the page closed right after it.
    if (!w.matched) {
        b_->ensure_open(s_, api);
        if (!ok)
            throw TimeoutError(QStringLiteral("%1: Timeout %2ms exceeded while waiting for event \"response\"\n"
                                              "Call log:\n  - waiting for a response whose URL contains \"%3\"")
                                   .arg(api)
                                   .arg(dl.ms)
                                   .arg(url_part)
                                   .toStdString());
    }
    Response r;
    r.page_ = this;
    r.request_id_ = w.request_id;
    // Kept because the body can only be asked for in the session that loaded it, which may be an
    // iframe's.
    r.session_ = w.session;
    r.url_ = w.url;
    r.status_ = w.status;
    return r;
}

// The click runs with its own default limit, while `timeout_ms` counts from before the click.
Response Page::click_and_wait_for_response(const Locator& target, const QString& url_part, int timeout_ms) {
    return wait_for_response(url_part, [&] { target.click(); }, timeout_ms);
}

// Returns the page that this page opens during or after the action. The popup may still be loading
// or show its first blank document, so wait_for_load_state should follow.
Page& Page::wait_for_popup(const std::function<void()>& action, int timeout_ms) {
    const QString api = QStringLiteral("page.expect_popup");
    const Deadline dl(timeout_ms);
    b_->ensure_open(s_, api);
    // Remembers the pages known before the action, so an older popup of the same page is not taken
    // for the new one.
    std::set<PageState*> before;
    for (auto& p : b_->pages) before.insert(p.get());
    if (action) action();
    PageState* found = nullptr;
    const bool ok = b_->wait(
        [&] {
            if (!b_->connected) return true;
            for (auto& p : b_->pages)
                if (!before.count(p.get()) && p->opener_id == s_->target_id) {
                    found = p.get();
                    return true;
                }
            return false;
        },
        dl.timer);
    if (!found) {
        if (!b_->connected) throw Error(closed_message(api));
        if (!ok) throw TimeoutError(timeout_message(api, dl.ms, QStringLiteral("waiting for event \"popup\"")));
    }
    // Marks the popup as given to a caller, as new_page does.
    found->handed_out = true;
    return *found->page;
}

// Does nothing for a page that is closed already. Errors are swallowed, because the page may
// vanish while it is being closed. It counts as closed afterwards even if Chrome's confirmation
// did not come within 5 seconds.
void Page::close() {
    if (s_->closed || !b_->connected) return;
    const Deadline dl(5000);
    try {
        b_->call(QStringLiteral("Target.closeTarget"), Json{{"targetId", u8(s_->target_id)}}, QString(), dl,
                 QStringLiteral("page.close"));
    } catch (const Error&) {
    }
    b_->wait([&] { return s_->closed || !b_->connected; }, dl.timer);
    s_->closed = true;
}

// ---------------------------------------------------------------------------
// Response

QByteArray Response::body(int timeout_ms) const {
    const QString api = QStringLiteral("response.body");
    if (!page_) throw Error("response.body: no response");
    BrowserImpl* b = page_->b_;
    PageState* s = page_->s_;
    const Deadline dl(timeout_ms);
    // The response was seen when its headers came; the body can be asked for once loading has
    // finished.
    const bool ok = b->wait(
        [&] {
            auto it = s->watched.find(request_id_);
            return !b->connected || s->closed || it == s->watched.end() || it->second.finished;
        },
        dl.timer);
    b->ensure_open(s, api);
    if (!ok) throw TimeoutError(timeout_message(api, dl.ms, QStringLiteral("waiting for the body of %1").arg(url_)));
    auto it = s->watched.find(request_id_);
    // A failed load has no complete body, so its error is reported rather than asked of Chrome.
    if (it != s->watched.end() && it->second.failed)
        throw Error(QStringLiteral("%1: loading %2 failed: %3").arg(api, url_, it->second.error).toStdString());
    const Json r = b->call(QStringLiteral("Network.getResponseBody"), Json{{"requestId", u8(request_id_)}},
                           session_, dl, api);
    const QByteArray raw = QByteArray::fromStdString(platform::json_string(r.value("body", Json())));
    // Binary bodies arrive as base64, text bodies as they are.
    return r.value("base64Encoded", false) ? QByteArray::fromBase64(raw) : raw;
}

// A parse error is turned into the driver's Error, so callers have one type to catch.
Json Response::json(int timeout_ms) const {
    const QByteArray bytes = body(timeout_ms);
    try {
        return Json::parse(bytes.toStdString());
    } catch (const std::exception& e) {
        throw Error(QStringLiteral("Response body is not JSON: %1").arg(QString::fromUtf8(e.what())).toStdString());
    }
}

// ---------------------------------------------------------------------------
// Locator

Json Locator::spec() const {
    // The form in which the page library receives a locator; the kind words must be the ones it
    // knows.
    const char* kind = "css";
    switch (kind_) {
    case Kind::Css: kind = "css"; break;
    case Kind::LinkExact: kind = "link"; break;
    case Kind::LinkContains: kind = "linkc"; break;
    case Kind::TextContains: kind = "text"; break;
    }
    return Json{{"kind", kind}, {"arg", u8(arg_)}, {"index", index_}};
}

// Returns a changed copy, so the original can be used for other indexes.
Locator Locator::nth(int index) const {
    Locator l = *this;
    l.index_ = index;
    return l;
}

// The text used in time-out messages. Backslashes are doubled before the quotes are escaped; the
// other way round, the backslashes added for the quotes would be doubled too.
QString Locator::description() const {
    QString a = arg_;
    a.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(QLatin1String("\""), QLatin1String("\\\""));
    QString d;
    switch (kind_) {
    case Kind::Css: d = QStringLiteral("locator(\"%1\")").arg(a); break;
    case Kind::LinkExact: d = QStringLiteral("get_by_role(\"link\", name=\"%1\", exact=True)").arg(a); break;
    case Kind::LinkContains: d = QStringLiteral("get_by_role(\"link\", name=\"%1\")").arg(a); break;
    case Kind::TextContains: d = QStringLiteral("get_by_text(\"%1\")").arg(a); break;
    }
    if (index_ > 0) d += QStringLiteral(".nth(%1)").arg(index_);
    return d;
}

namespace {

// Waits (polling inside the page, one animation frame at a time) for the element of the
// locator in the given states. Returns its object id, or "" for hidden/detached reached.
QString resolve(BrowserImpl* b, PageState* s, const Json& spec, const Json& need, const Deadline& dl,
                const QString& api, const QString& desc, QString& reason) {
    // Each round looks the element up anew, so a navigation or a redrawn page just costs another
    // round. The latest reason is kept for the time-out message.
    for (;;) {
        b->ensure_open(s, api);
        const qint64 rem = dl.remaining();
        if (rem <= 0) throw TimeoutError(timeout_message(api, dl.ms, QStringLiteral("waiting for ") + desc, reason));
        // Polls in the page for part of the remaining time, so that its answer (and the
        // reason why the element is not ready yet) comes back before the deadline even
        // on a loaded machine; the last rounds are short.
        const qint64 budget = std::clamp<qint64>(std::min<qint64>(1000, rem * 2 / 3), 1, 1000);
        const QString expr = QStringLiteral("globalThis.__nurigom.waitFor(%1, %2, %3)")
                                 .arg(dumpq(spec), dumpq(need))
                                 .arg(budget);
        const std::optional<Json> r =
            b->util_eval(s, expr, false, QDeadlineTimer(rem), api);
        if (!r) {
            b->sleep_ms(std::min<qint64>(20, dl.remaining()));  // the context is being replaced
            continue;
        }
        const QString type = json_qstring(*r, "type");
        const QString subtype = json_qstring(*r, "subtype");
        // A text answer means no element yet: "error:" ends the wait at once, as waiting would not
        // help, and "wait:" tells what is still missing.
        if (type == QLatin1String("string")) {
            const QString v = json_qstring(*r, "value");
            if (v.startsWith(QLatin1String("error:"))) throw Error(QStringLiteral("%1: %2").arg(api, v.mid(6)).toStdString());
            if (v.startsWith(QLatin1String("wait:"))) reason = v.mid(5);
            continue;
        }
        // The handle is a reference into the page, valid until release_objects or the end of its
        // document.
        if (subtype == QLatin1String("node")) return json_qstring(*r, "objectId");
        if (subtype == QLatin1String("null") || type == QLatin1String("undefined")) return QString();
    }
}

// Runs a function of the driver's library on an element; nullopt when the element or its
// context went away (the caller retries).
std::optional<Json> call_on(BrowserImpl* b, PageState* s, const QString& object_id, const QString& body,
                            const Json& arg, const Deadline& dl, const QString& api, bool* timed_out = nullptr) {
    if (timed_out) *timed_out = false;
    // Inside `body`, `this` is the element, `a` the argument and `L` the page library.
    const QString fn = QStringLiteral("function(a) { const L = globalThis.__nurigom; %1 }").arg(body);
    CallResult r = b->try_call(QStringLiteral("Runtime.callFunctionOn"),
                               Json{{"functionDeclaration", u8(fn)},
                                    {"objectId", u8(object_id)},
                                    {"arguments", Json::array({Json{{"value", arg}}})},
                                    {"returnByValue", true},
                                    {"awaitPromise", true}},
                               s->session, QDeadlineTimer(std::max<qint64>(dl.remaining(), 1)));
    if (r.status == CallResult::Closed) throw Error(closed_message(api));
    if (r.status == CallResult::Timeout) {
        // Lets the caller tell lost time from a lost element, which both give nullopt.
        if (timed_out) *timed_out = true;
        return std::nullopt;
    }
    if (r.status == CallResult::ProtocolError) {
        if (retryable_protocol_error(r.error)) return std::nullopt;
        throw Error(QStringLiteral("%1: Protocol error (Runtime.callFunctionOn): %2").arg(api, r.error).toStdString());
    }
    if (auto ex = r.result.find("exceptionDetails"); ex != r.result.end()) {
        const Json exc = ex->value("exception", Json::object());
        QString text = json_qstring(exc, "description");
        if (text.isEmpty()) text = json_qstring(*ex, "text");
        throw Error(QStringLiteral("%1: %2").arg(api, text).toStdString());
    }
    return r.result.value("result", Json::object()).value("value", Json());
}

// Frees every handle of the group at once, so no object id may be used afterwards. The answer is
// not awaited.
void release_objects(BrowserImpl* b, PageState* s) {
    if (!s->closed && b->connected)
        b->send(QStringLiteral("Runtime.releaseObjectGroup"), Json{{"objectGroup", OBJECT_GROUP}}, s->session);
}

// Waits between tries: none before the second, then 20, 50, 100 and 100 ms, then 500 ms each time,
// but not past the deadline. `attempt` belongs to the caller and counts up here.
void backoff_wait(BrowserImpl* b, int& attempt, const Deadline& dl) {
    static const int waits[] = {0, 20, 50, 100, 100, 500};
    const int w = waits[std::min(attempt, 5)];
    ++attempt;
    if (w > 0) b->sleep_ms(std::min<qint64>(w, dl.remaining()));
}

}  // namespace

// Counts the matches at this moment without waiting for any to appear; 0 is a normal answer. The
// loop repeats only while the driver's context is being replaced.
int Locator::count() const {
    BrowserImpl* b = page_->b_;
    PageState* s = page_->s_;
    const QString api = QStringLiteral("locator.count");
    const Deadline dl(DEFAULT_TIMEOUT_MS);
    for (;;) {
        const auto r = b->util_eval(s, QStringLiteral("globalThis.__nurigom.query(%1).length").arg(dumpq(spec())),
                                    true, dl.timer, api);
        if (r) return r->value("value", 0);
        b->sleep_ms(20);
        if (dl.expired()) throw TimeoutError(timeout_message(api, dl.ms, QStringLiteral("counting ") + description()));
    }
}

// Answers for this moment: an element that does not exist gives false rather than an error or a
// wait.
bool Locator::is_visible() const {
    BrowserImpl* b = page_->b_;
    PageState* s = page_->s_;
    const QString api = QStringLiteral("locator.is_visible");
    const Deadline dl(DEFAULT_TIMEOUT_MS);
    for (;;) {
        const auto r = b->util_eval(
            s, QStringLiteral("(() => { const L = globalThis.__nurigom; const e = L.pick(%1); return !!e && L.visible(e); })()")
                   .arg(dumpq(spec())),
            true, dl.timer, api);
        if (r) return r->value("value", false);
        b->sleep_ms(20);
        if (dl.expired()) throw TimeoutError(timeout_message(api, dl.ms, QStringLiteral("checking ") + description()));
    }
}

// Returns when the element is in the state and throws TimeoutError otherwise. For hidden and
// detached, a missing element is a success, so the handle may be empty; it is not used.
void Locator::wait_for(ElementState state, int timeout_ms) const {
    const QString api = QStringLiteral("locator.wait_for");
    const Deadline dl(timeout_ms);
    const char* need = "attached";
    const char* label = "attached";
    switch (state) {
    case ElementState::Attached: need = "attached"; label = "attached"; break;
    case ElementState::Detached: need = "detached"; label = "detached"; break;
    case ElementState::Visible: need = "visible"; label = "visible"; break;
    case ElementState::Hidden: need = "hidden"; label = "hidden"; break;
    }
    QString reason;
    const QString desc = QStringLiteral("%1 to be %2").arg(description(), QLatin1String(label));
    resolve(page_->b_, page_->s_, spec(), Json::array({need}), dl, api, desc, reason);
    release_objects(page_->b_, page_->s_);
}

namespace {

// Finds the element, scrolls it into view, picks a point in its box and sends real mouse events
// there. Each failed step starts again from the search, because the element may have been replaced
// or moved. `force` asks only that the element exists and skips the check of the chosen point.
void click_element(BrowserImpl* b, PageState* s, const Locator& loc, const Json& spec, bool force, int timeout_ms) {
    const QString api = QStringLiteral("locator.click");
    const Deadline dl(timeout_ms);
    const Json need = force ? Json::array({"attached"}) : Json::array({"visible", "enabled", "stable"});
    const QString desc = loc.description();
    QString reason;
    int attempt = 0;
    for (;;) {
        const QString obj = resolve(b, s, spec, need, dl, api, desc, reason);
        // Notes why the try failed, so that the final time-out names the last obstacle, then
        // pauses before the next one.
        auto retry = [&](const QString& why) {
            reason = why;
            if (dl.expired())
                throw TimeoutError(timeout_message(api, dl.ms, QStringLiteral("waiting for ") + desc, reason));
            backoff_wait(b, attempt, dl);
        };
        const QDeadlineTimer step(std::max<qint64>(dl.remaining(), 1));
        CallResult sc = b->try_call(QStringLiteral("DOM.scrollIntoViewIfNeeded"), Json{{"objectId", u8(obj)}},
                                    s->session, step);
        if (sc.status == CallResult::Closed) throw Error(closed_message(api));
        // The next round's resolve finds no time left and throws.
        if (sc.status == CallResult::Timeout) continue;  // out of time: the last reason stands
        // A forced click goes on without the scroll; it still needs a box below.
        if (sc.status != CallResult::Ok && !force) {
            retry(QStringLiteral("element is not visible"));
            continue;
        }
        // An element can have several boxes, for example a link broken across two lines; the first
        // with a real area is used.
        CallResult q = b->try_call(QStringLiteral("DOM.getContentQuads"), Json{{"objectId", u8(obj)}}, s->session,
                                   QDeadlineTimer(std::max<qint64>(dl.remaining(), 1)));
        if (q.status == CallResult::Closed) throw Error(closed_message(api));
        if (q.status == CallResult::Timeout) continue;
        Json quad;
        if (q.status == CallResult::Ok) {
            for (const Json& cand : q.result.value("quads", Json::array())) {
                if (!cand.is_array() || cand.size() != 8) continue;
                double area = 0;
                // Sums the cross products of neighbouring corners, which is twice the area. A box
                // of 10 by 5 gives 0 + 50 + 50 + 0 = 100, so 50. The sign depends on the corners'
                // direction, hence abs.
                for (int i = 0; i < 4; ++i) {
                    const int j = (i + 1) % 4;
                    area += cand[2 * i].get<double>() * cand[2 * j + 1].get<double>() -
                            cand[2 * j].get<double>() * cand[2 * i + 1].get<double>();
                }
                if (std::abs(area) / 2 > 0.99) {
                    quad = cand;
                    break;
                }
            }
        }
        if (quad.is_null()) {
            retry(QStringLiteral("element has no box (it is not visible)"));
            continue;
        }
        bool late = false;
        const auto pt = call_on(b, s, obj, QStringLiteral("return L.point(this, a.q, a.check);"),
                                Json{{"q", quad}, {"check", !force}}, dl, api, &late);
        if (late) continue;
        if (!pt || !pt->is_object()) {
            retry(QStringLiteral("element was detached from the DOM, retrying"));
            continue;
        }
        // Instead of a point the library can name an obstacle, which becomes the reason for the
        // next try.
        if (pt->contains("problem")) {
            retry(json_qstring(*pt, "problem"));
            continue;
        }
        const double x = pt->value("x", 0.0), y = pt->value("y", 0.0);
        // Once the mouse events begin they get at least 10 seconds, even near the deadline, so
        // that a press is not left without its release.
        const Deadline input(std::max<qint64>(dl.remaining(), 10000));
        // The move comes first, so that the page sees the pointer arrive as with a real mouse.
        b->call(QStringLiteral("Input.dispatchMouseEvent"),
                Json{{"type", "mouseMoved"}, {"x", x}, {"y", y}, {"button", "none"}, {"buttons", 0}, {"modifiers", 0}},
                s->session, input, api);
        b->call(QStringLiteral("Input.dispatchMouseEvent"),
                Json{{"type", "mousePressed"}, {"x", x}, {"y", y}, {"button", "left"}, {"buttons", 1}, {"clickCount", 1}, {"modifiers", 0}},
                s->session, input, api);
        b->call(QStringLiteral("Input.dispatchMouseEvent"),
                Json{{"type", "mouseReleased"}, {"x", x}, {"y", y}, {"button", "left"}, {"buttons", 0}, {"clickCount", 1}, {"modifiers", 0}},
                s->session, input, api);
        release_objects(b, s);
        return;
    }
}

}  // namespace

void Locator::click(int timeout_ms) const { click_element(page_->b_, page_->s_, *this, spec(), false, timeout_ms); }

void Locator::force_click(int timeout_ms) const {
    click_element(page_->b_, page_->s_, *this, spec(), true, timeout_ms);
}

// Lets the page library prepare the field and then enters the text as real input if it asks for
// that. An element lost in between is searched again until the deadline.
void Locator::fill(const QString& value, int timeout_ms) const {
    BrowserImpl* b = page_->b_;
    PageState* s = page_->s_;
    const QString api = QStringLiteral("locator.fill");
    const Deadline dl(timeout_ms);
    QString reason;
    for (;;) {
        const QString obj = resolve(b, s, spec(), Json::array({"visible", "enabled", "editable"}), dl, api,
                                    description(), reason);
        const auto r = call_on(b, s, obj, QStringLiteral("return L.fillPrep(this, a);"), Json(u8(value)), dl, api);
        if (!r) {
            if (dl.expired()) throw TimeoutError(timeout_message(api, dl.ms, QStringLiteral("waiting for ") + description(), reason));
            continue;
        }
        const QString v = QString::fromStdString(platform::json_string(*r));
        if (v.startsWith(QLatin1String("error:"))) throw Error(QStringLiteral("%1: %2").arg(api, v.mid(6)).toStdString());
        // "type" asks for input through the browser; any other answer without an error means there
        // is nothing left to do.
        if (v == QLatin1String("type")) {
            const Deadline input(std::max<qint64>(dl.remaining(), 10000));
            // An empty value gives nothing to insert, so the Delete key is sent instead.
            if (value.isEmpty()) dispatch_key(b, s, QStringLiteral("Delete"), api);
            else b->call(QStringLiteral("Input.insertText"), Json{{"text", u8(value)}}, s->session, input, api);
        }
        release_objects(b, s);
        return;
    }
}

// The common form of the calls that need an element just to exist, not to be visible: it waits for
// it, runs `body` on it and gives back the value as JSON. It tries again when the element goes
// away in between, so `body` may run more than once.
Json Locator::eval_attached(const QString& api, const QString& body, const Json& arg, int timeout_ms) const {
    BrowserImpl* b = page_->b_;
    PageState* s = page_->s_;
    const Deadline dl(timeout_ms);
    QString reason;
    for (;;) {
        const QString obj = resolve(b, s, spec(), Json::array({"attached"}), dl, api, description(), reason);
        const auto r = call_on(b, s, obj, body, arg, dl, api);
        if (r) {
            release_objects(b, s);
            return *r;
        }
        if (dl.expired()) throw TimeoutError(timeout_message(api, dl.ms, QStringLiteral("waiting for ") + description(), reason));
    }
}

void Locator::press(const QString& key, int timeout_ms) const {
    const QString api = QStringLiteral("locator.press");
    // Key events go to the focused element, so the focus has to be set before the key is sent.
    eval_attached(api, QStringLiteral("this.focus(); return true;"), Json(), timeout_ms);
    dispatch_key(page_->b_, page_->s_, key, api);
}

// Waits for the option as well as for the list, as options may be filled in by a script later. The
// library answers with an empty text when the option is chosen, "wait:" when it should be tried
// again and "error:" when that is useless.
void Locator::select_option(const QString& label, int timeout_ms) const {
    BrowserImpl* b = page_->b_;
    PageState* s = page_->s_;
    const QString api = QStringLiteral("locator.select_option");
    const Deadline dl(timeout_ms);
    QString reason;
    int attempt = 0;
    const QString desc = QStringLiteral("%1 to offer the option labelled \"%2\"").arg(description(), label);
    for (;;) {
        const QString obj = resolve(b, s, spec(), Json::array({"visible", "enabled"}), dl, api, desc, reason);
        const auto r = call_on(b, s, obj, QStringLiteral("return L.selectByLabel(this, a);"), Json(u8(label)), dl, api);
        QString v;
        if (r) v = QString::fromStdString(platform::json_string(*r));
        if (v.startsWith(QLatin1String("error:"))) throw Error(QStringLiteral("%1: %2").arg(api, v.mid(6)).toStdString());
        // `v` is empty for a lost element too, so `r` has to be tested with it.
        if (r && v.isEmpty()) {
            release_objects(b, s);
            return;
        }
        if (v.startsWith(QLatin1String("wait:"))) reason = v.mid(5);
        if (dl.expired()) throw TimeoutError(timeout_message(api, dl.ms, QStringLiteral("waiting for ") + desc, reason));
        backoff_wait(b, attempt, dl);
    }
}

// An answer that is not a list gives an empty result.
QStringList Locator::option_texts(int timeout_ms) const {
    const Json r = eval_attached(QStringLiteral("locator.option_texts"), QStringLiteral("return L.optionTexts(this);"),
                                 Json(), timeout_ms);
    QStringList out;
    if (r.is_array())
        for (const Json& t : r) out << QString::fromStdString(platform::json_string(t));
    return out;
}

std::optional<QString> Locator::get_attribute(const QString& name, int timeout_ms) const {
    const Json r = eval_attached(QStringLiteral("locator.get_attribute"), QStringLiteral("return this.getAttribute(a);"),
                                 Json(u8(name)), timeout_ms);
    // A missing attribute is null in the page and gives nullopt, which keeps it apart from an
    // attribute with an empty value.
    if (r.is_string()) return QString::fromStdString(r.get<std::string>());
    return std::nullopt;
}

// The text of the element and everything in it, hidden parts included, as the DOM's textContent
// gives it.
QString Locator::text_content(int timeout_ms) const {
    const Json r = eval_attached(QStringLiteral("locator.text_content"), QStringLiteral("return this.textContent;"),
                                 Json(), timeout_ms);
    return QString::fromStdString(platform::json_string(r));
}

}  // namespace browser
