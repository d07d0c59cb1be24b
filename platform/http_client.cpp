// The blocking HTTP client on libcurl.
//
// One easy handle per call, so calls on several threads never share state; the
// library's global set-up runs once, guarded by std::call_once. Signals are off
// (CURLOPT_NOSIGNAL) because time-outs must work on background threads.
//
// Security: certificates and host names are always verified. The ca_bundle setting
// of 서비스_주소.json, when set, is given to libcurl as CAINFO (the tests' HTTPS
// against the simulator); the system's certificate folder stays in use beside it.
// Only http and https are allowed, also on redirects. Every error text is passed
// through redact_secrets and, in addition, every secret value of the request (the
// values of the secret query and form keys and of an Authorization header) is cut
// out literally and in its percent-encoded form, so that a key never reaches a log.
#include "platform/http_client.h"

#include <curl/curl.h>

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>
#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>
#include <regex>

#include "platform/failure_kind.h"
#include "platform/service_addresses.h"

namespace platform {

namespace {

constexpr std::array<const char*, 5> SECRET_QUERY_KEYS = {"serviceKey", "access_token",
                                                          "refresh_token", "code", "client_secret"};
constexpr std::size_t MAX_ERROR_BODY = 1 << 20;  // body of a non-200 download kept for the caller

void global_init_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool iequals(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool is_secret_key(const std::string& key) {
    return std::any_of(SECRET_QUERY_KEYS.begin(), SECRET_QUERY_KEYS.end(),
                       [&](const char* k) { return iequals(key, k); });
}

std::string encode_params(const Params& params) {
    std::string out;
    for (const auto& [k, v] : params) {
        if (!out.empty()) out += '&';
        out += url_encode(k);
        out += '=';
        out += url_encode(v);
    }
    return out;
}

std::string with_query(const std::string& url, const Params& query) {
    if (query.empty()) return url;
    std::string out = url;
    const auto hash = out.find('#');
    std::string fragment;
    if (hash != std::string::npos) {
        fragment = out.substr(hash);
        out.erase(hash);
    }
    if (out.find('?') == std::string::npos)
        out += '?';
    else if (out.back() != '?' && out.back() != '&')
        out += '&';
    out += encode_params(query);
    return out + fragment;
}

// The values that must never appear in an error text of this request.
std::vector<std::string> secret_values(const Params& params, const Headers& headers) {
    std::vector<std::string> out;
    for (const auto& [k, v] : params)
        if (is_secret_key(k) && !v.empty()) out.push_back(v);
    for (const auto& [k, v] : headers) {
        if (!iequals(k, "Authorization") || v.empty()) continue;
        out.push_back(v);
        const auto blank = v.find(' ');
        if (blank != std::string::npos && blank + 1 < v.size()) out.push_back(v.substr(blank + 1));
    }
    return out;
}

void replace_all(std::string& text, const std::string& what, const std::string& with) {
    if (what.empty()) return;
    std::size_t pos = 0;
    while ((pos = text.find(what, pos)) != std::string::npos) {
        text.replace(pos, what.size(), with);
        pos += with.size();
    }
}

std::string safe_text(const std::string& text, const std::vector<std::string>& secrets) {
    std::string out = text;
    std::vector<std::string> all = secrets;
    for (const auto& s : secrets) all.push_back(url_encode(s));
    // Longest first, so that a value containing another is removed whole.
    std::sort(all.begin(), all.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const auto& s : all) replace_all(out, s, "***");
    return redact_secrets(out);
}

struct Transfer {
    HttpResponse response;
    QSaveFile* file = nullptr;  // download target, or null: body kept in memory
    CURL* handle = nullptr;
    bool file_failed = false;
    int status_seen = -1;  // status of the response whose body is arriving (downloads)
    std::uint64_t max_body = MAX_HTTP_BODY_BYTES;  // body kept in memory / of a non-200
    std::uint64_t max_file = MAX_DOWNLOAD_BYTES;   // file of a download
    std::uint64_t received = 0;                    // body bytes of the current response
    bool over_limit = false;                       // a limit stopped the transfer
    std::uint64_t limit_exceeded = 0;              // that limit
};

// True when n more bytes stay within `limit`; else the transfer is to stop.
bool within(Transfer& t, std::size_t n, std::uint64_t limit) {
    t.received += n;
    if (t.received <= limit) return true;
    t.over_limit = true;
    t.limit_exceeded = limit;
    return false;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t->file == nullptr) {
        if (!within(*t, n, t->max_body)) return 0;  // aborts the transfer
        t->response.body.append(data, n);
        return n;
    }
    if (t->status_seen < 0) {
        long code = 0;
        curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &code);
        t->status_seen = static_cast<int>(code);
    }
    if (t->status_seen != 200) {
        // Not the file: keep a bounded part for the caller, never touch the target.
        if (!within(*t, n, t->max_body)) return 0;
        if (t->response.body.size() < MAX_ERROR_BODY)
            t->response.body.append(data, std::min(n, MAX_ERROR_BODY - t->response.body.size()));
        return n;
    }
    if (!within(*t, n, t->max_file)) return 0;
    if (t->file->write(data, static_cast<qint64>(n)) != static_cast<qint64>(n)) {
        t->file_failed = true;
        return 0;  // aborts the transfer
    }
    return n;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
        // A new response (after a redirect or a 100 Continue): only the last one counts.
        t->response.headers.clear();
        t->status_seen = -1;
        t->received = 0;
        return n;
    }
    const auto colon = line.find(':');
    if (colon == std::string::npos || colon == 0) return n;
    std::string name = line.substr(0, colon);
    std::string value = line.substr(colon + 1);
    const auto first = value.find_first_not_of(" \t");
    value = first == std::string::npos ? std::string() : value.substr(first);
    t->response.headers.emplace_back(std::move(name), std::move(value));
    return n;
}

