// The link's callback server alone, on a loopback port of the test's own: the port is
// its own (no second listener shares it), and slow or idle connections neither outlive
// their deadline, nor hold up the real callback, nor delay stop().
#include <gtest/gtest.h>

#ifdef _WIN32
#include <winsock2.h>
// after winsock2.h, which it needs
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <QHostAddress>
#include <QTcpServer>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "kakao/kakao_link_p.h"
#include "platform/http_client.h"
#include "tests/kakao/kakao_link_fixture.h"

namespace {

using kakaotest::free_port;

#ifdef _WIN32
using Socket = SOCKET;
constexpr Socket NO_SOCKET = INVALID_SOCKET;
constexpr int SEND_FLAGS = 0;
void close_socket(Socket s) {
    ::closesocket(s);
}
int poll_sockets(WSAPOLLFD* p, ULONG n) {
    return ::WSAPoll(p, n, 0);
}
using PollFd = WSAPOLLFD;
// Winsock is started once for the whole program.
const bool WINSOCK_STARTED = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}();
#else
using Socket = int;
constexpr Socket NO_SOCKET = -1;
constexpr int SEND_FLAGS = MSG_NOSIGNAL;
void close_socket(Socket s) {
    ::close(s);
}
int poll_sockets(pollfd* p, nfds_t n) {
    return ::poll(p, n, 0);
}
using PollFd = pollfd;
#endif

// A plain TCP connection to 127.0.0.1:port that the test writes byte by byte.
class RawClient {
public:
    explicit RawClient(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawClient() { close_socket(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;
    bool connected() const { return connected_; }
    // Sends one byte; false once the server has closed the connection.
    bool send_byte(char c) {
        if (closed()) return false;
        return ::send(fd_, &c, 1, SEND_FLAGS) == 1;
    }
    // True when the server closed the connection (an end of stream or a reset is waiting).
    bool closed() {
        PollFd p{fd_, POLLIN, 0};
        if (poll_sockets(&p, 1) <= 0) return false;
        // Readable: the read returns at once.
        char buffer[512];
        const auto n = ::recv(fd_, buffer, sizeof buffer, 0);
        return n <= 0;
    }

private:
    Socket fd_ = NO_SOCKET;
    bool connected_ = false;
};

// A request head that takes `bytes` one-byte sends to write.
std::string long_request(std::size_t bytes) {
    std::string r = "GET /favicon.ico HTTP/1.1\r\nX-Slow: ";
    r.resize(bytes, 'x');
    return r;
}

class CallbackServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        port_ = free_port();
        ASSERT_GT(port_, 0);
    }
    int port_ = 0;
    kakao::CallbackHolder holder_;
};

}  // namespace

// The exclusive bind: a second server on the port fails with CallbackPortInUse, also when
// the first listener asked for a shared port (SO_REUSEPORT and SO_REUSEADDR as HTTP
// libraries set them; Windows has SO_REUSEADDR only).
TEST_F(CallbackServerTest, ThePortIsOursAlone) {
    kakao::CallbackServer first(port_, "state-1", holder_);
    first.start();
    kakao::CallbackServer second(port_, "state-2", holder_);
    EXPECT_THROW(second.start(), kakao::CallbackPortInUse);
    first.stop();

    const Socket shared = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    const auto* option = reinterpret_cast<const char*>(&on);
#ifdef SO_REUSEPORT
    ASSERT_EQ(::setsockopt(shared, SOL_SOCKET, SO_REUSEPORT, option, sizeof on), 0);
#endif
    ASSERT_EQ(::setsockopt(shared, SOL_SOCKET, SO_REUSEADDR, option, sizeof on), 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port_));
    ASSERT_EQ(::bind(shared, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(shared, 4), 0);
    kakao::CallbackServer third(port_, "state-3", holder_);
    try {
        third.start();
        ADD_FAILURE() << "bound a port another listener holds";
    } catch (const kakao::CallbackPortInUse& e) {
        EXPECT_EQ(e.port, port_);
    }
    close_socket(shared);
    // Free again: it binds.
    kakao::CallbackServer fourth(port_, "state-4", holder_);
    EXPECT_NO_THROW(fourth.start());
}

// A connection that trickles its request, a byte every 200 ms, is closed at its deadline
// long before the request would be whole (about 30 s of sending).
TEST_F(CallbackServerTest, ASlowConnectionIsClosedAtItsDeadline) {
    kakao::CallbackServer server(port_, "state", holder_);
    server.start();
    RawClient slow(port_);
    ASSERT_TRUE(slow.connected());
    const std::string request = long_request(150);
    std::size_t sent = 0;
    while (sent < request.size() && slow.send_byte(request[sent])) {
        ++sent;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_LT(sent, request.size()) << "the server waited for the whole trickle";
    EXPECT_TRUE(slow.closed());
}

// Many slow connections at once: beyond the bound the oldest ones are closed as new
// ones come, the real callback is still answered at once, and stop() returns while the
// slow ones are still sending.
TEST_F(CallbackServerTest, SlowConnectionsHoldUpNeitherTheCallbackNorTheStop) {
    kakao::CallbackServer server(port_, "the-state", holder_);
    server.start();
    std::vector<std::unique_ptr<RawClient>> slow;
    const std::size_t count = kakao::CALLBACK_MAX_CONNECTIONS + 8;
    for (std::size_t i = 0; i < count; ++i) {
        slow.push_back(std::make_unique<RawClient>(port_));
        ASSERT_TRUE(slow.back()->connected());
        slow.back()->send_byte('G');
    }
    // The 8 oldest are closed at once; the others stay until their deadline.
    const auto oldest_closed = [&] {
        for (std::size_t i = 0; i < 8; ++i)
            if (!slow[i]->closed()) return false;
        return true;
    };
    for (int round = 0; round < 400 && !oldest_closed(); ++round)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(oldest_closed());

    // The slow ones keep sending, a byte every 100 ms, for up to 20 s.
    std::atomic<bool> trickling{true};
    std::atomic<bool> quit{false};
    std::thread trickle([&] {
        const std::string rest = long_request(200).substr(1);
        for (std::size_t at = 0; at < rest.size() && !quit; ++at) {
            for (std::size_t i = 8; i < slow.size(); ++i) slow[i]->send_byte(rest[at]);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        trickling = false;
    });
    platform::HttpOptions quick;
    quick.timeout = std::chrono::milliseconds(2000);
    const auto answer = platform::http_get(
        "http://127.0.0.1:" + std::to_string(port_) + "/oauth?code=the-code&state=the-state", {},
        {}, quick);
    EXPECT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.status, 200);
    const auto result = holder_.get();
    EXPECT_TRUE(result.has_value() && result->has_code && result->value == "the-code");

    server.stop();
    EXPECT_TRUE(trickling.load()) << "stop() waited for the slow connections";
    quit = true;
    trickle.join();
}
