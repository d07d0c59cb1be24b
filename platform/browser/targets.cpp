// The driver's picture of Chrome's targets: pages (and their popups), the sessions of
// out-of-process iframes, and the events that keep each page current.
#include <memory>

#include "platform/browser/browser_impl_p.h"

namespace browser {

using platform::json_qstring;

// Pages marked closed stay in the list and are still found, which lets on_attached revive one
// under the same target id. Gives null for an unknown target.
PageState* BrowserImpl::page_by_target(const QString& target) {
    for (auto& p : pages)
        if (p->target_id == target) return p.get();
    return nullptr;
}

// Target events come first because they create and remove the sessions that the rest of the method
// looks up. Everything after them belongs to a page found through its session.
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
            // Only the first address that is not blank is kept as the popup's opening address;
            // later navigations must not change it, since is_initial_document relies on it.
            if (!p->opener_id.isEmpty() && !is_blank_url(url) && !p->open_url_known) {
                p->open_url = url;
                p->open_url_known = true;
            }
        }
        return;
    }
    auto sit = by_session.find(session);
    // Events can still arrive for a session already detached or never registered; they are dropped
    // here.
    if (sit == by_session.end()) return;
    PageState* p = sit->second;
    // Sessions of out-of-process iframes map to the same PageState as their page, so this flag is
    // what tells the page's own events from those of its frames.
    const bool main_session = session == p->session;

    // Must run before the frame tracker sees the event, because a true answer from the tracker
    // ends the method and Response::body would then wait for a finish that was never recorded.
    if (method == "Network.loadingFinished" || method == "Network.loadingFailed") {
        const QString id = json_qstring(params, "requestId");
        if (auto w = p->watched.find(id); w != p->watched.end()) {
            w->second.finished = true;
            if (method == "Network.loadingFailed") {
                w->second.failed = true;
                w->second.error = json_qstring(params, "errorText");
            }
        }
    }
    // Frames, documents and in-flight requests.
    if (p->frames.on_event(method, params, main_session)) return;

    if (method == "Page.windowOpen") {
        const QString url = json_qstring(params, "url");
        // Hand the URL to the newest popup of this opener that has none yet.
        PageState* target = nullptr;
        // The loop has no break on purpose: pages are appended as they attach, so the last match
        // is the newest popup. With popups P1 (address known), P2 and P3 (both unknown), P3 gets
        // the URL.
        for (auto& q : pages)
            if (q->opener_id == p->target_id && !q->open_url_known) target = q.get();
        if (target) {
            target->open_url = url;
            target->open_url_known = true;
        } else {
            // The popup has not attached yet, so the URL is parked under its opener's id until
            // on_attached collects it. The two events may thus come in either order.
            window_opens.emplace(p->target_id, url);
        }
    } else if (method == "Page.javascriptDialogOpening") {
        // An open dialog blocks the page, so each is answered at once: beforeunload is accepted so
        // that leaving the page goes on, while alert, confirm and prompt are dismissed.
        const bool accept = json_qstring(params, "type") == QLatin1String("beforeunload");
        cdp.send(QStringLiteral("Page.handleJavaScriptDialog"), Json{{"accept", accept}}, session);
    } else if (method == "Network.responseReceived") {
        const Json& resp = params.contains("response") ? params["response"] : params;
        const QString url = json_qstring(resp, "url");
        const QString id = json_qstring(params, "requestId");
        for (Watch* w : p->watches) {
            // A watch keeps the first response whose URL contains its text; later matches leave it
            // alone. One response may satisfy several watches.
            if (!w->matched && url.contains(w->part)) {
                w->matched = true;
                w->request_id = id;
                w->session = session;
                w->url = url;
                w->status = resp.value("status", 0);
                // The bare index creates the entry. Without it the loadingFinished or
                // loadingFailed event of this request would find nothing to mark, and
                // Response::body would not know that it has to wait.
                p->watched[id];
            }
        }
    } else if (method == "Runtime.executionContextCreated") {
        const Json& ctx = params.contains("context") ? params["context"] : params;
        const Json aux = ctx.value("auxData", Json::object());
        // Only the driver's own world is recorded, one context per frame; a new document's context
        // replaces the old id of its frame.
        if (json_qstring(ctx, "name") == QLatin1String(UTILITY_WORLD))
            p->util_ctx[json_qstring(aux, "frameId")] = ctx.value("id", 0);
    } else if (method == "Runtime.executionContextDestroyed") {
        const int id = params.value("executionContextId", 0);
        // The event gives only the context id while the map is keyed by frame, hence the search by
        // value.
        for (auto it = p->util_ctx.begin(); it != p->util_ctx.end();) {
            if (it->second == id)
                it = p->util_ctx.erase(it);
            else
                ++it;
        }
        p->installed.erase(id);
    } else if (method == "Runtime.executionContextsCleared") {
        // A clear in an iframe's session must not drop the contexts of the page itself.
        if (main_session) {
            p->util_ctx.clear();
            p->installed.clear();
        }
    } else if (method == "Inspector.targetCrashed") {
        if (main_session) mark_closed(p, QStringLiteral("page crashed"));
    }
}