std::string loopback_no_proxy() {
    std::string list;
    for (const char* name : {"NO_PROXY", "no_proxy"}) {
        const QByteArray v = qgetenv(name);
        if (!v.isEmpty()) {
            list = v.toStdString();
            break;
        }
    }
    if (list == "*") return list;
    if (!list.empty()) list += ',';
    return list + "localhost,127.0.0.1,::1";
}

// The redirect rules of every request: a request sent over https follows redirects
// to https only (libcurl refuses the rest before it connects), and with
// same_origin_only a redirect to another scheme, host or port is refused before the
// request goes out (the pre-request hook runs once per request, redirects included).
struct RedirectGuard {
    CURL* handle = nullptr;
    QString origin;  // scheme://host:port of the first request
    bool same_origin_only = false;
    std::string refused;  // the address a refused redirect pointed to
};

QString origin_of(const std::string& url) {
    const QUrl u(QString::fromStdString(url));
    const QString scheme = u.scheme().toLower();
    const int port = u.port(scheme == QLatin1String("https") ? 443 : 80);
    return scheme + QStringLiteral("://") + u.host().toLower() + QLatin1Char(':') +
           QString::number(port);
}

bool starts_with_https(const std::string& url) {
    return QString::fromStdString(url).startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

int on_before_request(void* user, char*, char*, int, int) {
    auto* g = static_cast<RedirectGuard*>(user);
    if (!g->same_origin_only) return CURL_PREREQFUNC_OK;
    char* current = nullptr;
    curl_easy_getinfo(g->handle, CURLINFO_EFFECTIVE_URL, &current);
    const std::string url = current != nullptr ? current : "";
    if (origin_of(url) == g->origin) return CURL_PREREQFUNC_OK;
    g->refused = url;
    return CURL_PREREQFUNC_ABORT;
}

// One libcurl handle with the set-up every request of the program shares, so that the
// rules below hold for the plain, download and streaming calls alike: certificates and
// host names verified, the ca_bundle setting as CAINFO, the loopback never through a
// proxy, every encoding libcurl decodes, one user agent, signals off, the given headers
// and the redirect rules. The strings and the header list libcurl points to live as
// long as the handle; the object never moves (libcurl keeps the guard's address).
class Easy {
public:
    Easy(const std::string& url, const Headers& headers, bool same_origin_redirects,
         const char* extra_header = nullptr)
        : handle_(curl_easy_init()) {
        if (handle_ == nullptr) return;
        for (const auto& [k, v] : headers)
            list_ = curl_slist_append(list_, std::string(k).append(": ").append(v).c_str());
        if (extra_header != nullptr) list_ = curl_slist_append(list_, extra_header);
        CURL* h = handle_;
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf_.data());
        guard_.handle = h;
        guard_.origin = origin_of(url);
        guard_.same_origin_only = same_origin_redirects;
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR,
                         starts_with_https(url) ? "https" : "http,https");
        curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &on_before_request);
        curl_easy_setopt(h, CURLOPT_PREREQDATA, &guard_);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!ca_bundle_.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, ca_bundle_.c_str());
        // The loopback never goes through a proxy (the user's own NO_PROXY list stays in force).
        curl_easy_setopt(h, CURLOPT_NOPROXY, no_proxy_.c_str());
        curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");  // every encoding libcurl can decode
        curl_easy_setopt(h, CURLOPT_USERAGENT, "nurigom-auction");
        if (list_ != nullptr) curl_easy_setopt(h, CURLOPT_HTTPHEADER, list_);
    }
    ~Easy() {
        if (handle_ != nullptr) curl_easy_cleanup(handle_);
        curl_slist_free_all(list_);
    }
    Easy(const Easy&) = delete;
    Easy& operator=(const Easy&) = delete;

    CURL* handle() const { return handle_; }
    bool has_error_text() const { return errbuf_[0] != '\0'; }
    std::string error_text() const { return std::string(errbuf_.data()); }

    // The reason of a failure the redirect rules caused, or "" for any other failure.
    std::string redirect_refusal(CURLcode rc) const {
        if (rc == CURLE_ABORTED_BY_CALLBACK && !guard_.refused.empty())
            return "redirect to another host refused: " + guard_.refused;
        if (rc == CURLE_UNSUPPORTED_PROTOCOL && starts_with_https(guard_.origin.toStdString()))
            return "redirect from https to another protocol refused";
        return {};
    }

