// The link's callback server: exclusive listening sockets on 127.0.0.1 and ::1, one
// thread, every connection non-blocking under poll() with its own deadline.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kakao/kakao_link_p.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace kakao {
namespace {

#ifdef _WIN32
using Socket = SOCKET;
constexpr Socket NO_SOCKET = INVALID_SOCKET;
using PollFd = WSAPOLLFD;
int last_error() {
    return WSAGetLastError();
}
bool in_use(int e) {
    return e == WSAEADDRINUSE || e == WSAEACCES;  // EACCES: held with SO_EXCLUSIVEADDRUSE
}
bool no_ipv6_loopback(int e) {
    return e == WSAEAFNOSUPPORT || e == WSAEADDRNOTAVAIL || e == WSAEPROTONOSUPPORT;
}
bool would_block(int e) {
    return e == WSAEWOULDBLOCK;
}
void close_socket(Socket s) {
    closesocket(s);
}
bool make_non_blocking(Socket s) {
    u_long on = 1;
    return ioctlsocket(s, FIONBIO, &on) == 0;
}
int poll_sockets(PollFd* fds, std::size_t n, int ms) {
    return WSAPoll(fds, static_cast<ULONG>(n), ms);
}
long receive_some(Socket s, char* buffer, std::size_t size) {
    return ::recv(s, buffer, static_cast<int>(size), 0);
}
long send_some(Socket s, const char* data, std::size_t size) {
    return ::send(s, data, static_cast<int>(size), 0);
}
#else
using Socket = int;
constexpr Socket NO_SOCKET = -1;
using PollFd = pollfd;
int last_error() {
    return errno;
}
bool in_use(int e) {
    return e == EADDRINUSE;
}
bool no_ipv6_loopback(int e) {
    return e == EAFNOSUPPORT || e == EADDRNOTAVAIL || e == EPROTONOSUPPORT;
}
bool would_block(int e) {
    // EINTR is grouped with the not-ready errors because an interrupted call says nothing about
    // the connection: it stays open and is tried again after the next poll.
    return e == EAGAIN || e == EWOULDBLOCK || e == EINTR;
}
void close_socket(Socket s) {
    ::close(s);
}
bool make_non_blocking(Socket s) {
    const int flags = ::fcntl(s, F_GETFL, 0);
    return flags >= 0 && ::fcntl(s, F_SETFL, flags | O_NONBLOCK) == 0;
}
int poll_sockets(PollFd* fds, std::size_t n, int ms) {
    return ::poll(fds, static_cast<nfds_t>(n), ms);
}
long receive_some(Socket s, char* buffer, std::size_t size) {
    return static_cast<long>(::recv(s, buffer, size, 0));
}
// MSG_NOSIGNAL: a client gone meanwhile is an error here, never SIGPIPE.
long send_some(Socket s, const char* data, std::size_t size) {
    return static_cast<long>(::send(s, data, size, MSG_NOSIGNAL));
}
#endif

using Clock = std::chrono::steady_clock;

// A listening socket bound to the address alone: no SO_REUSEPORT (which lets a second
// socket share the port) and, on Windows, SO_EXCLUSIVEADDRUSE (SO_REUSEADDR there lets
// another socket take the port over). On POSIX SO_REUSEADDR only allows a bind while
// closed connections of an earlier listener linger; two listeners never share the port.
// NO_SOCKET with the error in `error` on failure.
Socket open_listener(bool ipv6, int port, int& error) {
    const Socket s = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == NO_SOCKET) {
        error = last_error();
        return NO_SOCKET;
    }
    const int on = 1;
#ifdef _WIN32
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
#else
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
#endif
    int bound = -1;
    if (ipv6) {
        setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&on), sizeof on);
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_addr = in6addr_loopback;
        a.sin6_port = htons(static_cast<std::uint16_t>(port));
        bound = ::bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    } else {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        bound = ::bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    }
    // The listener has to be non-blocking because serve() accepts until nothing is left; a
    // blocking accept would hang the thread and with it stop().
    if (bound != 0 || ::listen(s, 16) != 0 || !make_non_blocking(s)) {
        error = last_error();
        close_socket(s);
        return NO_SOCKET;
    }
    return s;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decoding; in a query, '+' is a blank as browsers send it.
