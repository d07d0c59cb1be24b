// The headless-Chrome driver: our own small Playwright over the Chrome DevTools
// Protocol (CDP), used by the worker processes that automate the court auction site
// and the land-use site. Facts behind every choice: shared/browser-automation.md.
//
// Model
// -----
// * Blocking, one thread. Every call sends its CDP commands over Chrome's pipe
//   transport (--remote-debugging-pipe: one anonymous pipe each way, NUL-terminated
//   JSON; no port, so no other program on the machine can connect to the browser; the
//   same on Windows with inherited handles; cdp_pipe.h) and runs a local QEventLoop
//   until the answer (or its own condition) arrives or its time-out passes. While a
//   call waits, every incoming message is read and dispatched: events keep the driver's
//   picture of the pages current (frames, documents, in-flight requests, execution
//   contexts, new targets), and new targets are resumed at once. Nothing runs between calls; the
//   next call catches up on what arrived meanwhile. Use it only on a thread with a Qt event
//   dispatcher (a worker's main thread after QCoreApplication), never from a slot that an outer
//   event loop runs, and never from several threads.
// * Objects. `Browser::launch()` starts the installed Chrome/Chromium headless and
//   owns it; `Browser` owns its `Page`s (references stay valid until the browser is
//   destroyed; a closed page answers every call with an Error). `Locator` and
//   `Response` are small values that refer to a page. A locator is a description
//   (CSS selector, link by accessible name, element by text), resolved afresh at every
//   use to the FIRST matching element in document order (or the n-th with nth()), as
//   our callers' "the first …" means; there is no Playwright strict mode.
// * Time-outs. Every wait has one, 30,000 ms unless the caller gives another. A call
//   that runs out throws TimeoutError whose text has Playwright's form:
//       locator.click: Timeout 10000ms exceeded.
//       Call log:
//         - waiting for get_by_role("link", name="물건상세검색", exact=True)
//           - <div class="w2modal"> intercepts pointer events
//   Every other failure throws Error (a protocol error, a failed navigation, a closed
//   page, a body that is not JSON); LaunchError when no browser can be started, with a
//   message that names every place that was tried. Callers tell a time-out from other
//   failures by catching TimeoutError first. When the browser exits or its pipe closes,
//   every call still waiting fails at once with the closed-browser Error (no waiting for
//   its time-out), and so does every later call.
// * Waiting semantics follow Playwright: navigate() waits for "network idle" computed
//   as Playwright does (per frame, in-flight requests, 500 ms of silence, the whole
//   frame subtree), not Chromium's own networkIdle event. Actions wait for their
//   element: click() until it is visible, enabled and stable, scrolled into view and
//   not covered at its click point (hit test), retrying with back-off; force_click()
//   skips those checks but still needs a box; fill() until visible, enabled and
//   editable; select_option() until an option with that label is there and enabled.
//   Queries that say so do not wait (is_visible(), count()).
// * Notices. A site may open modal notices over its page, at load or seconds later
//   while a caller works on it, whose overlay takes every click meant for the page. A
//   page given a NoticeGuard (set_notice_guard) closes the visible notices before every
//   click on it (click, force_click, click_and_wait_for_response), and a normal click
//   whose target turns out to be covered — by the hit test before the mouse events, or
//   by the page itself when the events arrive (the first pointer event that misses the
//   element stops the whole click before the page sees it) — closes them again and
//   tries again within its own time-out. So the callers' walks need no dismissal of
//   their own before each step, and a late notice costs one retry instead of a lost
//   click. A forced click gets the closing before it, but no hit test (it goes to
//   whatever lies on top, which is what a forced click is for).
// * Script isolation. The driver's own page scripts run in an isolated world, so page
//   scripts cannot interfere with them; evaluate() runs the caller's expression in the
//   page's main world.
// * Process lifetime. Chrome runs in a fresh profile directory, removed afterwards.
//   It is closed on every way out: close() or the destructor (Browser.close, a grace
//   period, then the whole process group and tree are killed with
//   platform::kill_process_tree and the group id). If the owning process dies without
//   running destructors (SIGKILL, abort), two mechanisms take Chrome down (POSIX):
//   PR_SET_PDEATHSIG(SIGKILL) on Chrome's main process (Linux), and a watchdog: a tiny
//   /bin/sh forked in Chrome's pre-exec child, in a process group of its own, that
//   blocks on a pipe whose only writer is the owning process; when the owner dies the
//   pipe reaches end-of-file and the watchdog kills Chrome's process group (renderers,
//   zygotes, GPU and utility processes) and removes the profile directory. Chromium's
//   crash handlers double-fork out of the group; they end by themselves when the browser
//   dies, and since XDG_CONFIG_HOME points into the profile their command line names the
//   profile, so close() also sweeps every process that mentions it. (Switching crashpad
//   off with --disable-crashpad-for-testing made every navigation fail with
//   net::ERR_ABORTED on Debian's Chromium 156.) On Windows Chrome is put into a kill-on-close job
//   object (platform::start_in_own_group). PR_SET_PDEATHSIG follows the thread that
//   started Chrome: launch the browser on the thread that outlives it (the worker's main
//   thread).
//
// Debugging: NURIGOM_CDP_TRACE=1 in the environment prints every protocol message (cut
// to 400 characters) to standard error.
//
// Files of platform/browser/: cdp_pipe (the transport), cdp_connection (the protocol
// over it, waits), frame_tracker (frames and network idle), chrome_process (finding, starting and
// killing Chrome), targets (pages, sessions, events), utility_world (the driver's isolated world
// and page_script.js, compiled in as a resource), browser, page, locator, notices,
// response (this API); browser_impl_p.h holds the state they share.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/failure_kind.h"
#include "platform/json_file.h"