private:
    CURL* handle_ = nullptr;
    curl_slist* list_ = nullptr;
    RedirectGuard guard_;
    const std::string ca_bundle_ = ca_bundle_setting().toStdString();
    const std::string no_proxy_ = loopback_no_proxy();
    std::array<char, CURL_ERROR_SIZE> errbuf_{};
};

enum class Method { Get, PostForm };

// The kind of a transfer's failure for the user's sentence.
FailureKind failure_kind_of(CURLcode rc) {
    switch (rc) {
        case CURLE_OPERATION_TIMEDOUT:
            return FailureKind::TimedOut;
        case CURLE_COULDNT_CONNECT:
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
            return FailureKind::ConnectionRefused;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return FailureKind::NetworkDown;
        default:
            return FailureKind::Other;
    }
}

HttpResponse perform(Method method, const std::string& url, const std::string& form_body,
                     const Headers& headers, const HttpOptions& options,
                     const std::vector<std::string>& secrets, QSaveFile* file,
                     std::uint64_t max_file_bytes = MAX_DOWNLOAD_BYTES) {
    global_init_once();
    Transfer t;
    t.file = file;
    t.max_body = options.max_body_bytes;
    t.max_file = max_file_bytes;
    const char* verb = method == Method::Get ? "GET" : "POST";
    auto fail = [&](const std::string& reason) {
        t.response.ok = false;
        t.response.status = 0;
        t.response.error = safe_text(reason + " (" + verb + " " + url + ")", secrets);
        return t.response;
    };

    // libcurl adds "Expect: 100-continue" to large POSTs; the services do not need it.
    Easy easy(url, headers, options.same_origin_redirects,
              method == Method::PostForm ? "Expect:" : nullptr);
    CURL* h = easy.handle();
    if (h == nullptr) return fail("cannot create an HTTP handle");
    t.handle = h;

    const long timeout_ms =
        static_cast<long>(std::max<std::chrono::milliseconds::rep>(1, options.timeout.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout_ms);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, options.follow_redirects ? 1L : 0L);
    if (method == Method::PostForm) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, form_body.c_str());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form_body.size()));
    } else {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);

    const CURLcode rc = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    const std::string refusal = easy.redirect_refusal(rc);

    if (rc != CURLE_OK) {
        std::string reason;
        if (!refusal.empty())
            reason = refusal;
        else if (t.over_limit)
            reason = std::string(t.file != nullptr && t.status_seen == 200 ? "file" : "answer") +
                     " larger than the limit of " + std::to_string(t.limit_exceeded) +
                     " bytes, transfer stopped";
        else if (rc == CURLE_OPERATION_TIMEDOUT)
            reason = "timed out after " + std::to_string(timeout_ms) + " ms";
        else if (t.file_failed)
            reason = "cannot write the downloaded file";
        else if (rc == CURLE_COULDNT_CONNECT)
            reason = "connection refused or host unreachable";
        else if (rc == CURLE_COULDNT_RESOLVE_HOST)
            reason = "host name not found";
        else if (rc == CURLE_TOO_MANY_REDIRECTS)
            reason = "too many redirects";
        else
            reason = curl_easy_strerror(rc);
        if (easy.has_error_text() && rc != CURLE_OPERATION_TIMEDOUT && !t.over_limit &&
            refusal.empty())
            reason += ": " + easy.error_text();
        t.response.failure = failure_kind_of(rc);
        return fail(reason);
    }
    t.response.ok = true;
    t.response.status = status;
    t.response.error.clear();
    return t.response;
}

}  // namespace

