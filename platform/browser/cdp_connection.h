// The driver's connection to Chrome: the DevTools protocol with flat sessions over
// Chrome's pipe transport (cdp_pipe.h: two anonymous pipes, no port). A command is sent
// with send() (answer ignored or handed to a callback) or try_call()/call() (a local
// QEventLoop runs until its answer, the deadline, or the end of the connection). Every
// message read while any wait runs is dispatched at once: answers to their callers,
// events to the event handler. The connection ends when either pipe closes or the browser
// process exits (browser_exited()); every call still waiting then fails at once as
// Closed. Internal to the driver.
#pragma once

#include <QDeadlineTimer>
#include <QString>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/browser/cdp_pipe.h"
#include "platform/json_file.h"

class QEventLoop;

namespace browser {

using platform::Json;

// The largest protocol message the connection takes, on the pipe and in the JSON reader
// alike. A message may carry a whole response body (Network.getResponseBody;
// Chrome keeps up to 100 MiB per resource, which grows by base64 or escaping), so this
// lies far above platform::MAX_JSON_BYTES, the limit of the bodies themselves.
inline constexpr qsizetype MAX_CDP_MESSAGE_BYTES = qsizetype{1024} * 1024 * 1024;

inline std::string u8(const QString& s) {
    return s.toStdString();
}
inline QString dumpq(const Json& j) {
    return QString::fromStdString(j.dump());
}

// A time-out of a call: its length (for messages) and when it ends.
struct Deadline {
    explicit Deadline(qint64 ms_) : ms(ms_), timer(std::max<qint64>(ms_, 0)) {}
    qint64 ms;
    QDeadlineTimer timer;
    qint64 remaining() const { return std::max<qint64>(timer.remainingTime(), 0); }
    bool expired() const { return timer.hasExpired(); }
};

// "api: Timeout {ms}ms exceeded." with Playwright's call log.
QString timeout_message(const QString& api, qint64 ms, const QString& what,
                        const QString& reason = {});
QString closed_message(const QString& api);

struct CallResult {
    enum Status { Ok, Timeout, Closed, ProtocolError } status = Ok;
    Json result;
    QString error;
};

class CdpConnection {
public:
    using Callback = std::function<void(const Json& result, const QString* error)>;
    using EventHandler =
        std::function<void(const QString& session, const std::string& method, const Json& params)>;

    CdpConnection();
    CdpConnection(const CdpConnection&) = delete;
    CdpConnection& operator=(const CdpConnection&) = delete;

    void on_event(EventHandler handler) { event_handler_ = std::move(handler); }
    // Runs after the connection ended and every waiting call was failed.
    void on_disconnected(std::function<void()> handler) {
        disconnect_handler_ = std::move(handler);
    }

    // The transport, handed to the launcher before Chrome starts (chrome_process.h).
    CdpPipe& transport() { return pipe_; }
    // Starts the connection once Chrome runs with the transport's child ends.
    void open();
    bool connected() const { return connected_; }
    // Chrome's process has exited: what it wrote is read, then the connection ends.
    void browser_exited();
    // Ends the connection from this side (waiting calls fail as Closed).
    void abort();

    // Event loop: poke() ends the current waits early, so that they test their condition.
    void poke();
    bool wait(const std::function<bool()>& pred, const QDeadlineTimer& deadline, int poll_ms = 0);
    void pump();
    void sleep_ms(qint64 ms);

    // Protocol
    int send(const QString& method, const Json& params = Json::object(),
             const QString& session = {}, Callback cb = {}, bool sync = false);
    CallResult try_call(const QString& method, const Json& params, const QString& session,
                        const QDeadlineTimer& deadline);
    // try_call, with every failure thrown: TimeoutError, or Error for a closed target or a
    // protocol error.
    Json call(const QString& method, const Json& params, const QString& session, const Deadline& dl,
              const QString& api, const QString& what = {});
    // The calls of one method sent at once and awaited together: a single round trip for
    // a sequence such as a click's mouse events, which the browser handles in the order
    // sent (it reads a session's messages one after the other). Each failure is thrown
    // as call() throws it, the first in order.
    void call_all(const QString& method, const std::vector<Json>& params, const QString& session,
                  const Deadline& dl, const QString& api);
    // Fails every call still waiting on the session (it was detached).
    void fail_session_calls(const QString& session);

private:
    struct Pending {
        QString method, session;
        bool sync = false;
        bool done = false;
        Json result;
        std::optional<QString> error;
        Callback cb;
    };

    // The answer of a sent call, taken out of the pending ones (Timeout when it has
    // none yet).
    CallResult take(int id);
    void on_message(const QByteArray& text);
    void handle_disconnect();

    CdpPipe pipe_;
    bool connected_ = false;
    int next_id_ = 1;
    std::map<int, Pending> pending_;
    std::vector<QEventLoop*> loops_;
    EventHandler event_handler_;
    std::function<void()> disconnect_handler_;
};

}  // namespace browser