std::string decode(const std::string& text, bool query) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A '%' without two hex digits after it, as in "50%" or "%zz", falls through and is copied
        // as it stands.
        if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
            hex_value(text[i + 2]) >= 0) {
            // "%2F" gives 2 * 16 + 15 = 47, a '/'. The skip by two means a decoded character is
            // not decoded again, so "%2541" becomes "%41".
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else if (query && c == '+') {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

std::string reason_of(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        default:
            return "Not Found";
    }
}

std::string http_answer(const CallbackAnswer& a) {
    return "HTTP/1.1 " + std::to_string(a.status) + " " + reason_of(a.status) +
           "\r\nContent-Type: " + a.content_type +
           "\r\nContent-Length: " + std::to_string(a.body.size()) +
           "\r\nConnection: close\r\n\r\n" + a.body;
}

}  // namespace

// The server's state and its one thread. serve() polls the sockets, receive() collects a request
// head and turns it into an answer, and send_pending() writes that out. listeners is filled before
// the thread starts and emptied after it has been joined, so it needs no lock; stopping is atomic
// because stop() sets it while the thread runs, and holder does its own locking.
struct CallbackServer::Impl {
    Impl(int p, std::string s, CallbackHolder& h) : port(p), state(std::move(s)), holder(h) {}
    int port;
    std::string state;
    CallbackHolder& holder;
    std::vector<Socket> listeners;
    std::thread thread;
    std::atomic<bool> stopping{false};
#ifdef _WIN32
    bool winsock = false;
#endif

    // A connection passes through three stages: out empty while the head is read, out partly sent,
    // then answered while leftovers are drained until the client closes. deadline is set once at
    // accept and not extended by traffic, so a client that trickles bytes is dropped as well.
    struct Connection {
        Socket socket = NO_SOCKET;
        Clock::time_point deadline;
        std::string in;
        std::string out;
        std::size_t sent = 0;
        bool answered = false;  // the answer is out; what the client still sends is dropped
    };

    // The answer to a whole request head (up to its blank line).
    CallbackAnswer answer(const std::string& head) const {
        CallbackAnswer bad{400, "text/plain; charset=utf-8", "Bad Request"};
        // Only the request line is used; header lines are ignored.
        const std::string line = head.substr(0, head.find("\r\n"));
        const std::size_t sp1 = line.find(' ');
        // A missing first space hands npos on to sp2, so the one test below rejects a line with
        // fewer than two spaces.
        const std::size_t sp2 = sp1 == std::string::npos ? sp1 : line.find(' ', sp1 + 1);
        if (sp2 == std::string::npos || line.compare(sp2 + 1, 7, "HTTP/1.") != 0) return bad;
        const std::string method = line.substr(0, sp1);
        const std::string target = line.substr(sp1 + 1, sp2 - sp1 - 1);
        if (method != "GET") return {404, "text/plain; charset=utf-8", "Not Found"};
        const std::size_t mark = target.find('?');
        const std::string path = decode(target.substr(0, mark), false);
        std::vector<std::pair<std::string, std::string>> params;
        if (mark != std::string::npos) {
            const std::string query = target.substr(mark + 1);
            std::size_t at = 0;
            // Pairs are split before decoding, so an encoded "%26" inside a value does not end it.
            // For "a=1&b" (length 5) the first pass takes 0 to 3 and moves to 4; the second takes
            // "b" with an empty value and moves to 6, which ends the loop.
            while (at <= query.size()) {
                const std::size_t end = std::min(query.find('&', at), query.size());
                const std::string pair = query.substr(at, end - at);
                if (!pair.empty()) {
                    const std::size_t eq = pair.find('=');
                    params.emplace_back(decode(pair.substr(0, eq), true),
                                        eq == std::string::npos
                                            ? std::string()
                                            : decode(pair.substr(eq + 1), true));
                }
                at = end + 1;
            }
        }
        return _callback_handler(
            path,
            [&params](const std::string& key) -> std::optional<std::string> {
                // The first parameter of a name wins when it is repeated. nullopt differs from an
                // empty value: "code=" is found, a missing code is not.
                for (const auto& [k, v] : params)
                    if (k == key) return v;
                return std::nullopt;
            },
            state, holder);
    }

