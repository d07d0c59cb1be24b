// Response: the body of a response seen by Page::wait_for_response.
#include "platform/browser/browser_impl_p.h"

namespace browser {

// Waits until the page's events mark the request as finished, then asks Chrome for the stored
// body. The one deadline covers both the wait and the fetch, so a slow load leaves less time for
// the call.
QByteArray Response::body(int timeout_ms) const {
    const QString api = QStringLiteral("response.body");
    if (!page_) throw Error("response.body: no response");
    BrowserImpl* b = page_->b_;
    PageState* s = page_->s_;
    const Deadline dl(timeout_ms);
    // A lost connection, a closed page or a vanished watch entry also ends the wait, so a false
    // result means the time ran out.
    const bool ok = b->cdp.wait(
        [&] {
            auto it = s->watched.find(request_id_);
            return !b->cdp.connected() || s->closed || it == s->watched.end() ||
                   it->second.finished;
        },
        dl.timer);
    // Checked before the time-out, so that a page that closed meanwhile is reported as closed.
    b->ensure_open(s, api);
    if (!ok)
        throw TimeoutError(
            timeout_message(api, dl.ms, QStringLiteral("waiting for the body of %1").arg(url_)));
    auto it = s->watched.find(request_id_);
    if (it != s->watched.end() && it->second.failed)
        throw Error(QStringLiteral("%1: loading %2 failed: %3").arg(api, url_, it->second.error),
                    platform::failure_kind_of_net_error(it->second.error));
    const Json r = b->cdp.call(QStringLiteral("Network.getResponseBody"),
                               Json{{"requestId", u8(request_id_)}}, session_, dl, api);
    const QByteArray raw =
        QByteArray::fromStdString(platform::json_string(r.value("body", Json())));
    // Chrome sends a body that is not text as base64; other text is taken as UTF-8 bytes.
    return r.value("base64Encoded", false) ? QByteArray::fromBase64(raw) : raw;
}

Json Response::json(int timeout_ms) const {
    const QByteArray bytes = body(timeout_ms);
    std::string reason;
    Json value = platform::parse_json(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
        platform::MAX_JSON_BYTES, &reason);
    // The reason decides, not the value, because a body of just null is valid JSON.
    if (!reason.empty()) {
        throw Error(
            QStringLiteral("Response body is not JSON: %1").arg(QString::fromUtf8(reason.c_str())),
            platform::FailureKind::NotJson);
    }
    return value;
}

}  // namespace browser
