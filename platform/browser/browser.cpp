// The headless-Chrome driver; the model is described in browser.h, the facts in
// shared/browser-automation.md. This file: launch and shutdown, and Browser.
#include "platform/browser/browser.h"

#include <QElapsedTimer>

#include "platform/browser/browser_impl_p.h"

namespace browser {

using platform::json_qstring;

// ---------------------------------------------------------------------------
// Launch and shutdown

BrowserImpl::BrowserImpl() {
    // Both callbacks capture this, so the object must stay at one address while cdp and chrome can
    // still call back. Browser holds it through a unique_ptr and cannot be copied.
    cdp.on_event([this](const QString& session, const std::string& method, const Json& params) {
        on_event(session, method, params);
    });
    cdp.on_disconnected([this] { on_disconnected(); });
    // The browser's exit ends the connection at once (its pipe may be held open a little
    // longer by a process it left behind).
    QObject::connect(&chrome.process(), &QProcess::finished, &chrome.process(),
                     [this] { cdp.browser_exited(); });
}

BrowserImpl::~BrowserImpl() {
    shutdown();
}

void BrowserImpl::start(const LaunchOptions& options) {
    QElapsedTimer clock;
    clock.start();
    // Chrome is started with the connection's transport, and only then is the connection opened on
    // it; the first command needs both steps done.
    chrome.start(options, cdp.transport());
    cdp.open();

    // The first command doubles as the check that the browser runs and answers.
    const QString api = QStringLiteral("browserType.launch");
    const Deadline dl(options.timeout_ms);
    // The empty session string sends this to the browser itself, not to a page. Auto-attach makes
    // Chrome report its targets, which is how the pages list gets filled; new targets stay paused
    // until resumed, and flatten carries all sessions over this one connection.
    const CallResult r = cdp.try_call(
        QStringLiteral("Target.setAutoAttach"),
        Json{{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}}, QString(),
        dl.timer);
    switch (r.status) {
        case CallResult::Ok:
            break;
        case CallResult::Closed:
            // The pipe closed: the browser exited (or is about to; its exit code is wanted).
            cdp.wait([&] { return !chrome.running(); }, QDeadlineTimer(2000), 10);
            throw LaunchError(
                QStringLiteral("%1: Failed to launch the browser process %2 (exit code %3)%4")
                    .arg(api, chrome.executable())
                    .arg(chrome.running() ? QStringLiteral("none, its pipe closed")
                                          : QString::number(chrome.exit_code()))
                    .arg(chrome.output_tail()));
        case CallResult::Timeout:
            throw LaunchError(timeout_message(api, dl.ms,
                                              QStringLiteral("waiting for %1 to answer on its pipe")
                                                  .arg(chrome.executable())) +
                              chrome.output_tail());
        case CallResult::ProtocolError:
            throw LaunchError(
                QStringLiteral("%1: Protocol error (Target.setAutoAttach): %2").arg(api, r.error));
    }
    // The initial blank page becomes the first page handed out.
    cdp.wait([&] { return !pages.empty() && pages.front()->ready; },
             QDeadlineTimer(std::min<qint64>(dl.remaining(), 2000)));
    // The wait above ignores its result: with 28,500 ms left it lasts at most 2,000 ms, with 800
    // left at most 800. A blank page that is late does not fail the launch, since new_page() can
    // create one.
    launch_ms = clock.elapsed();
}

// Runs once: the flag is set before any waiting, so a second close() or the destructor after it
// returns at once. Each stage has its own try block, so an exception while asking politely cannot
// skip the kill or the cleanup.
void BrowserImpl::shutdown() noexcept {
    if (shut) return;
    shut = true;
    try {
        if (cdp.connected()) {
            // Sent without waiting for a reply; the process exit is the sign of success, awaited
            // for up to CLOSE_GRACE_MS.
            cdp.send(QStringLiteral("Browser.close"));
            cdp.wait([&] { return !chrome.running(); }, QDeadlineTimer(CLOSE_GRACE_MS), 20);
        }
    } catch (...) {
    }
    try {
        chrome.kill_everything();
    } catch (...) {
    }
    try {
        cdp.abort();
        // Pages are marked closed but not erased, because callers may still hold Page references.
        for (auto& p : pages) {
            p->closed = true;
            p->frames.set_closed(true);
        }
        // Comes after the kill, so that Chrome is no longer using the directory.
        chrome.remove_profile();
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------
// Browser

Browser::Browser() : d_(std::make_unique<BrowserImpl>()) {
    d_->wrapper = this;
}

Browser::~Browser() {
    close();
}

std::unique_ptr<Browser> Browser::launch(const LaunchOptions& options) {
    std::unique_ptr<Browser> b(new Browser());
    b->d_->start(options);  // on failure b's destructor closes whatever was started
    return b;
}

void Browser::close() {
    if (d_) d_->shutdown();
}

bool Browser::is_connected() const {
    return d_->cdp.connected();
}
qint64 Browser::process_id() const {
    return d_->chrome.pid();
}
QString Browser::executable() const {
    return d_->chrome.executable();
}
QString Browser::profile_dir() const {
    return d_->chrome.profile();
}
qint64 Browser::launch_ms() const {
    return d_->launch_ms;
}

Page& Browser::new_page(int timeout_ms) {
    const QString api = QStringLiteral("browser.new_page");
    const Deadline dl(timeout_ms);
    if (!d_->cdp.connected()) throw Error(closed_message(api));
    // Reads waiting events first, so the checks below see current URLs and closed flags.
    d_->cdp.pump();
    for (auto& p : d_->pages) {
        // A page with an opener is a popup that belongs to wait_for_popup(), so it is never given
        // out here.
        if (!p->handed_out && !p->closed && p->opener_id.isEmpty() && p->ready) {
            const FrameTracker::Frame* main = p->frames.main();
            if (main && is_blank_url(main->url)) {
                p->handed_out = true;
                return *p->page;
            }
        }
    }
    const Json r = d_->cdp.call(QStringLiteral("Target.createTarget"), Json{{"url", "about:blank"}},
                                QString(), dl, api);
    const QString target = json_qstring(r, "targetId");
    PageState* p = nullptr;
    // The reply to createTarget carries only an id; the page's state appears through later events.
    // Both steps share one deadline: if the call took 4,000 of 30,000 ms, 26,000 remain here.
    const bool ok = d_->cdp.wait(
        [&] {
            p = d_->page_by_target(target);
            return !d_->cdp.connected() || (p && p->ready && !p->frames.main_frame().isEmpty());
        },
        dl.timer);
    if (!d_->cdp.connected() || !p) throw Error(closed_message(api));
    if (!ok)
        throw TimeoutError(timeout_message(api, dl.ms, QStringLiteral("waiting for the new page")));
    p->handed_out = true;
    return *p->page;
}

// Includes popups and a blank page not yet handed out; listing a page does not mark it as handed
// out.
std::vector<Page*> Browser::pages() {
    d_->cdp.pump();
    std::vector<Page*> out;
    for (auto& p : d_->pages)
        if (!p->closed) out.push_back(p->page.get());
    return out;
}

}  // namespace browser