namespace browser {

using platform::Json;

inline constexpr int DEFAULT_TIMEOUT_MS = 30000;

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()) {}
    Error(const QString& message, platform::FailureKind kind)
        : std::runtime_error(message.toStdString()), kind_(kind) {}
    // What kind of failure this is, for the user's sentence (failure_kind.h): a body that
    // is not JSON, a failed load's network error; Other for the driver's own faults.
    virtual platform::FailureKind kind() const { return kind_; }

private:
    platform::FailureKind kind_ = platform::FailureKind::Other;
};

// A wait that ran out of time; the message begins "… Timeout {ms}ms exceeded."
class TimeoutError : public Error {
public:
    using Error::Error;
    platform::FailureKind kind() const override { return platform::FailureKind::TimedOut; }
};

// No browser found, or the browser would not start / answer.
class LaunchError : public Error {
public:
    using Error::Error;
    platform::FailureKind kind() const override { return platform::FailureKind::BrowserFailed; }
};

// Where Chrome is looked for, in order: the `chrome` setting (platform::chrome_path_setting),
// then on Linux /opt/google/chrome/chrome and google-chrome, google-chrome-stable, chromium,
// chromium-browser on PATH (Debian's /usr/bin/chromium wrapper is replaced by the real
// /usr/lib/chromium/chromium when that exists); on Windows Google\Chrome\Application\chrome.exe
// under %LOCALAPPDATA%, %PROGRAMFILES%, %PROGRAMFILES(X86)%.
struct ChromeSearch {
    QString path;       // empty: nothing found
    QStringList tried;  // every place looked at, for the message
};
ChromeSearch find_chrome();

struct LaunchOptions {
    QString executable;      // empty: find_chrome()
    int timeout_ms = 30000;  // until the browser answers its first command
    QStringList extra_args;  // appended before the initial URL
};

enum class LoadState { DomContentLoaded, Load, NetworkIdle };

// How a page closes the notices of its site (see "Notices" above).
struct NoticeGuard {
    QString close_selector;       // CSS: the close controls of open notices
    int passes = 5;               // closing rounds while some close control is visible
    int click_timeout_ms = 2000;  // one close control's click; a failed one is skipped
    int pass_wait_ms = 300;       // after each round, for the windows to go
};
enum class ElementState { Attached, Detached, Visible, Hidden };

class Browser;
class Page;
struct PageState;
struct BrowserImpl;

// The answer to a request, seen by Page::wait_for_response.
class Response {
public:
    QString url() const { return url_; }
    int status() const { return status_; }
    // The body once loading has finished (waits up to timeout_ms), base64-decoded.
    QByteArray body(int timeout_ms = DEFAULT_TIMEOUT_MS) const;
    // The body parsed as UTF-8 JSON; Error "Response body is not JSON: …" otherwise.
    Json json(int timeout_ms = DEFAULT_TIMEOUT_MS) const;

private:
    friend class Page;
    Page* page_ = nullptr;
    QString request_id_, session_, url_;
    int status_ = 0;
};

class Locator {
public:
    // The n-th match (0-based) instead of the first.
    Locator nth(int index) const;
    // How the locator reads in messages: locator("#x"), get_by_text("…"), …
    QString description() const;

    // Immediate queries (no waiting).
    int count() const;
    bool is_visible() const;

