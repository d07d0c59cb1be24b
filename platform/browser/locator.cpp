// Locator: resolving the element in the driver's world, waiting for its state, and the
// actions on it (click with hit test, fill, press, select by label, reads).
#include <algorithm>

#include "platform/browser/browser_impl_p.h"

namespace browser {

using platform::json_qstring;

Json Locator::spec() const {
    const char* kind = "css";
    switch (kind_) {
        case Kind::Css:
            kind = "css";
            break;
        case Kind::LinkExact:
            kind = "link";
            break;
        case Kind::LinkContains:
            kind = "linkc";
            break;
        case Kind::TextContains:
            kind = "text";
            break;
    }
    return Json{{"kind", kind}, {"arg", u8(arg_)}, {"index", index_}};
}

Locator Locator::nth(int index) const {
    Locator l = *this;
    l.index_ = index;
    return l;
}

QString Locator::description() const {
    QString a = arg_;
    a.replace(QLatin1String("\\"), QLatin1String("\\\\"))
        .replace(QLatin1String("\""), QLatin1String("\\\""));
    QString d;
    switch (kind_) {
        case Kind::Css:
            d = QStringLiteral("locator(\"%1\")").arg(a);
            break;
        case Kind::LinkExact:
            d = QStringLiteral("get_by_role(\"link\", name=\"%1\", exact=True)").arg(a);
            break;
        case Kind::LinkContains:
            d = QStringLiteral("get_by_role(\"link\", name=\"%1\")").arg(a);
            break;
        case Kind::TextContains:
            d = QStringLiteral("get_by_text(\"%1\")").arg(a);
            break;
    }
    if (index_ > 0) d += QStringLiteral(".nth(%1)").arg(index_);
    return d;
}

namespace {

// How long one evaluation polls in the page: part of the remaining time, so that its
// answer (and the reason why the element is not ready yet) comes back before the
// deadline even on a loaded machine; the last rounds are short.
qint64 poll_budget(qint64 remaining) {
    return std::clamp<qint64>(std::min<qint64>(1000, remaining * 2 / 3), 1, 1000);
}

// The time-out of a wait for an element, with the last reason why it was not ready.
TimeoutError wait_timeout(const QString& api, const Deadline& dl, const QString& desc,
                          const QString& reason) {
    return TimeoutError(timeout_message(api, dl.ms, QStringLiteral("waiting for ") + desc, reason));
}

// The time one more round of a wait for an element has, on a page still open; the wait's
// time-out when none is left.
qint64 round_time(BrowserImpl* b, PageState* s, const Deadline& dl, const QString& api,
                  const QString& desc, const QString& reason) {
    b->ensure_open(s, api);
    const qint64 rem = dl.remaining();
    if (rem <= 0) throw wait_timeout(api, dl, desc, reason);
    return rem;
}

// A short pause before the next round while the page's context is being replaced.
void context_pause(BrowserImpl* b, const Deadline& dl) {
    b->cdp.sleep_ms(std::min<qint64>(20, dl.remaining()));
}

// An answer of the page's library that names an error ("error:…") ends the call with it.
void throw_page_error(const QString& api, const QString& answer) {
    if (answer.startsWith(QLatin1String("error:")))
        throw Error(QStringLiteral("%1: %2").arg(api, answer.mid(6)));
}

// The object an evaluation of an element's round answered, or none when the round goes
// again: the context is being replaced (after a short pause), or the element is not ready
// yet (`reason` says why). An error the page names ends the call with it.
std::optional<Json> round_answer(BrowserImpl* b, const std::optional<Json>& r, const Deadline& dl,
                                 const QString& api, QString& reason) {
    Json v = r ? r->value("value", Json()) : Json();
    if (!v.is_object()) {
        context_pause(b, dl);
        return std::nullopt;
    }
    if (auto e = v.find("error"); e != v.end())
        throw Error(
            QStringLiteral("%1: %2").arg(api, QString::fromStdString(platform::json_string(*e))));
    if (auto w = v.find("wait"); w != v.end()) {
        reason = QString::fromStdString(platform::json_string(*w));
        return std::nullopt;
    }
    return v;
}

// Evaluates a read of the page that waits for nothing, again until the page answers; a
// time-out after the default one names what was being done.
Json read_page(BrowserImpl* b, PageState* s, const QString& api, const QString& expr,
               const QString& doing) {
    const Deadline dl(DEFAULT_TIMEOUT_MS);
    for (;;) {
        const auto r = b->util_eval(s, expr, true, dl.timer, api);
        if (r) return *r;
        b->cdp.sleep_ms(20);
        if (dl.expired()) throw TimeoutError(timeout_message(api, dl.ms, doing));
    }
}

// Waits (polling inside the page, one animation frame at a time) for the element of the
// locator in the given states. Returns its object id, or "" for hidden/detached reached.
QString resolve(BrowserImpl* b, PageState* s, const Json& spec, const Json& need,
                const Deadline& dl, const QString& api, const QString& desc, QString& reason) {
    for (;;) {
        const qint64 rem = round_time(b, s, dl, api, desc, reason);
        const QString expr = QStringLiteral("globalThis.__nurigom.waitFor(%1, %2, %3)")
                                 .arg(dumpq(spec), dumpq(need))
                                 .arg(poll_budget(rem));
        const std::optional<Json> r = b->util_eval(s, expr, false, QDeadlineTimer(rem), api);
        if (!r) {
            context_pause(b, dl);
            continue;
        }
        const QString type = json_qstring(*r, "type");
        const QString subtype = json_qstring(*r, "subtype");
        if (type == QLatin1String("string")) {
            const QString v = json_qstring(*r, "value");
            throw_page_error(api, v);
            if (v.startsWith(QLatin1String("wait:"))) reason = v.mid(5);
            continue;
        }
        if (subtype == QLatin1String("node")) return json_qstring(*r, "objectId");
        if (subtype == QLatin1String("null") || type == QLatin1String("undefined"))
            return QString();
    }
}

// Waits for the element of the locator in the states of need and runs body on it (`this`
// the element, `a` the argument, `L` the driver's library), both in one evaluation, so
// that an action without an element handle costs one round trip. Returns the body's
// answer; TimeoutError with the last reason why the element was not ready.
Json act_on(BrowserImpl* b, PageState* s, const Json& spec, const Json& need, const QString& body,
            const Json& arg, const Deadline& dl, const QString& api, const QString& desc,
            QString& reason) {
    for (;;) {
        const qint64 rem = round_time(b, s, dl, api, desc, reason);
        const QString expr =
            QStringLiteral(
                "globalThis.__nurigom.withElement(%1, %2, %3, function(a) { const L = "
                "globalThis.__nurigom; %4 }, %5)")
                .arg(dumpq(spec), dumpq(need))
                .arg(poll_budget(rem))
                .arg(body, dumpq(arg));
        const std::optional<Json> v =
            round_answer(b, b->util_eval(s, expr, true, QDeadlineTimer(rem), api), dl, api, reason);
        if (!v) continue;
        if (auto value = v->find("value"); value != v->end()) return *value;
    }
}

void release_objects(BrowserImpl* b, PageState* s) {
    if (!s->closed && b->cdp.connected())
        b->cdp.send(QStringLiteral("Runtime.releaseObjectGroup"),
                    Json{{"objectGroup", OBJECT_GROUP}}, s->session);
}

void backoff_wait(BrowserImpl* b, int& attempt, const Deadline& dl) {
    static const int waits[] = {0, 20, 50, 100, 100, 500};
    const int w = waits[std::min(attempt, 5)];
    ++attempt;
    if (w > 0) b->cdp.sleep_ms(std::min<qint64>(w, dl.remaining()));
}

}  // namespace

int Locator::count() const {
    return read_page(page_->b_, page_->s_, QStringLiteral("locator.count"),
                     QStringLiteral("globalThis.__nurigom.query(%1).length").arg(dumpq(spec())),
                     QStringLiteral("counting ") + description())
        .value("value", 0);
}

bool Locator::is_visible() const {
    return read_page(page_->b_, page_->s_, QStringLiteral("locator.is_visible"),
                     QStringLiteral("(() => { const L = globalThis.__nurigom; const e = "
                                    "L.pick(%1); return !!e && L.visible(e); })()")
                         .arg(dumpq(spec())),
                     QStringLiteral("checking ") + description())
        .value("value", false);
}

void Locator::wait_for(ElementState state, int timeout_ms) const {
    const QString api = QStringLiteral("locator.wait_for");
    const Deadline dl(timeout_ms);
    const char* need = "attached";
    const char* label = "attached";
    switch (state) {
        case ElementState::Attached:
            need = "attached";
            label = "attached";
            break;
        case ElementState::Detached:
            need = "detached";
            label = "detached";
            break;
        case ElementState::Visible:
            need = "visible";
            label = "visible";
            break;
        case ElementState::Hidden:
            need = "hidden";
            label = "hidden";
            break;
    }
    QString reason;
    const QString desc = QStringLiteral("%1 to be %2").arg(description(), QLatin1String(label));
    resolve(page_->b_, page_->s_, spec(), Json::array({need}), dl, api, desc, reason);
    release_objects(page_->b_, page_->s_);
}

namespace {

bool intercepted(const QString& problem) {
    return problem.endsWith(QLatin1String("intercepts pointer events"));
}

// The verdict of the page's hit check of the click just sent: "" when the events
// reached the element (or nothing can be told any more: the click navigated away),
// else "<…> intercepts pointer events".
QString hit_verdict(BrowserImpl* b, PageState* s, const Deadline& dl, const QString& api) {
    const qint64 wait = std::clamp<qint64>(dl.remaining(), 200, 2000);
    try {
        const auto r = b->util_eval(s, QStringLiteral("globalThis.__nurigom.disarmHitCheck()"),
                                    true, QDeadlineTimer(wait), api);
        if (!r) return QString();
        return json_qstring(*r, "value");
    } catch (const Error&) {
        return QString();  // the click closed the page or its document
    }
}

// notices: the spec of the notice guard's close controls, or null when the click must
// not close notices (no guard, or the click is one of the guard's own).
void click_element(BrowserImpl* b, PageState* s, const Locator& loc, const Json& spec, Json notices,
                   bool force, int timeout_ms) {
    const QString api = QStringLiteral("locator.click");
    const Deadline dl(timeout_ms);
    // Stability and the hit test are the page script's part (check).
    const Json need = force ? Json::array({"attached"}) : Json::array({"visible", "enabled"});
    const QString desc = loc.description();
    QString reason;
    int attempt = 0;
    // A notice open now would take the click (a forced one too). The look for its close
    // controls comes with the first preparation of the click; only when one is visible
    // are the notices closed before the click goes on.
    for (;;) {
        const qint64 rem = round_time(b, s, dl, api, desc, reason);
        auto retry = [&](const QString& why) {
            reason = why;
            if (dl.expired()) throw wait_timeout(api, dl, desc, reason);
            // Covered: a notice that opened since is closed, and the click is tried
            // again at once; without one the usual back-off.
            if (intercepted(why) && s->page && s->page->close_notices() > 0) {
                attempt = 0;
                return;
            }
            backoff_wait(b, attempt, dl);
        };
        const QString expr =
            QStringLiteral("globalThis.__nurigom.clickPrep(%1, %2, %3, %4, %5)")
                .arg(dumpq(spec), dumpq(need))
                .arg(poll_budget(rem))
                .arg(dumpq(notices), force ? QLatin1String("false") : QLatin1String("true"));
        const std::optional<Json> v =
            round_answer(b, b->util_eval(s, expr, true, QDeadlineTimer(rem), api), dl, api, reason);
        if (!v) continue;
        if (v->contains("notices")) {
            notices = Json();
            s->page->close_notices();
            continue;
        }
        if (auto p = v->find("problem"); p != v->end()) {
            retry(QString::fromStdString(platform::json_string(*p)));
            continue;
        }
        notices = Json();
        const double x = v->value("x", 0.0), y = v->value("y", 0.0);
        // Sent at once: the browser handles them in order, each after the one before.
        const Deadline input(std::max<qint64>(dl.remaining(), 10000));
        b->cdp.call_all(QStringLiteral("Input.dispatchMouseEvent"),
                        {Json{{"type", "mouseMoved"},
                              {"x", x},
                              {"y", y},
                              {"button", "none"},
                              {"buttons", 0},
                              {"modifiers", 0}},
                         Json{{"type", "mousePressed"},
                              {"x", x},
                              {"y", y},
                              {"button", "left"},
                              {"buttons", 1},
                              {"clickCount", 1},
                              {"modifiers", 0}},
                         Json{{"type", "mouseReleased"},
                              {"x", x},
                              {"y", y},
                              {"button", "left"},
                              {"buttons", 0},
                              {"clickCount", 1},
                              {"modifiers", 0}}},
                        s->session, input, api);
        if (!force) {
            const QString verdict = hit_verdict(b, s, dl, api);
            if (!verdict.isEmpty()) {
                retry(verdict);
                continue;
            }
        }
        return;
    }
}

}  // namespace

Json Locator::notice_controls() const {
    const PageState* s = page_->s_;
    if (!s->notice_guard || s->closing_notices) return Json();
    return page_->locator(s->notice_guard->close_selector).spec();
}

void Locator::click(int timeout_ms) const {
    click_element(page_->b_, page_->s_, *this, spec(), notice_controls(), false, timeout_ms);
}

void Locator::force_click(int timeout_ms) const {
    click_element(page_->b_, page_->s_, *this, spec(), notice_controls(), true, timeout_ms);
}

void Locator::fill(const QString& value, int timeout_ms) const {
    BrowserImpl* b = page_->b_;
    PageState* s = page_->s_;
    const QString api = QStringLiteral("locator.fill");
    const Deadline dl(timeout_ms);
    QString reason;
    const Json r = act_on(b, s, spec(), Json::array({"visible", "enabled", "editable"}),
                          QStringLiteral("return L.fillPrep(this, a);"), Json(u8(value)), dl, api,
                          description(), reason);
    const QString v = QString::fromStdString(platform::json_string(r));
    throw_page_error(api, v);
    if (v == QLatin1String("type")) {
        const Deadline input(std::max<qint64>(dl.remaining(), 10000));
        if (value.isEmpty())
            dispatch_key(b, s, QStringLiteral("Delete"), api);
        else
            b->cdp.call(QStringLiteral("Input.insertText"), Json{{"text", u8(value)}}, s->session,
                        input, api);
    }
}

Json Locator::eval_attached(const QString& api, const QString& body, const Json& arg,
                            int timeout_ms) const {
    const Deadline dl(timeout_ms);
    QString reason;
    return act_on(page_->b_, page_->s_, spec(), Json::array({"attached"}), body, arg, dl, api,
                  description(), reason);
}

void Locator::press(const QString& key, int timeout_ms) const {
    const QString api = QStringLiteral("locator.press");
    eval_attached(api, QStringLiteral("this.focus(); return true;"), Json(), timeout_ms);
    dispatch_key(page_->b_, page_->s_, key, api);
}

void Locator::select_option(const QString& label, int timeout_ms) const {
    BrowserImpl* b = page_->b_;
    PageState* s = page_->s_;
    const QString api = QStringLiteral("locator.select_option");
    const Deadline dl(timeout_ms);
    QString reason;
    int attempt = 0;
    const QString desc =
        QStringLiteral("%1 to offer the option labelled \"%2\"").arg(description(), label);
    for (;;) {
        const Json r = act_on(b, s, spec(), Json::array({"visible", "enabled"}),
                              QStringLiteral("return L.selectByLabel(this, a);"), Json(u8(label)),
                              dl, api, desc, reason);
        const QString v = QString::fromStdString(platform::json_string(r));
        throw_page_error(api, v);
        if (v.isEmpty()) return;
        if (v.startsWith(QLatin1String("wait:"))) reason = v.mid(5);
        if (dl.expired()) throw wait_timeout(api, dl, desc, reason);
        backoff_wait(b, attempt, dl);
    }
}

QStringList Locator::option_texts(int timeout_ms) const {
    const Json r = eval_attached(QStringLiteral("locator.option_texts"),
                                 QStringLiteral("return L.optionTexts(this);"), Json(), timeout_ms);
    QStringList out;
    if (r.is_array())
        for (const Json& t : r) out << QString::fromStdString(platform::json_string(t));
    return out;
}

std::optional<QString> Locator::get_attribute(const QString& name, int timeout_ms) const {
    const Json r =
        eval_attached(QStringLiteral("locator.get_attribute"),
                      QStringLiteral("return this.getAttribute(a);"), Json(u8(name)), timeout_ms);
    if (r.is_string()) return QString::fromStdString(r.get<std::string>());
    return std::nullopt;
}

QString Locator::text_content(int timeout_ms) const {
    const Json r = eval_attached(QStringLiteral("locator.text_content"),
                                 QStringLiteral("return this.textContent;"), Json(), timeout_ms);
    return QString::fromStdString(platform::json_string(r));
}

}  // namespace browser
