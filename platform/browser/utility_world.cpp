// Script in the driver's isolated world: its execution context per document, the page
// library (page_script.js, a Qt resource) installed once per context, evaluation.
#include <QElapsedTimer>
#include <QFile>

#include "platform/browser/browser_impl_p.h"

namespace browser {

using platform::json_qstring;

namespace {

// An expression that installs the library as globalThis.__nurigom and evaluates to true.
const std::string& page_library() {
    // Read once per process and kept. A resource that cannot be opened leaves the text empty, and
    // each call then throws.
    static const std::string text = [] {
        QFile f(QStringLiteral(":/nurigom/browser/page_script.js"));
        if (!f.open(QIODevice::ReadOnly)) return std::string();
        return f.readAll().toStdString();
    }();
    if (text.empty()) throw Error("the driver's page script is missing from the program");
    return text;
}

}  // namespace

// Tells errors caused by a document or node that went away, where another try may succeed, from
// real failures. It looks for the texts anywhere in the message, so surrounding words do not
// matter.
bool retryable_protocol_error(const QString& e) {
    static const char* const texts[] = {
        "Cannot find context with specified id", "Execution context was destroyed",
        "Inspected target navigated or closed",  "Cannot find default execution context",
        "Could not find object with given id",   "Node is detached from document",
        "No node with given id found",           "Node does not have a layout object",
        "Could not compute content quads",       "Node is either not visible or not an HTMLElement",
    };
    for (const char* t : texts)
        if (e.contains(QLatin1String(t))) return true;
    return false;
}

void BrowserImpl::ensure_open(const PageState* p, const QString& api) const {
    if (p->closed || !cdp.connected()) throw Error(closed_message(api));
}

// Waits for the context of the main frame's utility world and returns its id, or 0 when the
// deadline passes, the page closes or the connection is lost. The main frame is looked up anew at
// each check, as a navigation may change it.
int BrowserImpl::util_context(PageState* p, const QDeadlineTimer& deadline) {
    auto current = [&]() -> int {
        auto it = p->util_ctx.find(p->frames.main_frame());
        return it == p->util_ctx.end() ? 0 : it->second;
    };
    auto request_world = [&] {
        // Returns before the loader is noted below, so that a check made too early does not use up
        // the document's single request.
        if (!p->ready || p->frames.main_frame().isEmpty()) return;
        const FrameTracker::Frame* main = p->frames.main();
        const QString loader = main ? main->loader : QString();
        // At most one request per document: the insert fails for a loader already noted, while a
        // navigation brings a new loader and allows another.
        if (!p->world_requested.insert(loader).second) return;
        const QString frame_id = p->frames.main_frame();
        cdp.send(QStringLiteral("Page.createIsolatedWorld"),
                 Json{{"frameId", u8(frame_id)},
                      {"worldName", UTILITY_WORLD},
                      {"grantUniveralAccess", true}},
                 p->session, [p, frame_id](const Json& result, const QString* error) {
                     if (error) return;
                     const int id = result.value("executionContextId", 0);
                     // The context event may have recorded an id while the request was under way;
                     // that one is kept.
                     if (id && !p->util_ctx.count(frame_id)) p->util_ctx[frame_id] = id;
                 });
    };
    QElapsedTimer since;
    since.start();
    cdp.wait(
        [&] {
            if (p->closed || !cdp.connected() || current()) return true;
            // The world normally comes with the document; ask for it when it is late.
            if (since.elapsed() > 50) request_world();
            return false;
        },
        deadline, 60);
    return current();
}

// Evaluates an expression in the utility world, installing the page library first if needed. An
// empty result means the caller may try again; an exception is final.
std::optional<Json> BrowserImpl::util_eval(PageState* p, const QString& expression, bool by_value,
                                           const QDeadlineTimer& deadline, const QString& api) {
    ensure_open(p, api);
    const int ctx = util_context(p, deadline);
    // The page may have closed during the wait, which also gives 0; checking again reports that as
    // an error instead of a retry.
    ensure_open(p, api);
    if (!ctx) return std::nullopt;
    // Drops every trace of a dead context, so that the next try waits for a fresh one and installs
    // the library there.
    auto forget = [&] {
        for (auto it = p->util_ctx.begin(); it != p->util_ctx.end();) {
            if (it->second == ctx)
                it = p->util_ctx.erase(it);
            else
                ++it;
        }
        p->installed.erase(ctx);
    };
    // One Runtime.evaluate in the utility world; nullopt when it should be retried
    // (time-out, or a context that went away with a navigation).
    auto evaluate = [&](const Json& params) -> std::optional<CallResult> {
        CallResult r =
            cdp.try_call(QStringLiteral("Runtime.evaluate"), params, p->session, deadline);
        if (r.status == CallResult::Closed) throw Error(closed_message(api));
        // The context is kept here, since a slow answer does not show that it is gone.
        if (r.status == CallResult::Timeout) return std::nullopt;
        if (r.status == CallResult::ProtocolError) {
            if (retryable_protocol_error(r.error)) {
                forget();
                return std::nullopt;
            }
            throw Error(
                QStringLiteral("%1: Protocol error (Runtime.evaluate): %2").arg(api, r.error));
        }
        return r;
    };
    // Installed once per context id; a new document has a new context and so gets the library
    // again.
    if (!p->installed.count(ctx)) {
        const auto installed = evaluate(
            Json{{"expression", page_library()}, {"contextId", ctx}, {"returnByValue", true}});
        if (!installed) return std::nullopt;
        if (installed->result.contains("exceptionDetails"))
            throw Error(QStringLiteral("%1: driver script failed: %2")
                            .arg(api, dumpq(installed->result["exceptionDetails"])));
        // Noted only after the install succeeded, so a failed try is repeated.
        p->installed.insert(ctx);
    }
    const auto answer = evaluate(Json{{"expression", u8(expression)},
                                      {"contextId", ctx},
                                      {"returnByValue", by_value},
                                      {"awaitPromise", true},
                                      {"objectGroup", OBJECT_GROUP}});
    if (!answer) return std::nullopt;
    const CallResult& r = *answer;
    // A script that throws still counts as a successful protocol call; the error is found inside
    // the result.
    if (auto ex = r.result.find("exceptionDetails"); ex != r.result.end()) {
        const Json exc = ex->value("exception", Json::object());
        QString text = json_qstring(exc, "description");
        if (text.isEmpty()) text = json_qstring(*ex, "text");
        if (text.contains(QLatin1String("__nurigom")) ||
            text.contains(QLatin1String("destroyed"))) {
            // The error points to a missing library, so only the install mark goes; the next try
            // puts the library into the same context.
            p->installed.erase(ctx);
            return std::nullopt;
        }
        throw Error(QStringLiteral("%1: %2").arg(api, text));
    }
    // This is Chrome's remote object, not the bare value: the data is under "value" when by_value
    // is set, and otherwise objects come as a handle.
    return r.result.value("result", Json::object());
}

}  // namespace browser