// Registers a new session by the type of its target: a page gets a PageState, an iframe joins the
// page that owns its parent session, and the rest is released. Chrome holds new targets paused, so
// each branch has to end in a resume.
void BrowserImpl::on_attached(const QString& parent_session, const Json& params) {
    const QString sid = json_qstring(params, "sessionId");
    const Json info = params.value("targetInfo", Json::object());
    const QString type = json_qstring(info, "type");
    const QString target = json_qstring(info, "targetId");
    if (type == QLatin1String("page")) {
        PageState* p = page_by_target(target);
        // A target that is already known keeps its PageState and only gets the new session below,
        // so pointers to it stay valid.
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
            // The opener's Page.windowOpen may have come before this event; its parked URL is used
            // once and then removed, so the next popup cannot take it too.
            if (!p->opener_id.isEmpty() && !p->open_url_known) {
                auto it = window_opens.find(p->opener_id);
                if (it != window_opens.end()) {
                    p->open_url = it->second;
                    p->open_url_known = true;
                    window_opens.erase(it);
                }
            }
            p->frames.on_idle_change([this] { cdp.poke(); });
            p->page.reset(new Page(this, p));
            // The vector owns the state through a pointer, so its address does not move when the
            // list grows. The map by_session and the callbacks hold that raw address.
            pages.push_back(std::move(owned));
        }
        p->session = sid;
        p->closed = false;
        p->frames.set_closed(false);
        by_session[sid] = p;
        init_page_session(p, sid);
    } else if (type == QLatin1String("iframe") && by_session.count(parent_session)) {
        // For a nested iframe the parent session is itself a child session, and the lookup still
        // leads to the top page. All frame sessions therefore hang directly on one PageState.
        PageState* owner = by_session[parent_session];
        by_session[sid] = owner;
        owner->child_sessions.insert(sid);
        init_frame_session(sid);
    } else {
        // Workers, browser_ui targets and the like: let them run, then let go.
        cdp.send(QStringLiteral("Runtime.runIfWaitingForDebugger"), Json::object(), sid);
        // The detach goes through the parent session, which holds the attachment, and after the
        // resume, so that the target is not left paused.
        cdp.send(QStringLiteral("Target.detachFromTarget"), Json{{"sessionId", u8(sid)}},
                 parent_session);
    }
}

void BrowserImpl::on_detached(const Json& params) {
    const QString sid = json_qstring(params, "sessionId");
    // Done before the lookup, so that calls waiting on a session that was never registered fail
    // too.
    cdp.fail_session_calls(sid);
    auto it = by_session.find(sid);
    if (it == by_session.end()) return;
    PageState* p = it->second;
    by_session.erase(it);
    if (p->session == sid) {
        // When the page's own session ends, its iframe sessions go with it. A later detach event
        // for one of them finds no entry and returns early.
        for (const QString& child : p->child_sessions) {
            by_session.erase(child);
            cdp.fail_session_calls(child);
        }
        p->child_sessions.clear();
        mark_closed(p, QStringLiteral("page closed"));
    } else {
        p->child_sessions.erase(sid);
    }
}

void BrowserImpl::mark_closed(PageState* p, const QString& reason) {
    p->closed = true;
    // The first reason wins: a page that crashed and is then detached still says "page crashed".
    if (p->close_reason.isEmpty()) p->close_reason = reason;
    p->frames.set_closed(true);
}