    // Reads what arrived; false when the connection is to be closed.
    bool receive(Connection& c) {
        char buffer[4096];
        for (;;) {
            const long n = receive_some(c.socket, buffer, sizeof buffer);
            if (n == 0) return false;  // the client closed
            if (n < 0) return would_block(last_error());
            if (c.answered) continue;  // drained: an answer already went out
            c.in.append(buffer, static_cast<std::size_t>(n));
            const std::size_t end = c.in.find("\r\n\r\n");
            if (end != std::string::npos) {
                c.out = http_answer(answer(c.in.substr(0, end)));
                return true;
            }
            // Reached only while no blank line has come, this bounds the memory one client can
            // occupy. As the test follows each read, in can exceed the limit by at most one
            // buffer, 4096 bytes.
            if (c.in.size() > CALLBACK_MAX_REQUEST_BYTES) {
                c.out = http_answer({400, "text/plain; charset=utf-8", "Bad Request"});
                return true;
            }
        }
    }

    // Sends what is pending; false when the connection is to be closed.
    bool send_pending(Connection& c) {
        // send may take only part of the data; sent remembers how far it got, and serve() waits
        // for POLLOUT before the rest follows.
        while (c.sent < c.out.size()) {
            const long n = send_some(c.socket, c.out.data() + c.sent, c.out.size() - c.sent);
            if (n < 0) return would_block(last_error());
            c.sent += static_cast<std::size_t>(n);
        }
        if (!c.answered) {
            c.answered = true;
            // The answer is whole: end our side and let the client close (closing at once
            // with unread bytes would reset the connection and lose the answer).
#ifdef _WIN32
            ::shutdown(c.socket, SD_SEND);
#else
            ::shutdown(c.socket, SHUT_WR);
#endif
        }
        return true;
    }

    void serve() {
        std::vector<Connection> connections;
        std::vector<PollFd> fds;
        while (!stopping.load()) {
            fds.clear();
            // Listeners come first, so connection i is found at fds[listeners.size() + i]. Both
            // loops below rely on this order.
            for (const Socket l : listeners) fds.push_back(PollFd{l, POLLIN, 0});
            for (const Connection& c : connections) {
                const bool writing = !c.out.empty() && c.sent < c.out.size();
                fds.push_back(PollFd{c.socket, static_cast<short>(writing ? POLLOUT : POLLIN), 0});
            }
            // The time limit lets the thread notice stopping, and expired deadlines, even when no
            // socket has news.
            poll_sockets(fds.data(), fds.size(), CALLBACK_STOP_POLL_MS);
            if (stopping.load()) break;
            const auto now = Clock::now();
            std::vector<Connection> kept;
            kept.reserve(connections.size());
            for (std::size_t i = 0; i < connections.size(); ++i) {
                Connection& c = connections[i];
                const short events = fds[listeners.size() + i].revents;
                bool open = now < c.deadline;
                // POLLHUP and POLLERR also lead to receive(), where recv reports the end or the
                // error. Nothing is read while an answer is still being sent.
                if (open && (events & (POLLIN | POLLHUP | POLLERR)) != 0 &&
                    (c.out.empty() || c.answered))
                    open = receive(c);
                // Tried at once in the pass that built the answer, without waiting for POLLOUT, so
                // this attempt comes before a stop() can end the loop.
                if (open && !c.out.empty()) open = send_pending(c);
                if (open) {
                    kept.push_back(std::move(c));
                } else {
                    close_socket(c.socket);
                }
            }
            connections = std::move(kept);
            // New connections are taken in after the loop above, since they have no entry in fds
            // yet and would not match its indexes.
            for (std::size_t i = 0; i < listeners.size(); ++i) {
                if ((fds[i].revents & POLLIN) == 0) continue;
                for (;;) {
                    const Socket s = ::accept(listeners[i], nullptr, nullptr);
                    if (s == NO_SOCKET) break;
                    if (!make_non_blocking(s)) {
                        close_socket(s);
                        continue;
                    }
                    // At the bound the oldest connection makes room: a flood of idle
                    // connections can never lock the browser's callback out.
                    if (connections.size() >= CALLBACK_MAX_CONNECTIONS) {
                        close_socket(connections.front().socket);
                        connections.erase(connections.begin());
                    }
                    Connection c;
                    c.socket = s;
                    c.deadline = now + std::chrono::milliseconds(CALLBACK_REQUEST_DEADLINE_MS);
                    connections.push_back(std::move(c));
                }
            }
        }
        for (const Connection& c : connections) close_socket(c.socket);
    }