std::string url_encode(const std::string& value) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size() * 3);
    for (unsigned char c : value) {
        if (std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

std::string redact_secrets(const std::string& text) {
    // key=value in a URL, a form body or a log text: the value ends at a separator.
    static const std::regex query_secret(
        R"(((?:^|[?&;,\s"'(/])(?:serviceKey|access_token|refresh_token|code|client_secret)(?:=|%3D))[^&\s"'<>#;,)]*)",
        std::regex::icase);
    // JSON members of the same names: "access_token":"…".
    static const std::regex json_secret(
        R"arx(("(?:serviceKey|access_token|refresh_token|code|client_secret)"\s*:\s*")[^"]*)arx",
        std::regex::icase);
    // Authorization header: the scheme stays, the credential goes.
    static const std::regex auth_header(
        R"((Authorization\s*[:=]\s*(?:(?:KakaoAK|Bearer|Basic)\s+)?)[^\r\n"',]*)",
        std::regex::icase);
    static const std::regex auth_scheme(R"(((?:^|[\s"'])(?:KakaoAK|Bearer)\s+)[^\s"',]+)",
                                        std::regex::icase);
    std::string out = std::regex_replace(text, query_secret, "$1***");
    out = std::regex_replace(out, json_secret, "$1***");
    out = std::regex_replace(out, auth_header, "$1***");
    out = std::regex_replace(out, auth_scheme, "$1***");
    return out;
}

HttpResponse http_get(const std::string& url, const Params& query, const Headers& headers,
                      const HttpOptions& options) {
    return perform(Method::Get, with_query(url, query), {}, headers, options,
                   secret_values(query, headers), nullptr);
}

HttpResponse http_post_form(const std::string& url, const Params& form, const Headers& headers,
                            const HttpOptions& options) {
    return perform(Method::PostForm, url, encode_params(form), headers, options,
                   secret_values(form, headers), nullptr);
}

HttpResponse http_download(const std::string& url, const QString& file_path, const Headers& headers,
                           const HttpOptions& options, std::uint64_t max_file_bytes) {
    const std::vector<std::string> secrets = secret_values({}, headers);
    const QString dir = QFileInfo(file_path).absolutePath();
    if (!QDir().mkpath(dir)) {
        HttpResponse r;
        r.error = safe_text("cannot create the folder of the download (GET " + url + ")", secrets);
        return r;
    }
    QSaveFile file(file_path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        HttpResponse r;
        r.error =
            safe_text("cannot open a temporary file for the download (GET " + url + ")", secrets);
        return r;
    }
    HttpResponse r =
        perform(Method::Get, url, {}, headers, options, secrets, &file, max_file_bytes);
    if (!r.ok || r.status != 200) {
        file.cancelWriting();
        return r;  // the destructor removes the temporary file; the target stays as it was
    }
    if (!file.commit()) {
        r.ok = false;
        r.error = safe_text("cannot replace the downloaded file (GET " + url + ")", secrets);
    }
    return r;
}

