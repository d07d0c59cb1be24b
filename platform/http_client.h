// A small blocking HTTP client on libcurl, for background threads and console
// programs. TLS verifies certificates (plus the ca_bundle setting, for tests of
// HTTPS against the simulator). Every error text that leaves the client has its
// secrets removed: the values of the query keys serviceKey, access_token,
// refresh_token, code, client_secret and any Authorization header.
#pragma once

#include <QString>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/failure_kind.h"

namespace platform {

using Params =
    std::vector<std::pair<std::string, std::string>>;  // in order, values raw (encoded here)
using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse {
    bool ok = false;    // a response arrived (any status); false: network failure, time-out, …
    long status = 0;    // HTTP status when ok
    std::string body;   // raw body bytes
    Headers headers;    // response headers, names as sent
    std::string error;  // English reason when !ok, secrets removed
    // When !ok: a time-out, a refused connection, a name not resolved; Other for the rest.
    FailureKind failure = FailureKind::Other;
};

// The largest body of an ordinary answer, far above any real one (the ministry's
// pages are a few hundred kilobytes); a larger answer fails the request, so a broken or
// hostile server cannot make the program hold hundreds of megabytes.
inline constexpr std::size_t MAX_HTTP_BODY_BYTES = std::size_t{8} * 1024 * 1024;
// The largest file http_download writes unless its caller says otherwise.
inline constexpr std::uint64_t MAX_DOWNLOAD_BYTES = std::uint64_t{1024} * 1024 * 1024;

// Redirects, in every request: one sent over https follows a redirect to https only,
// never down to plain http; with same_origin_redirects, only to the same scheme, host and
// port (a redirect elsewhere fails the request before anything is sent there).
struct HttpOptions {
    std::chrono::milliseconds timeout{10000};
    bool follow_redirects = true;
    bool same_origin_redirects = false;
    // Bodies larger than this fail with !ok and an error text (for downloads: the body
    // of an answer other than 200; the file has its own limit).
    std::size_t max_body_bytes = MAX_HTTP_BODY_BYTES;
};

// GET url?k=v&… with every value percent-encoded (UTF-8; a blank becomes %20).
HttpResponse http_get(const std::string& url, const Params& query = {}, const Headers& headers = {},
                      const HttpOptions& options = {});
// POST of an application/x-www-form-urlencoded body.
HttpResponse http_post_form(const std::string& url, const Params& form, const Headers& headers = {},
                            const HttpOptions& options = {});
// GET streamed into a file (replaced atomically when complete). ok and status as above;
// on failure or a status other than 200 the file is left untouched. A file larger than
// max_file_bytes fails the download like a broken connection.
HttpResponse http_download(const std::string& url, const QString& file_path,
                           const Headers& headers = {}, const HttpOptions& options = {},
                           std::uint64_t max_file_bytes = MAX_DOWNLOAD_BYTES);

// GET whose body goes to `sink` piece by piece as it arrives, for files too large to
// hold in memory; the sink returns false to stop the transfer. connect_timeout bounds
// the connection, stall_timeout any wait for the next bytes, total_timeout (when above
// zero) the whole transfer, so a server that trickles a few bytes now and then cannot
// keep it running for ever. Redirects as for HttpOptions. The response's body stays empty. An
// answer with status 400 or above is ok with its status, its body never given to the sink. ok is
// false on a network failure, a stall, a stopped sink, or a body shorter than the Content-Length
// the server announced ("partial" in error; headers and the status line are kept).
using BodySink = std::function<bool(const char* data, std::size_t size)>;
// How far a stream has come, called after each piece the sink took: the body bytes given
// to the sink so far, and the length the server announced for the body, 0 when unknown
// (no Content-Length, or an encoded answer whose announced length is not the length of
// the decoded bytes the sink gets).
using StreamProgress = std::function<void(std::uint64_t received, std::uint64_t expected)>;
struct StreamOptions {
    std::chrono::milliseconds connect_timeout{60000};
    std::chrono::milliseconds stall_timeout{60000};
    std::chrono::milliseconds total_timeout{0};  // 0: no limit on the whole transfer
    bool same_origin_redirects = false;
    StreamProgress progress = {};  // may be empty
};
HttpResponse http_stream(const std::string& url, const BodySink& sink, const Headers& headers,
                         const StreamOptions& options);

// Percent-encoding of one query value.
std::string url_encode(const std::string& value);
// The text with every secret value of a URL or header removed ("serviceKey=***").
std::string redact_secrets(const std::string& text);

}  // namespace platform