    void close_listeners() {
        for (const Socket l : listeners) close_socket(l);
        // Clearing the list lets a second call do nothing; closing the same descriptor twice could
        // hit a socket opened in the meantime.
        listeners.clear();
    }
};

CallbackServer::CallbackServer(int port, std::string expected_state, CallbackHolder& holder)
    : impl_(std::make_unique<Impl>(port, std::move(expected_state), holder)) {}

CallbackServer::~CallbackServer() {
    // A std::thread destroyed while joinable ends the program, so the destructor stops the server
    // even when the caller leaves through an exception.
    stop();
}

void CallbackServer::start() {
#ifdef _WIN32
    WSADATA data;
    // winsock remembers whether WSAStartup succeeded, so that stop() balances it once. When
    // start() throws further down, the destructor's stop() still does this.
    impl_->winsock = WSAStartup(MAKEWORD(2, 2), &data) == 0;
#endif
    const int port = impl_->port;
    int error = 0;
    const Socket v4 = open_listener(false, port, error);
    if (v4 == NO_SOCKET) {
        if (in_use(error)) throw CallbackPortInUse(port);
        throw std::runtime_error("the callback port " + std::to_string(port) +
                                 " cannot be opened on 127.0.0.1: " + std::strerror(error));
    }
    impl_->listeners.push_back(v4);
    const Socket v6 = open_listener(true, port, error);
    if (v6 != NO_SOCKET) {
        impl_->listeners.push_back(v6);
    } else if (!no_ipv6_loopback(error)) {
        // ::1 exists but cannot be had: a browser that tries ::1 first would reach
        // whoever holds it, so the link does not start.
        impl_->close_listeners();
        if (in_use(error)) throw CallbackPortInUse(port);
        throw std::runtime_error("the callback port " + std::to_string(port) +
                                 " cannot be opened on ::1: " + std::strerror(error));
    }
    impl_->stopping = false;
    // Started last, when listeners is complete. Browser connections that arrive before the thread
    // runs wait in the listen backlog. The lambda holds this, so the server object must stay in
    // place while the thread runs.
    impl_->thread = std::thread([this] { impl_->serve(); });
}

void CallbackServer::stop() {
    // The thread is joined before the listeners close, since it still polls them until then. Each
    // step checks its own state, so first_time_setup may call stop() and the destructor call it
    // again. It must not run on the server's own thread, which cannot join itself.
    impl_->stopping = true;
    if (impl_->thread.joinable()) impl_->thread.join();
    impl_->close_listeners();
#ifdef _WIN32
    if (impl_->winsock) WSACleanup();
    impl_->winsock = false;
#endif
}

}  // namespace kakao