namespace {

struct StreamTransfer {
    Transfer t;  // headers and the status line
    const BodySink* sink = nullptr;
    const StreamProgress* progress = nullptr;
    bool stopped = false;
    std::uint64_t given = 0;  // bytes the sink took
};

// The body length the current response announced for the bytes the sink gets: its
// Content-Length unless the body is encoded (then the decoded length is unknown); 0 when
// unknown.
std::uint64_t announced_length(const Headers& headers) {
    std::uint64_t length = 0;
    for (const auto& [name, value] : headers) {
        const QString key = QString::fromStdString(name).toLower();
        if (key == QLatin1String("content-encoding")) {
            const QString coding = QString::fromStdString(value).trimmed().toLower();
            if (!coding.isEmpty() && coding != QLatin1String("identity")) return 0;
        }
        if (key == QLatin1String("content-length")) {
            bool ok = false;
            const qulonglong v = QString::fromStdString(value).trimmed().toULongLong(&ok);
            length = ok ? v : 0;
        }
    }
    return length;
}

size_t on_stream_body(char* data, size_t size, size_t count, void* user) {
    auto* st = static_cast<StreamTransfer*>(user);
    const size_t n = size * count;
    if (!(*st->sink)(data, n)) {
        st->stopped = true;
        return 0;  // aborts the transfer
    }
    st->given += n;
    if (st->progress && *st->progress)
        (*st->progress)(st->given, announced_length(st->t.response.headers));
    return n;
}

}  // namespace

HttpResponse http_stream(const std::string& url, const BodySink& sink, const Headers& headers,
                         const StreamOptions& options) {
    const std::chrono::milliseconds connect_timeout = options.connect_timeout;
    const std::chrono::milliseconds stall_timeout = options.stall_timeout;
    global_init_once();
    const std::vector<std::string> secrets = secret_values({}, headers);
    StreamTransfer st;
    st.sink = &sink;
    st.progress = &options.progress;
    Easy easy(url, headers, options.same_origin_redirects);
    CURL* h = easy.handle();
    if (h == nullptr) {
        st.t.response.error = "cannot create an HTTP handle (GET " + safe_text(url, secrets) + ")";
        return st.t.response;
    }
    st.t.handle = h;
    const long connect_ms =
        static_cast<long>(std::max<std::chrono::milliseconds::rep>(1, connect_timeout.count()));
    const long stall_s = static_cast<long>(std::max<std::chrono::seconds::rep>(
        1, std::chrono::duration_cast<std::chrono::seconds>(stall_timeout).count()));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, connect_ms);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, stall_s);
    if (options.total_timeout.count() > 0)
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS,
                         static_cast<long>(std::max<std::chrono::milliseconds::rep>(
                             1, options.total_timeout.count())));
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_stream_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &st);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &st.t);

    const CURLcode rc = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    const std::string refusal = easy.redirect_refusal(rc);

    HttpResponse& r = st.t.response;
    r.status = status;
    if (rc == CURLE_OK || rc == CURLE_HTTP_RETURNED_ERROR) {
        r.ok = true;
        r.error.clear();
        return r;
    }
    std::string reason;
    if (!refusal.empty())
        reason = refusal;
    else if (st.stopped)
        reason = "transfer stopped by the receiver";
    else if (rc == CURLE_PARTIAL_FILE)
        reason = "partial";
    else if (rc == CURLE_OPERATION_TIMEDOUT)
        reason = "timed out";
    else if (rc == CURLE_COULDNT_CONNECT)
        reason = "connection refused or host unreachable";
    else
        reason = curl_easy_strerror(rc);
    if (easy.has_error_text() && rc != CURLE_PARTIAL_FILE && refusal.empty())
        reason += ": " + easy.error_text();
    r.ok = false;
    r.failure = failure_kind_of(rc);
    r.error = safe_text(reason + " (GET " + url + ")", secrets);
    return r;
}

}  // namespace platform
