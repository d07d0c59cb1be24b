// Page: navigation and load states, evaluation, keys, responses and popups.
#include <algorithm>
#include <set>

#include "platform/browser/browser_impl_p.h"

namespace browser {

using platform::json_qstring;

namespace {

// Key definitions for Input.dispatchKeyEvent.
struct KeyDef {
    const char* key;
    const char* code;
    // Sent as both the Windows and the native virtual key code.
    int vk;
    // Null for a key that types nothing; dispatch_key chooses the event type by it.
    const char* text;
};
// Finds a named key by an exact, case-sensitive comparison, so "enter" is not found. The result
// points into a static table and stays valid after the call; null tells dispatch_key to try the
// name as a single character.
const KeyDef* key_def(const QString& key) {
    static const KeyDef keys[] = {
        {"Tab", "Tab", 9, nullptr},
        {"Enter", "Enter", 13, "\r"},
        {"Escape", "Escape", 27, nullptr},
        {"Backspace", "Backspace", 8, nullptr},
        {"Delete", "Delete", 46, nullptr},
        {"ArrowDown", "ArrowDown", 40, nullptr},
        {"ArrowUp", "ArrowUp", 38, nullptr},
        {"ArrowLeft", "ArrowLeft", 37, nullptr},
        {"ArrowRight", "ArrowRight", 39, nullptr},
        {"Home", "Home", 36, nullptr},
        {"End", "End", 35, nullptr},
        {"PageUp", "PageUp", 33, nullptr},
        {"PageDown", "PageDown", 34, nullptr},
        {"Space", "Space", 32, " "},
    };
    for (const KeyDef& k : keys)
        if (key == QLatin1String(k.key)) return &k;
    return nullptr;
}

}  // namespace

// Sends one key press, down and up, to whatever has the focus in the page. No element is passed,
// so Locator::press focuses its own first. The deadline of 10 seconds is its own and does not
// shrink with the caller's time-out.
void dispatch_key(BrowserImpl* b, PageState* s, const QString& key, const QString& api) {
    const Deadline dl(10000);
    const KeyDef* k = key_def(key);
    Json down, up;
    if (k) {
        // A key with text goes as keyDown, which also enters the text; one without goes as
        // rawKeyDown. "Enter" thus sends keyDown with "\r", "Tab" sends rawKeyDown and no text.
        down = Json{{"type", k->text ? "keyDown" : "rawKeyDown"},
                    {"key", k->key},
                    {"code", k->code},
                    {"windowsVirtualKeyCode", k->vk},
                    {"nativeVirtualKeyCode", k->vk}};
        if (k->text) {
            down["text"] = k->text;
            down["unmodifiedText"] = k->text;
        }
        up = Json{{"type", "keyUp"},
                  {"key", k->key},
                  {"code", k->code},
                  {"windowsVirtualKeyCode", k->vk},
                  {"nativeVirtualKeyCode", k->vk}};
    } else if (key.size() == 1) {
        // One UTF-16 unit is its own key and text: "a" sends key "a" with text "a", without a key
        // code. A character outside the Basic Multilingual Plane has size 2 and ends in the error
        // below.
        const std::string t = u8(key);
        down = Json{{"type", "keyDown"}, {"key", t}, {"text", t}, {"unmodifiedText", t}};
        up = Json{{"type", "keyUp"}, {"key", t}};
    } else {
        throw Error(QStringLiteral("%1: Unknown key: \"%2\"").arg(api, key).toStdString());
    }
    b->cdp.call_all(QStringLiteral("Input.dispatchKeyEvent"), {down, up}, s->session, dl, api);
}

Page::Page(BrowserImpl* b, PageState* s) : b_(b), s_(s) {}

QString Page::target_id() const {
    return s_->target_id;
}
QString Page::opener_id() const {
    return s_->opener_id;
}
bool Page::is_closed() const {
    return s_->closed;
}

Browser& Page::browser() {
    return *b_->wrapper;
}

// One deadline covers three steps: waiting until the page is ready, the Page.navigate call, and
// waiting for the load state of the document it started.
void Page::navigate(const QString& url, LoadState until, int timeout_ms) {
    const QString api = QStringLiteral("page.goto");
    const Deadline dl(timeout_ms);
    // Indexed by the numeric value of LoadState, so the order here must follow the enum's.
    static const char* names[] = {"domcontentloaded", "load", "networkidle"};
    const QString what = QStringLiteral("navigating to \"%1\", waiting until \"%2\"")
                             .arg(url, QLatin1String(names[static_cast<int>(until)]));
    b_->ensure_open(s_, api);
    // A closed page or a lost connection also ends the wait, so that the ensure_open after it
    // reports that at once instead of a time-out.
    if (!b_->cdp.wait([&] { return s_->ready || s_->closed || !b_->cdp.connected(); }, dl.timer))
        throw TimeoutError(timeout_message(api, dl.ms, what));
    b_->ensure_open(s_, api);
    Json params{{"url", u8(url)}};
    // Left out as long as the tracker knows no main frame.
    if (!s_->frames.main_frame().isEmpty()) params["frameId"] = u8(s_->frames.main_frame());
    const Json r =
        b_->cdp.call(QStringLiteral("Page.navigate"), params, s_->session, dl, api, what);
    // A navigation that fails, for instance on an unknown host, still gets a normal reply; the
    // failure is only in its errorText.
    const QString error = json_qstring(r, "errorText");
    if (!error.isEmpty())
        throw Error(QStringLiteral("%1: %2 at %3").arg(api, error, url),
                    platform::failure_kind_of_net_error(error));
    // Empty when the navigation stays in the same document, such as a jump to a fragment. No
    // commit is awaited then, only the load state.
    const QString loader = json_qstring(r, "loaderId");
    const bool ok = b_->cdp.wait(
        [&] {
            if (s_->closed || !b_->cdp.connected()) return true;
            const FrameTracker::Frame* main = s_->frames.main();
            if (!main) return false;
            const auto& c = main->committed;
            // Until the new loader has committed, the load state would still be that of the old
            // document. The whole list is searched, so the loader counts even when another one has
            // committed after it.
            if (!loader.isEmpty() && std::find(c.begin(), c.end(), loader) == c.end()) return false;
            return b_->reached(s_, until);
        },
        dl.timer);
    // Comes before the test of ok, because the wait also returns true for a closed page.
    b_->ensure_open(s_, api);
    if (!ok) throw TimeoutError(timeout_message(api, dl.ms, what));
}

// Unlike navigate, this ties the state to no loader: a document that was there before the call
// satisfies it too.
void Page::wait_for_load_state(LoadState state, int timeout_ms) {
    const QString api = QStringLiteral("page.wait_for_load_state");
    const Deadline dl(timeout_ms);
    static const char* names[] = {"domcontentloaded", "load", "networkidle"};
    b_->ensure_open(s_, api);
    const bool ok = b_->cdp.wait(
        [&] { return s_->closed || !b_->cdp.connected() || (s_->ready && b_->reached(s_, state)); },
        dl.timer);
    b_->ensure_open(s_, api);
    if (!ok)
        throw TimeoutError(
            timeout_message(api, dl.ms,
                            QStringLiteral("waiting for load state \"%1\"")
                                .arg(QLatin1String(names[static_cast<int>(state)]))));
}

// Handles pending events first, so that the main frame is read after them. Empty while there is no
// main frame.
QString Page::url() {
    b_->cdp.pump();
    const FrameTracker::Frame* main = s_->frames.main();
    return main ? main->url : QString();
}

// Runs the expression in the page's own world, waits for a promise it returns, and brings the
// result back as JSON.
Json Page::evaluate(const QString& expression, int timeout_ms) {
    const QString api = QStringLiteral("page.evaluate");
    const Deadline dl(timeout_ms);
    b_->ensure_open(s_, api);
    const Json r = b_->cdp.call(
        QStringLiteral("Runtime.evaluate"),
        Json{{"expression", u8(expression)}, {"returnByValue", true}, {"awaitPromise", true}},
        s_->session, dl, api, QStringLiteral("evaluating a script"));
    if (auto ex = r.find("exceptionDetails"); ex != r.end()) {
        const Json exc = ex->value("exception", Json::object());
        QString text = json_qstring(exc, "description");
        // A thrown value that is no Error object, such as a string, can come without a
        // description; the general text then stands in.
        if (text.isEmpty()) text = json_qstring(*ex, "text");
        throw Error(QStringLiteral("%1: %2").arg(api, text).toStdString());
    }
    const Json result = r.value("result", Json::object());
    // An expression that yields undefined has no value in the reply and becomes a null Json.
    return result.value("value", Json());
}

void Page::wait_for_timeout(int ms) {
    b_->cdp.sleep_ms(ms);
}

// Asks the page nothing: the element is looked up when the locator is used. The locator keeps a
// pointer to this Page, which must outlive it.
Locator Page::locator(const QString& css) {
    Locator l;
    l.page_ = this;
    l.kind_ = Locator::Kind::Css;
    l.arg_ = css;
    return l;
}

Locator Page::link(const QString& name) {
    // locator() only stores the text, so it serves here for a link's name; the kind set next
    // decides how it is read.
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

void Page::press_key(const QString& key) {
    b_->ensure_open(s_, QStringLiteral("keyboard.press"));
    dispatch_key(b_, s_, key, QStringLiteral("keyboard.press"));
}

// Runs the action and returns the response that matched during or after it. The time the action
// takes counts against timeout_ms.
Response Page::wait_for_response(const QString& url_part, const std::function<void()>& action,
                                 int timeout_ms) {
    const QString api = QStringLiteral("page.expect_response");
    const Deadline dl(timeout_ms);
    b_->ensure_open(s_, api);
    Watch w;
    w.part = url_part;
    // Registered before the action runs, so that a response arriving during it is not missed.
    s_->watches.push_back(&w);
    // The list holds a pointer to a local variable, so it must be taken out on each way out, also
    // when the action throws.
    struct Unwatch {
        PageState* s;
        Watch* w;
        ~Unwatch() {
            s->watches.erase(std::remove(s->watches.begin(), s->watches.end(), w),
                             s->watches.end());
        }
    } unwatch{s_, &w};
    if (action) action();
    const bool ok =
        b_->cdp.wait([&] { return w.matched || s_->closed || !b_->cdp.connected(); }, dl.timer);
    // A match counts even if the page has closed since; only without one are closing and time-out
    // reported.
    if (!w.matched) {
        b_->ensure_open(s_, api);
        if (!ok)
            throw TimeoutError(
                QStringLiteral("%1: Timeout %2ms exceeded while waiting for event \"response\"\n"
                               "Call log:\n  - waiting for a response whose URL contains \"%3\"")
                    .arg(api)
                    .arg(dl.ms)
                    .arg(url_part)
                    .toStdString());
    }
    Response r;
    r.page_ = this;
    r.request_id_ = w.request_id;
    r.session_ = w.session;
    r.url_ = w.url;
    r.status_ = w.status;
    return r;
}

Response Page::click_and_wait_for_response(const Locator& target, const QString& url_part,
                                           int timeout_ms) {
    // The click runs with its own default time-out; timeout_ms limits the wait for the response,
    // counted from before the click.
    return wait_for_response(
        url_part, [&] { target.click(); }, timeout_ms);
}

// Recognises the popup as a page that was not there before the action and whose opener is this
// page; new pages of other openers are passed over.
Page& Page::wait_for_popup(const std::function<void()>& action, int timeout_ms) {
    const QString api = QStringLiteral("page.expect_popup");
    const Deadline dl(timeout_ms);
    b_->ensure_open(s_, api);
    std::set<PageState*> before;
    for (auto& p : b_->pages) before.insert(p.get());
    if (action) action();
    PageState* found = nullptr;
    const bool ok = b_->cdp.wait(
        [&] {
            // Only a lost connection ends the wait early; the closing of this page does not.
            if (!b_->cdp.connected()) return true;
            for (auto& p : b_->pages)
                if (!before.count(p.get()) && p->opener_id == s_->target_id) {
                    found = p.get();
                    return true;
                }
            return false;
        },
        dl.timer);
    if (!found) {
        if (!b_->cdp.connected()) throw Error(closed_message(api));
        if (!ok)
            throw TimeoutError(
                timeout_message(api, dl.ms, QStringLiteral("waiting for event \"popup\"")));
    }
    found->handed_out = true;
    return *found->page;
}

// Does nothing on a closed page or without a connection. The call and the wait for the page's end
// share 5 seconds, and an error of the call is swallowed.
void Page::close() {
    if (s_->closed || !b_->cdp.connected()) return;
    const Deadline dl(5000);
    try {
        b_->cdp.call(QStringLiteral("Target.closeTarget"), Json{{"targetId", u8(s_->target_id)}},
                     QString(), dl, QStringLiteral("page.close"));
    } catch (const Error&) {
    }
    b_->cdp.wait([&] { return s_->closed || !b_->cdp.connected(); }, dl.timer);
    // Set even when no closing was seen in time, so that the page counts as closed from here on.
    s_->closed = true;
}

}  // namespace browser