    void wait_for(ElementState state = ElementState::Visible,
                  int timeout_ms = DEFAULT_TIMEOUT_MS) const;
    // Actionable click: visible, enabled, stable, scrolled into view, hit test; retries.
    void click(int timeout_ms = DEFAULT_TIMEOUT_MS) const;
    // Forced click: no state checks and no hit test; still scrolls and needs a box.
    void force_click(int timeout_ms = DEFAULT_TIMEOUT_MS) const;
    // Replaces the field's value as typed text (input, textarea, contenteditable).
    void fill(const QString& value, int timeout_ms = DEFAULT_TIMEOUT_MS) const;
    // Focuses the element and presses a key ("Tab", "Enter", "Escape", "Delete", …).
    void press(const QString& key, int timeout_ms = DEFAULT_TIMEOUT_MS) const;
    // Chooses the first enabled option whose label equals `label` (also after white-space
    // normalisation) in a <select>; waits until there is one; fires input and change.
    void select_option(const QString& label, int timeout_ms = DEFAULT_TIMEOUT_MS) const;
    // The texts (option.text: trimmed, white space collapsed) of a <select>'s options.
    QStringList option_texts(int timeout_ms = DEFAULT_TIMEOUT_MS) const;
    // An attribute of the element (waits until it is attached); nullopt when absent.
    std::optional<QString> get_attribute(const QString& name,
                                         int timeout_ms = DEFAULT_TIMEOUT_MS) const;
    QString text_content(int timeout_ms = DEFAULT_TIMEOUT_MS) const;

private:
    friend class Page;
    enum class Kind { Css, LinkExact, LinkContains, TextContains };
    Page* page_ = nullptr;
    Kind kind_ = Kind::Css;
    QString arg_;
    int index_ = 0;
    Json spec() const;
    // The spec of the page's notice close controls, which a click looks for first; null
    // without a notice guard and for the guard's own clicks.
    Json notice_controls() const;
    // Waits for the element (attached is enough) and runs the function body on it with
    // `a` bound to arg, in one evaluation in the page, and returns its value; until the
    // time-out.
    Json eval_attached(const QString& api, const QString& body, const Json& arg,
                       int timeout_ms) const;
};

class Page {
public:
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;
    ~Page() = default;

    // Navigates the main frame and waits for `until` of the new document (network idle by
    // default). A failed navigation (net::ERR_…) throws Error.
    void navigate(const QString& url, LoadState until = LoadState::NetworkIdle,
                  int timeout_ms = DEFAULT_TIMEOUT_MS);
    // Waits until the current document (for a popup: the first real one, not the initial
    // empty document) has reached the state.
    void wait_for_load_state(LoadState state = LoadState::Load,
                             int timeout_ms = DEFAULT_TIMEOUT_MS);
    // The main frame's URL.
    QString url();
    // Evaluates a JavaScript expression in the page's main world (promises are awaited) and
    // returns its value as JSON; a thrown exception becomes Error.
    Json evaluate(const QString& expression, int timeout_ms = DEFAULT_TIMEOUT_MS);
    // Waits while reading and dispatching events.
    void wait_for_timeout(int ms);

    Locator locator(const QString& css);
    // First element with role link whose accessible name is exactly `name` (normalised).
    Locator link(const QString& name);
    // … whose accessible name contains `part` (case-sensitive, normalised).
    Locator link_containing(const QString& part);
    // Innermost elements whose text contains `text` (case-insensitive, normalised).
    Locator text(const QString& text);

    // Keyboard press on whatever has focus.
    void press_key(const QString& key);

    // The notice guard of this page (none: clicks close nothing).
    void set_notice_guard(std::optional<NoticeGuard> guard);
    // Closes the visible notices now: up to `passes` rounds; in each, every visible close
    // control is clicked, the last in the page first (later notices lie on top), then
    // the round's wait; no round when none is visible. Returns how many controls were
    // clicked. Never throws; does nothing without a guard.
    int close_notices();

    // Runs `action` and waits (time-out counted from before the action) for a response
    // whose URL contains `url_part`.
    Response wait_for_response(const QString& url_part, const std::function<void()>& action,
                               int timeout_ms = DEFAULT_TIMEOUT_MS);
    // Clicks the locator and waits for the response (the click has its own default
    // time-out, as in Playwright).
    Response click_and_wait_for_response(const Locator& target, const QString& url_part,
                                         int timeout_ms = DEFAULT_TIMEOUT_MS);
    // Runs `action` and waits for a page opened by this page (window.open, target=_blank).
    Page& wait_for_popup(const std::function<void()>& action, int timeout_ms = DEFAULT_TIMEOUT_MS);

    QString target_id() const;
    QString opener_id() const;
    bool is_closed() const;
    void close();
    Browser& browser();

private:
    friend class Browser;
    friend class Locator;
    friend class Response;
    friend struct BrowserImpl;
    explicit Page(BrowserImpl* browser, PageState* state);
    BrowserImpl* b_;
    PageState* s_;
};

class Browser {
public:
    // Finds and starts Chrome; throws LaunchError.
    static std::unique_ptr<Browser> launch(const LaunchOptions& options = {});
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;
    ~Browser();  // close(), never throws

    // A new page (the browser's initial blank page the first time).
    Page& new_page(int timeout_ms = DEFAULT_TIMEOUT_MS);
    // The open pages, in the order they appeared (events that arrived are read first).
    std::vector<Page*> pages();

    // Browser.close, a grace period, then the process group and tree are killed and the
    // profile directory removed. Idempotent; never throws.
    void close();
    bool is_connected() const;

    qint64 process_id() const;
    QString executable() const;
    QString profile_dir() const;
    // Wall time of launch(): process start until the protocol session was set up.
    qint64 launch_ms() const;

private:
    Browser();
    std::unique_ptr<BrowserImpl> d_;
    friend class Page;
};

}  // namespace browser