void BrowserImpl::init_page_session(PageState* p, const QString& session) {
    // Pipelined: none of these answers is awaited before the target is resumed (a popup
    // that is never resumed blocks the click that opened it; waiting for Page.enable's
    // answer first hangs on a noopener popup).
    cdp.send(QStringLiteral("Page.enable"), Json::object(), session);
    cdp.send(QStringLiteral("Page.getFrameTree"), Json::object(), session,
             [this, p](const Json& result, const QString* error) {
                 if (!error && result.contains("frameTree"))
                     p->frames.apply_tree(result["frameTree"]);
                 // Set on an error as well, since util_context asks for a world only once the page
                 // is ready and would otherwise hold back until its deadline.
                 p->ready = true;
             });
    cdp.send(QStringLiteral("Page.setLifecycleEventsEnabled"), Json{{"enabled", true}}, session);
    // The script does nothing by itself; registering it under a world name makes Chrome create
    // that isolated world in every new document, which then shows up as
    // Runtime.executionContextCreated.
    cdp.send(QStringLiteral("Page.addScriptToEvaluateOnNewDocument"),
             Json{{"source", "//# sourceURL=nurigom-utility"}, {"worldName", UTILITY_WORLD}},
             session);
    cdp.send(QStringLiteral("Runtime.enable"), Json::object(), session);
    cdp.send(QStringLiteral("Network.enable"),
             Json{{"maxTotalBufferSize", 200 * 1024 * 1024},
                  {"maxResourceBufferSize", 100 * 1024 * 1024}},
             session);
    cdp.send(QStringLiteral("Target.setAutoAttach"),
             Json{{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}},
             session);
    cdp.send(QStringLiteral("Emulation.setFocusEmulationEnabled"), Json{{"enabled", true}},
             session);
    // Must stay last: commands run in the order sent, so the target starts with all the settings
    // above in force.
    cdp.send(QStringLiteral("Runtime.runIfWaitingForDebugger"), Json::object(), session);
}

// Leaves out the Runtime domain and the utility world, because util_eval evaluates in the page's
// own session only. Auto-attach is set here too, so that iframes nested inside this one are
// reported, and the resume again comes last.
void BrowserImpl::init_frame_session(const QString& session) {
    cdp.send(QStringLiteral("Page.enable"), Json::object(), session);
    cdp.send(QStringLiteral("Page.setLifecycleEventsEnabled"), Json{{"enabled", true}}, session);
    cdp.send(QStringLiteral("Network.enable"), Json::object(), session);
    cdp.send(QStringLiteral("Target.setAutoAttach"),
             Json{{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}},
             session);
    cdp.send(QStringLiteral("Runtime.runIfWaitingForDebugger"), Json::object(), session);
}

void BrowserImpl::on_disconnected() {
    // Pages closed earlier are skipped.
    for (auto& p : pages)
        if (!p->closed) mark_closed(p.get(), QStringLiteral("browser closed"));
}

bool BrowserImpl::is_initial_document(const PageState* p, const FrameTracker::Frame& f) const {
    // A popup first commits an initial empty document; it counts only when the popup was
    // opened for a blank address.
    if (p->opener_id.isEmpty() || !is_blank_url(f.url) || f.committed.size() > 1) return false;
    // A popup opened for a real address that still shows about:blank as its first commit gives
    // true, as does one whose address is not known yet. One known to be opened for about:blank
    // gives false, so its blank document counts as loaded.
    return !(p->open_url_known && is_blank_url(p->open_url));
}

// Tells whether the main frame's present document has come as far as the state asked for. No main
// frame yet, or only a popup's initial document, counts as not reached.
bool BrowserImpl::reached(const PageState* p, LoadState state) const {
    const FrameTracker::Frame* main = p->frames.main();
    if (!main) return false;
    const FrameTracker::Frame& f = *main;
    if (is_initial_document(p, f)) return false;
    switch (state) {
        case LoadState::DomContentLoaded:
            // A document that has fired load is past DOMContentLoaded, so either event is enough.
            return f.lifecycle.count("domcontentloaded") || f.lifecycle.count("load");
        case LoadState::Load:
            return f.lifecycle.count("load") > 0;
        case LoadState::NetworkIdle:
            return f.lifecycle.count("networkidle") > 0;
    }
    return false;
}

}  // namespace browser
