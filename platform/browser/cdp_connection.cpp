// The protocol connection; see cdp_connection.h.
#include "platform/browser/cdp_connection.h"

#include <QEventLoop>
#include <QTimer>
#include <cstdio>

#include "platform/browser/browser.h"

namespace browser {

using platform::json_qstring;

namespace {

// NURIGOM_CDP_TRACE=1 prints every protocol message (cut to 400 characters) to stderr.
bool trace_enabled() {
    // The variable is read once, on the first call, so changing it while the program runs has no
    // effect.
    static const bool on = qEnvironmentVariableIntValue("NURIGOM_CDP_TRACE") > 0;
    return on;
}
void trace(const char* dir, const QString& text) {
    if (trace_enabled())
        std::fprintf(stderr, "[cdp %s] %s\n", dir, text.left(400).toUtf8().constData());
}

}  // namespace

// Call log and reason are added only when given: ("page.click", 500, "waiting for button") yields
// "page.click: Timeout 500ms exceeded.", then "Call log:" and "  - waiting for button".
QString timeout_message(const QString& api, qint64 ms, const QString& what, const QString& reason) {
    QString m = QStringLiteral("%1: Timeout %2ms exceeded.").arg(api).arg(ms);
    if (!what.isEmpty()) m += QStringLiteral("\nCall log:\n  - ") + what;
    if (!reason.isEmpty()) m += QStringLiteral("\n    - ") + reason;
    return m;
}

QString closed_message(const QString& api) {
    return QStringLiteral("%1: Target page, context or browser has been closed").arg(api);
}

// ---------------------------------------------------------------------------
// Event loop

CdpConnection::CdpConnection() : pipe_(MAX_CDP_MESSAGE_BYTES) {
    // Both handlers are in place before open() can start the pipe, so no early message or end is
    // missed.
    pipe_.on_message([this](const QByteArray& m) { on_message(m); });
    pipe_.on_end([this] { handle_disconnect(); });
}

// connected_ follows the pipe, which stays closed when its ends were never created or it has
// already ended.
void CdpConnection::open() {
    pipe_.start_reading();
    connected_ = pipe_.is_open();
}

// peer_exited() reaches handle_disconnect() through the pipe's end handler. The extra poke wakes
// the waits even when the pipe was closed before and reports nothing.
void CdpConnection::browser_exited() {
    pipe_.peer_exited();
    poke();
}

// CdpPipe::close() does not call the end handler, so the disconnect is handled here. The test of
// connected_ keeps the disconnect handler from running a second time.
void CdpConnection::abort() {
    pipe_.close();
    if (connected_) handle_disconnect();
}

// Waits can be nested, one started by a handler inside another. All their loops are told to quit,
// but an outer one returns only after the inner ones have unwound; each then tests its own
// condition again.
void CdpConnection::poke() {
    for (QEventLoop* l : loops_) l->quit();
}

// The condition is tested before the deadline, so one that already holds succeeds even with no
// time left. With poll_ms 0 it is tested again only after a poke or at the deadline; with poll_ms
// 100 and 250 ms left, the rounds last about 100, 100 and 50 ms.
bool CdpConnection::wait(const std::function<bool()>& pred, const QDeadlineTimer& deadline,
                         int poll_ms) {
    for (;;) {
        if (pred()) return true;
        if (deadline.hasExpired()) return false;
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        // Precise: a coarse timer may end a wait up to 5% late, which on the fixed waits
        // of a long flow (seconds each, hundreds of them) adds up to minutes.
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        qint64 rem = deadline.remainingTime();
        // A deadline that never expires reports -1. The cap of one hour also keeps the value
        // within the timer's int; the outer loop simply starts another round.
        if (rem < 0 || rem > 3600000) rem = 3600000;
        if (poll_ms > 0) rem = std::min<qint64>(rem, poll_ms);
        timer.start(static_cast<int>(std::max<qint64>(rem, 1)));
        // Registered only while it runs. Nested waits finish in reverse order, so pop_back()
        // removes this very loop and poke() never meets a dead pointer.
        loops_.push_back(&loop);
        loop.exec();
        loops_.pop_back();
    }
}

void CdpConnection::pump() {
    // Reads whatever has arrived, without blocking.
    QEventLoop loop;
    loop.processEvents(QEventLoop::AllEvents);
}

void CdpConnection::sleep_ms(qint64 ms) {
    // The condition never holds, so a poke merely starts another round for the time left. Messages
    // are still dispatched during the sleep.
    wait([] { return false; }, QDeadlineTimer(std::max<qint64>(ms, 0)));
}

// ---------------------------------------------------------------------------
// Protocol

int CdpConnection::send(const QString& method, const Json& params, const QString& session,
                        Callback cb, bool sync) {
    const int id = next_id_++;
    Json m = Json::object();
    m["id"] = id;
    m["method"] = u8(method);
    m["params"] = params.is_null() ? Json::object() : params;
    if (!session.isEmpty()) m["sessionId"] = u8(session);
    // Only calls whose answer somebody wants are recorded; on_message() drops the answers to the
    // others.
    if (sync || cb) {
        Pending p;
        p.method = method;
        p.session = session;
        p.sync = sync;
        p.cb = std::move(cb);
        pending_.emplace(id, std::move(p));
    }
    // The entry is settled on the spot: a sync one stays, marked done, for take(); a callback runs
    // before send() returns. It is moved out and its entry erased first, because it may call
    // send() itself and change pending_.
    if (!connected_) {
        auto it = pending_.find(id);
        if (it != pending_.end()) {
            it->second.done = true;
            it->second.error = QStringLiteral("Target page, context or browser has been closed");
            if (!it->second.sync) {
                Callback c = std::move(it->second.cb);
                pending_.erase(it);
                const QString e = QStringLiteral("closed");
                if (c) c(Json(), &e);
            }
        }
        return id;
    }
    // The protocol's text escapes every control character: no NUL inside a message.
    const std::string text = m.dump(-1, ' ', false, Json::error_handler_t::replace);
    // 1600 bytes are enough for the 400 characters printed, at no more than 4 bytes each in UTF-8,
    // and spare decoding a huge message.
    if (trace_enabled())
        trace(">>", QString::fromUtf8(text.data(), std::min<qsizetype>(text.size(), 1600)));
    // The result is not needed: when a write fails, the pipe ends soon after and
    // handle_disconnect() fails the recorded call.
    pipe_.write_message(text);
    return id;
}

// Whatever the outcome, the entry is gone afterwards, so an answer arriving after a time-out finds
// no id and is ignored.
CallResult CdpConnection::take(int id) {
    CallResult r;
    auto it = pending_.find(id);
    if (it == pending_.end()) {
        r.status = CallResult::Closed;
        return r;
    }
    if (!it->second.done) {
        pending_.erase(it);
        r.status = connected_ ? CallResult::Timeout : CallResult::Closed;
        return r;
    }
    Pending p = std::move(it->second);
    pending_.erase(it);
    if (p.error) {
        r.status = CallResult::ProtocolError;
        // A closed target is known only by its error text, whether set in this class or sent by
        // Chrome. Changing the texts in handle_disconnect() or fail_session_calls() would turn
        // Closed into ProtocolError.
        if (p.error->contains(QLatin1String("Target page, context or browser has been closed")) ||
            p.error->contains(QLatin1String("Target closed")))
            r.status = CallResult::Closed;
        r.error = *p.error;
        return r;
    }
    r.result = std::move(p.result);
    return r;
}

CallResult CdpConnection::try_call(const QString& method, const Json& params,
                                   const QString& session, const QDeadlineTimer& deadline) {
    if (!connected_) {
        CallResult r;
        r.status = CallResult::Closed;
        return r;
    }
    const int id = send(method, params, session, {}, true);
    // The result of wait() can be ignored, since take() tells answer, time-out and closed
    // connection apart by the entry itself.
    wait(
        [&] {
            auto it = pending_.find(id);
            return it == pending_.end() || it->second.done;
        },
        deadline);
    return take(id);
}

namespace {

[[noreturn]] void throw_failure(const CallResult& r, const QString& method, const Deadline& dl,
                                const QString& api, const QString& what) {
    switch (r.status) {
        case CallResult::Timeout:
            throw TimeoutError(timeout_message(
                api, dl.ms, what.isEmpty() ? QStringLiteral("waiting for %1").arg(method) : what));
        case CallResult::Closed:
            throw Error(closed_message(api));
        case CallResult::Ok:
        case CallResult::ProtocolError:
            break;
    }
    // The three-argument arg() fills all places in one pass, so a "%1" inside the error text is
    // not taken for a place marker.
    throw Error(QStringLiteral("%1: Protocol error (%2): %3").arg(api, method, r.error));
}

}  // namespace

Json CdpConnection::call(const QString& method, const Json& params, const QString& session,
                         const Deadline& dl, const QString& api, const QString& what) {
    CallResult r = try_call(method, params, session, dl.timer);
    if (r.status != CallResult::Ok) throw_failure(r, method, dl, api, what);
    return r.result;
}

void CdpConnection::call_all(const QString& method, const std::vector<Json>& params,
                             const QString& session, const Deadline& dl, const QString& api) {
    if (!connected_) throw Error(closed_message(api));
    std::vector<int> ids;
    ids.reserve(params.size());
    // Everything is sent before the first wait, and one deadline covers the whole group. An empty
    // list returns at once.
    for (const Json& p : params) ids.push_back(send(method, p, session, {}, true));
    wait(
        [&] {
            for (int id : ids) {
                auto it = pending_.find(id);
                if (it != pending_.end() && !it->second.done) return false;
            }
            return true;
        },
        dl.timer);
    // Every answer is taken (none stays pending) before the first failure is thrown.
    std::optional<CallResult> failed;
    for (int id : ids) {
        CallResult r = take(id);
        if (r.status != CallResult::Ok && !failed) failed = std::move(r);
    }
    if (failed) throw_failure(*failed, method, dl, api, QString());
}

void CdpConnection::on_message(const QByteArray& text) {
    if (trace_enabled()) trace("<<", QString::fromUtf8(text.left(1600)));
    // Through the program's one reader: its depth limit stops a hostile nesting (a deep
    // response body arrives inside a string here, which the depth count skips); the
    // size limit is the protocol's own, since a message may carry a whole body.
    const Json m =
        platform::parse_json(std::string_view(text.constData(), static_cast<size_t>(text.size())),
                             MAX_CDP_MESSAGE_BYTES);
    if (!m.is_object()) return;
    if (auto idit = m.find("id"); idit != m.end() && idit->is_number_integer()) {
        auto it = pending_.find(idit->get<int>());
        if (it != pending_.end()) {
            Pending& p = it->second;
            // For a sync call this is all: the poke at the end wakes its wait, and take() collects
            // the result.
            p.done = true;
            if (auto e = m.find("error"); e != m.end())
                p.error = json_qstring(*e, "message") +
                          (e->contains("data") ? QStringLiteral(" ") + json_qstring(*e, "data")
                                               : QString());
            else
                p.result = m.contains("result") ? m["result"] : Json::object();
            // Callback, error and result are moved out before the entry is erased, because the
            // callback may send or wait and so change pending_.
            if (!p.sync) {
                Callback cb = std::move(p.cb);
                std::optional<QString> err = p.error;
                Json result = std::move(p.result);
                pending_.erase(it);
                if (cb) cb(result, err ? &*err : nullptr);
            }
        }
    } else {
        const std::string method = platform::json_string(m.value("method", Json()));
        const QString session = json_qstring(m, "sessionId");
        static const Json empty = Json::object();
        auto pit = m.find("params");
        if (event_handler_) event_handler_(session, method, pit != m.end() ? *pit : empty);
    }
    poke();
}

void CdpConnection::handle_disconnect() {
    // Cleared first, so that a callback below which sends again is failed at once. Such a send
    // adds and removes only its own entry, which leaves the map iterator valid.
    connected_ = false;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->second.sync) {
            it->second.done = true;
            it->second.error = QStringLiteral("Target page, context or browser has been closed");
            ++it;
        } else {
            Callback cb = std::move(it->second.cb);
            it = pending_.erase(it);
            const QString e = QStringLiteral("Target page, context or browser has been closed");
            if (cb) cb(Json(), &e);
        }
    }
    if (disconnect_handler_) disconnect_handler_();
    poke();
}

// Entries are marked first, then callbacks run. With calls 4 (callback) and 5 (sync) on this
// session and 6 on another, 4 is erased and its callback told, 5 stays for take() and 6 is
// untouched. A sync caller notices at the next poke, such as the one after each event.
void CdpConnection::fail_session_calls(const QString& session) {
    for (auto& [id, p] : pending_) {
        if (p.session == session && !p.done) {
            p.done = true;
            p.error = QStringLiteral("Target closed");
        }
    }
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (!it->second.sync && it->second.done) {
            Callback cb = std::move(it->second.cb);
            it = pending_.erase(it);
            const QString e = QStringLiteral("Target closed");
            if (cb) cb(Json(), &e);
        } else {
            ++it;
        }
    }
}

}  // namespace browser
