// Checks the transport test fixtures with plain socket clients, independent of the engine.
#include "http/support/FixtureServer.h"
#include "http/support/ProxyProcess.h"
#include "http/support/TlsIdentity.h"

#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace torvex::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A blocking loopback client whose every call gives up after two seconds.
class Client {
public:
    explicit Client(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        timeval limit{2, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        sockaddr_in address{};
        address.sin_family      = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port        = htons(static_cast<uint16_t>(port));
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Client() {
        if (ssl_ != nullptr) SSL_free(ssl_);
        ::close(fd_);
    }
    Client(const Client&)            = delete;
    Client& operator=(const Client&) = delete;

    bool connected() const { return connected_; }

    // Client side of TLS on this socket; an empty serverName sends no SNI.
    bool startTls(SSL_CTX* ctx, const std::string& serverName, const std::string& verifyHost) {
        ssl_ = SSL_new(ctx);
        SSL_set_fd(ssl_, fd_);
        if (!serverName.empty()) SSL_set_tlsext_host_name(ssl_, serverName.c_str());
        if (!verifyHost.empty()) {
            if (verifyHost[0] >= '0' && verifyHost[0] <= '9')
                X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), verifyHost.c_str());
            else
                SSL_set1_host(ssl_, verifyHost.c_str());
        }
        const bool ok = SSL_connect(ssl_) == 1;
        if (!ok) ERR_clear_error();
        return ok;
    }
    std::string tlsVersion() const { return ssl_ != nullptr ? SSL_get_version(ssl_) : ""; }

    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            const long n = ssl_ != nullptr
                               ? SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()))
                               : ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // One read: bytes, empty at end of stream, nullopt on timeout or error (see lastError()).
    std::optional<std::string> readSome() {
        char chunk[16384];
        const long n = ssl_ != nullptr ? SSL_read(ssl_, chunk, sizeof chunk)
                                       : ::recv(fd_, chunk, sizeof chunk, 0);
        if (n > 0) return std::string(chunk, static_cast<std::size_t>(n));
        if (ssl_ != nullptr) {
            const int error = SSL_get_error(ssl_, static_cast<int>(n));
            ERR_clear_error();
            if (error == SSL_ERROR_ZERO_RETURN || (error == SSL_ERROR_SYSCALL && errno == 0))
                return std::string();
            lastError_ = errno;
            return std::nullopt;
        }
        if (n == 0) return std::string();
        lastError_ = errno;
        return std::nullopt;
    }
    int lastError() const { return lastError_; }

    std::string readUntil(std::string_view delimiter) {
        while (buffer_.find(delimiter) == std::string::npos) {
            auto more = readSome();
            if (!more || more->empty()) break;
            buffer_ += *more;
        }
        const std::size_t at = buffer_.find(delimiter);
        const std::size_t n  = at == std::string::npos ? buffer_.size() : at + delimiter.size();
        std::string out      = buffer_.substr(0, n);
        buffer_.erase(0, n);
        return out;
    }
    std::string readExactly(std::size_t n) {
        while (buffer_.size() < n) {
            auto more = readSome();
            if (!more || more->empty()) break;
            buffer_ += *more;
        }
        std::string out = buffer_.substr(0, n);
        buffer_.erase(0, out.size());
        return out;
    }
    // A response with a Content-Length, headers and body.
    std::string readResponse() {
        std::string head         = readUntil("\r\n\r\n");
        const std::size_t at     = head.find("Content-Length: ");
        const std::size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
        return head + readExactly(length);
    }
    // Everything up to the end of the stream; nullopt if the stream did not end in time.
    std::optional<std::string> readToEnd() {
        std::string all = buffer_;
        buffer_.clear();
        for (;;) {
            auto more = readSome();
            if (!more) return std::nullopt;
            if (more->empty()) return all;
            all += *more;
        }
    }

    int fd() const { return fd_; }

private:
    int fd_         = -1;
    bool connected_ = false;
    SSL* ssl_       = nullptr;
    std::string buffer_;
    int lastError_ = 0;
};

std::string get(const std::string& target, const std::string& extra = "") {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

// --- the HTTP server -----------------------------------------------------------------------

TEST(FixtureServer, RoutesByTargetThenPathThenDefault) {
    FixtureServer server;
    server.route("/a?x=1", FixtureServer::reply(httpResponse(200, "exact")));
    server.route("/p", FixtureServer::reply(httpResponse(200, "path")));
    Client client(server.port());
    ASSERT_TRUE(client.connected());

    const std::pair<std::string, std::string> cases[] = {
        {"/a?x=1", "exact"},
        {"/p?y=2", "path"},
        {"/p", "path"},
        {"/a?x=2", ""}, // no route "/a": the default
        {"http://127.0.0.1:" + std::to_string(server.port()) + "/p?z=3", "path"},
    };
    for (const auto& [target, body] : cases) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(client.send(get(target)));
        const std::string response = client.readResponse();
        if (body.empty())
            EXPECT_EQ(response, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        else
            EXPECT_EQ(response, httpResponse(200, body));
    }
}

TEST(FixtureServer, RecordsRequestsExactly) {
    FixtureServer server;
    server.setDefault(FixtureServer::reply(httpResponse(204)));
    Client client(server.port());
    const std::string text = "GET /r?q=1 HTTP/1.0\r\nHost: h\r\nx-Token:   a b \t\r\n"
                             "X-Token: second\r\nEmpty:\r\n\r\n";
    ASSERT_TRUE(client.send(text));
    client.readResponse();
    ASSERT_TRUE(server.waitForRequests(1, 2s));
    const RecordedRequest request = server.requests().at(0);
    EXPECT_EQ(request.text, text);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/r?q=1");
    EXPECT_EQ(request.version, "HTTP/1.0");
    EXPECT_EQ(request.header("X-TOKEN"), "a b");
    EXPECT_EQ(request.headerCount("x-token"), 2u);
    EXPECT_TRUE(request.hasHeader("empty"));
    EXPECT_FALSE(request.hasHeader("Missing"));
    EXPECT_EQ(request.connection, 0);
    EXPECT_EQ(request.serverName, "");
    EXPECT_EQ(request.tlsVersion, "");
}

TEST(FixtureServer, KeepsConnectionsAndNumbersThem) {
    FixtureServer server;
    server.setDefault(FixtureServer::reply(httpResponse(200, "k")));
    {
        Client first(server.port());
        ASSERT_TRUE(first.send(get("/1")));
        EXPECT_EQ(first.readResponse(), httpResponse(200, "k"));
        // Two requests in one write: both are answered, in order.
        ASSERT_TRUE(first.send(get("/2") + get("/3")));
        EXPECT_EQ(first.readResponse() + first.readResponse(),
                  httpResponse(200, "k") + httpResponse(200, "k"));
        Client second(server.port());
        ASSERT_TRUE(second.send(get("/4")));
        EXPECT_EQ(second.readResponse(), httpResponse(200, "k"));
    }
    ASSERT_TRUE(server.waitForRequests(4, 2s));
    const auto requests = server.requests();
    EXPECT_EQ(requests[0].connection, 0);
    EXPECT_EQ(requests[1].connection, 0);
    EXPECT_EQ(requests[2].connection, 0);
    EXPECT_EQ(requests[2].target, "/3");
    EXPECT_EQ(requests[3].connection, 1);
    EXPECT_EQ(server.connectionCount(), 2);
}

TEST(FixtureServer, ReadsBodiesByLengthAndChunked) {
    FixtureServer server;
    server.setDefault(FixtureServer::reply(httpResponse(200)));
    Client client(server.port());
    const std::string sized   = "POST /s HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello";
    const std::string chunked = "POST /c HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                                "3\r\nabc\r\n2;ext=1\r\nde\r\n0\r\nTrailer: t\r\n\r\n";
    // Split mid-body to check that the reader waits for the rest.
    ASSERT_TRUE(client.send(sized.substr(0, sized.size() - 2)));
    std::this_thread::sleep_for(30ms);
    ASSERT_TRUE(client.send(sized.substr(sized.size() - 2) + chunked + get("/after")));
    for (int i = 0; i < 3; ++i) client.readResponse();
    ASSERT_TRUE(server.waitForRequests(3, 2s));
    const auto requests = server.requests();
    EXPECT_EQ(requests[0].body, "hello");
    EXPECT_EQ(requests[0].text, sized);
    EXPECT_EQ(requests[1].body, "abcde");
    EXPECT_EQ(requests[1].text, chunked);
    EXPECT_EQ(requests[2].target, "/after");
    EXPECT_EQ(requests[2].body, "");
}

TEST(FixtureServer, ClosesResetsAndSendsInPieces) {
    FixtureServer server;
    server.route("/close-after", FixtureServer::replyAndClose("HTTP/1.0 200 OK\r\n\r\nuntil-eof"));
    server.route("/close", FixtureServer::closeImmediately());
    server.route("/reset", FixtureServer::resetImmediately());
    server.route("/pieces", [](ReplyChannel& channel, const RecordedRequest&) {
        channel.sendInPieces(httpResponse(200, "0123456789"), 10, 25ms);
    });

    Client afterReply(server.port());
    afterReply.send(get("/close-after"));
    EXPECT_EQ(afterReply.readToEnd(), "HTTP/1.0 200 OK\r\n\r\nuntil-eof");

    Client closed(server.port());
    closed.send(get("/close"));
    EXPECT_EQ(closed.readToEnd(), "");

    Client reset(server.port());
    reset.send(get("/reset"));
    EXPECT_EQ(reset.readSome(), std::nullopt);
    EXPECT_EQ(reset.lastError(), ECONNRESET);

    Client pieces(server.port());
    const auto start = Clock::now();
    pieces.send(get("/pieces"));
    EXPECT_EQ(pieces.readResponse(), httpResponse(200, "0123456789"));
    // 48 bytes in pieces of 10: four gaps.
    EXPECT_GE(Clock::now() - start, 4 * 25ms);
}

TEST(FixtureServer, StopsPromptlyWhateverClientsDo) {
    auto server = std::make_unique<FixtureServer>();
    server->route("/silent", FixtureServer::silent());
    Client silent(server->port());
    silent.send(get("/silent"));
    Client halfRequest(server->port());
    halfRequest.send("GET /never-finished HTTP/1.1\r\nHost:");
    Client idle(server->port());
    ASSERT_TRUE(server->waitForRequests(1, 2s));
    ASSERT_TRUE(server->waitForConnections(3, 2s));

    // Nothing comes back from the silent route.
    timeval shortLimit{0, 200000};
    ::setsockopt(silent.fd(), SOL_SOCKET, SO_RCVTIMEO, &shortLimit, sizeof shortLimit);
    EXPECT_EQ(silent.readSome(), std::nullopt);

    const auto start = Clock::now();
    server.reset();
    EXPECT_LT(Clock::now() - start, 1s);
    EXPECT_EQ(silent.readToEnd(), "");
}

TEST(FixtureServer, RawModeSpeaksAnyProtocol) {
    FixtureServer server;
    std::atomic<bool> timedOut{false};
    // An origin that sends 100 Continue only after it has the headers.
    server.setRawHandler([&](RawChannel& channel) {
        auto head = channel.readUntil("\r\n\r\n", 2s);
        if (!head) return;
        timedOut = !channel.readExactly(1, 100ms).has_value();
        channel.send("HTTP/1.1 100 Continue\r\n\r\n");
        auto body = channel.readExactly(4, 2s);
        channel.send(httpResponse(200, body.value_or("none")));
        channel.waitForPeerClose(2s);
    });
    Client client(server.port());
    client.send("PUT /u HTTP/1.1\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\n");
    EXPECT_EQ(client.readUntil("\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
    client.send("data");
    EXPECT_EQ(client.readResponse(), httpResponse(200, "data"));
    EXPECT_TRUE(timedOut);
    // Raw connections are recorded only when the handler reads requests as HTTP.
    EXPECT_TRUE(server.requests().empty());
}

// --- TLS -----------------------------------------------------------------------------------

class FixtureTls : public ::testing::Test {
protected:
    TlsIdentity identity_;
    SslCtxPtr trusting_ = identity_.makeTrustingClientContext();
};

TEST_F(FixtureTls, RecordsServerNameAndPassesVerification) {
    FixtureServer server(&identity_);
    server.setDefault(FixtureServer::reply(httpResponse(200, "secure")));
    EXPECT_EQ(server.origin(), "https://127.0.0.1:" + std::to_string(server.port()));

    Client named(server.port());
    ASSERT_TRUE(named.startTls(trusting_.get(), "localhost", "localhost"));
    named.send(get("/named"));
    EXPECT_EQ(named.readResponse(), httpResponse(200, "secure"));

    Client byAddress(server.port());
    ASSERT_TRUE(byAddress.startTls(trusting_.get(), "", "127.0.0.1"));
    byAddress.send(get("/address"));
    EXPECT_EQ(byAddress.readResponse(), httpResponse(200, "secure"));

    Client wrongName(server.port());
    EXPECT_FALSE(wrongName.startTls(trusting_.get(), "other.test", "other.test"));

    ASSERT_TRUE(server.waitForRequests(2, 2s));
    const auto requests = server.requests();
    EXPECT_EQ(requests[0].serverName, "localhost");
    EXPECT_EQ(requests[0].tlsVersion, named.tlsVersion());
    EXPECT_EQ(requests[1].serverName, "");
    EXPECT_EQ(requests[1].connection, 1);
}

TEST_F(FixtureTls, CountsFailedHandshakesAndCarriesOn) {
    FixtureServer server(&identity_);
    server.setDefault(FixtureServer::reply(httpResponse(200)));
    {
        Client plain(server.port());
        plain.send(get("/plain-to-tls"));
        EXPECT_TRUE(plain.readToEnd().has_value()); // an alert, then the end
    }
    Client good(server.port());
    ASSERT_TRUE(good.startTls(trusting_.get(), "localhost", "localhost"));
    good.send(get("/good"));
    EXPECT_EQ(good.readResponse(), httpResponse(200));
    EXPECT_EQ(server.tlsFailures(), 1);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(FixtureTls, AppliesProtocolVersionLimits) {
    FixtureServer::Options newOnly;
    newOnly.tls           = &identity_;
    newOnly.minTlsVersion = TLS1_3_VERSION;
    FixtureServer modern(newOnly);
    SslCtxPtr upTo12 = identity_.makeTrustingClientContext();
    SSL_CTX_set_max_proto_version(upTo12.get(), TLS1_2_VERSION);
    Client refused(modern.port());
    EXPECT_FALSE(refused.startTls(upTo12.get(), "localhost", "localhost"));

    FixtureServer::Options oldOnly;
    oldOnly.tls           = &identity_;
    oldOnly.minTlsVersion = TLS1_VERSION;
    oldOnly.maxTlsVersion = TLS1_VERSION;
    FixtureServer old(oldOnly);
    old.setDefault(FixtureServer::reply(httpResponse(200)));
    SslCtxPtr anyVersion = identity_.makeTrustingClientContext();
    SSL_CTX_set_security_level(anyVersion.get(), 0);
    SSL_CTX_set_min_proto_version(anyVersion.get(), TLS1_VERSION);
    Client legacy(old.port());
    ASSERT_TRUE(legacy.startTls(anyVersion.get(), "localhost", "localhost"));
    EXPECT_EQ(legacy.tlsVersion(), "TLSv1");
    legacy.send(get("/old"));
    EXPECT_EQ(legacy.readResponse(), httpResponse(200));

    const auto deadline = Clock::now() + 2s;
    while (modern.tlsFailures() == 0 && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(modern.tlsFailures(), 1);
    EXPECT_EQ(old.tlsFailures(), 0);
}

TEST_F(FixtureTls, RawChannelStartsTlsInsideATunnel) {
    // A CONNECT proxy and the origin behind it in one: 200, then TLS on the same connection.
    FixtureServer server;
    server.setRawHandler([this](RawChannel& channel) {
        auto connect = channel.readRequest(2s);
        if (!connect) return;
        channel.send("HTTP/1.1 200 Connection established\r\n\r\n");
        if (!channel.startTls(identity_, 2s)) return;
        if (auto inner = channel.readRequest(2s)) channel.send(httpResponse(200, inner->target));
        channel.waitForPeerClose(2s);
    });
    Client client(server.port());
    // The ClientHello follows at once, before the 200 was read, as eager clients do.
    client.send("CONNECT localhost:443 HTTP/1.1\r\nHost: localhost:443\r\n\r\n");
    EXPECT_EQ(client.readUntil("\r\n\r\n"), "HTTP/1.1 200 Connection established\r\n\r\n");
    ASSERT_TRUE(client.startTls(trusting_.get(), "localhost", "localhost"));
    client.send(get("/inside"));
    EXPECT_EQ(client.readResponse(), httpResponse(200, "/inside"));
    ASSERT_TRUE(server.waitForRequests(2, 2s));
    const auto requests = server.requests();
    EXPECT_EQ(requests[0].method, "CONNECT");
    EXPECT_EQ(requests[0].target, "localhost:443");
    EXPECT_EQ(requests[1].serverName, "localhost");
}

// --- tinyproxy -----------------------------------------------------------------------------

#define SKIP_UNLESS_AVAILABLE(proxy)                                                               \
    if (!(proxy).available()) GTEST_SKIP() << (proxy).unavailableReason()

TEST(FixtureTinyProxy, ForwardsRequestsPredictably) {
    TinyProxy proxy;
    SKIP_UNLESS_AVAILABLE(proxy);
    FixtureServer origin;
    origin.route("/via", FixtureServer::reply(httpResponse(200, "proxied")));
    Client client(proxy.port());
    const std::string target = origin.origin() + "/via?q=1";
    client.send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(origin.port()) +
                "\r\nX-First: 1\r\nProxy-Connection: keep-alive\r\nConnection: keep-alive\r\n"
                "X-Last: 2\r\n\r\n");
    const std::string response = client.readResponse();
    EXPECT_EQ(response.substr(0, 15), "HTTP/1.1 200 OK") << response;
    EXPECT_NE(response.find("\r\n\r\nproxied"), std::string::npos) << response;
    ASSERT_TRUE(origin.waitForRequests(1, 2s)) << proxy.log();
    const RecordedRequest request = origin.requests().at(0);
    const std::string via         = "1.1 " + std::string(TinyProxy::kViaName) + " (tinyproxy/";
    EXPECT_EQ(request.target, "/via?q=1");
    ASSERT_EQ(request.headers.size(), 5u) << request.text;
    EXPECT_EQ(request.headers[0].first, "Host");
    EXPECT_EQ(request.headers[1], (std::pair<std::string, std::string>("Connection", "close")));
    EXPECT_EQ(request.header("Via").substr(0, via.size()), via);
    EXPECT_EQ(request.headers[3].first, "X-First");
    EXPECT_EQ(request.headers[4].first, "X-Last");
}

TEST(FixtureTinyProxy, TunnelsConnectUnlessThePortIsRefused) {
    TlsIdentity identity;
    FixtureServer origin(&identity);
    origin.setDefault(FixtureServer::reply(httpResponse(200, "tunnelled")));
    const std::string connect = "CONNECT 127.0.0.1:" + std::to_string(origin.port()) +
                                " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(origin.port()) +
                                "\r\n\r\n";
    {
        TinyProxy proxy;
        SKIP_UNLESS_AVAILABLE(proxy);
        Client client(proxy.port());
        client.send(connect);
        const std::string head = client.readUntil("\r\n\r\n");
        EXPECT_EQ(head.substr(8, 5), " 200 ") << head;
        SslCtxPtr trusting = identity.makeTrustingClientContext();
        ASSERT_TRUE(client.startTls(trusting.get(), "localhost", "localhost"));
        client.send(get("/through"));
        EXPECT_EQ(client.readResponse(), httpResponse(200, "tunnelled"));
        ASSERT_TRUE(origin.waitForRequests(1, 2s));
        EXPECT_EQ(origin.requests().at(0).serverName, "localhost");
    }
    {
        TinyProxy::Options only443;
        only443.connectPorts = {443};
        TinyProxy proxy(only443);
        SKIP_UNLESS_AVAILABLE(proxy);
        Client client(proxy.port());
        client.send(connect);
        const std::string head = client.readUntil("\r\n\r\n");
        EXPECT_EQ(head.substr(0, 13), "HTTP/1.1 403 ") << head;
        EXPECT_EQ(origin.connectionCount(), 1);
    }
}

TEST(FixtureTinyProxy, RequiresBasicAuthWhenConfigured) {
    TinyProxy::Options options;
    options.user     = "proxyuser";
    options.password = "proxypass";
    TinyProxy proxy(options);
    SKIP_UNLESS_AVAILABLE(proxy);
    FixtureServer origin;
    origin.setDefault(FixtureServer::reply(httpResponse(200, "in")));
    const std::string request = "GET " + origin.origin() + "/a HTTP/1.1\r\nHost: 127.0.0.1\r\n";

    Client anonymous(proxy.port());
    anonymous.send(request + "\r\n");
    const std::string refused = anonymous.readUntil("\r\n\r\n");
    EXPECT_EQ(refused.substr(0, 13), "HTTP/1.0 407 ") << refused;
    EXPECT_NE(refused.find("Proxy-Authenticate: Basic"), std::string::npos) << refused;

    Client wrong(proxy.port());
    wrong.send(request + "Proxy-Authorization: Basic cHJveHl1c2VyOndyb25n\r\n\r\n"); // :wrong
    // tinyproxy 1.11 answers wrong credentials, unlike missing ones, as an origin server would.
    const std::string wrongReply = wrong.readUntil("\r\n\r\n");
    EXPECT_EQ(wrongReply.substr(0, 13), "HTTP/1.0 401 ") << wrongReply;
    EXPECT_NE(wrongReply.find("WWW-Authenticate: Basic"), std::string::npos) << wrongReply;

    Client good(proxy.port());
    good.send(request + "Proxy-Authorization: Basic cHJveHl1c2VyOnByb3h5cGFzcw==\r\n\r\n");
    EXPECT_NE(good.readResponse().find("\r\n\r\nin"), std::string::npos);
    ASSERT_TRUE(origin.waitForRequests(1, 2s));
    EXPECT_EQ(origin.requests().size(), 1u);
    EXPECT_FALSE(origin.requests().at(0).hasHeader("Proxy-Authorization"));
}

// --- Dante ---------------------------------------------------------------------------------

std::string socks5Connect(int port) {
    std::string request("\x05\x01\x00\x01\x7f\x00\x00\x01", 8);
    request += static_cast<char>(port >> 8);
    request += static_cast<char>(port & 0xff);
    return request;
}

TEST(FixtureDante, PassesSocks5AndSocks4WithoutAuthentication) {
    Dante proxy;
    SKIP_UNLESS_AVAILABLE(proxy);
    FixtureServer origin;
    origin.setDefault(FixtureServer::reply(httpResponse(200, "socks")));

    Client five(proxy.port());
    five.send(std::string("\x05\x01\x00", 3));
    EXPECT_EQ(five.readExactly(2), std::string("\x05\x00", 2));
    five.send(socks5Connect(origin.port()));
    const std::string reply = five.readExactly(10);
    ASSERT_EQ(reply.size(), 10u) << proxy.log();
    EXPECT_EQ(reply.substr(0, 2), std::string("\x05\x00", 2));
    five.send(get("/five"));
    EXPECT_EQ(five.readResponse(), httpResponse(200, "socks"));

    Client four(proxy.port());
    std::string request("\x04\x01", 2);
    request += static_cast<char>(origin.port() >> 8);
    request += static_cast<char>(origin.port() & 0xff);
    request += std::string("\x7f\x00\x00\x01user\x00", 9);
    four.send(request);
    EXPECT_EQ(four.readExactly(8).substr(0, 2), std::string("\x00\x5a", 2));
    four.send(get("/four"));
    EXPECT_EQ(four.readResponse(), httpResponse(200, "socks"));

    ASSERT_TRUE(origin.waitForRequests(2, 2s));
    EXPECT_EQ(origin.requests()[0].target, "/five");
    EXPECT_EQ(origin.requests()[1].target, "/four");
}

TEST(FixtureDante, ChecksUserAndPassword) {
    Dante proxy({Dante::Auth::UserPassword});
    SKIP_UNLESS_AVAILABLE(proxy);
    FixtureServer origin;
    origin.setDefault(FixtureServer::reply(httpResponse(200, "authed")));
    auto login = [&](Client& client, const std::string& user, const std::string& password) {
        client.send(std::string("\x05\x01\x02", 3));
        if (client.readExactly(2) != std::string("\x05\x02", 2)) return std::string("no method");
        client.send(std::string(1, '\x01') + static_cast<char>(user.size()) + user +
                    static_cast<char>(password.size()) + password);
        return client.readExactly(2);
    };

    Client good(proxy.port());
    EXPECT_EQ(login(good, Dante::user(), Dante::password()), std::string("\x01\x00", 2))
        << proxy.log();
    good.send(socks5Connect(origin.port()));
    EXPECT_EQ(good.readExactly(10).substr(0, 2), std::string("\x05\x00", 2));
    good.send(get("/authed"));
    EXPECT_EQ(good.readResponse(), httpResponse(200, "authed"));

    Client badPassword(proxy.port());
    const std::string refused = login(badPassword, Dante::user(), Dante::password() + "x");
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_NE(refused[1], '\x00');

    Client badUser(proxy.port());
    const std::string unknown = login(badUser, "nobody-here", Dante::password());
    ASSERT_EQ(unknown.size(), 2u);
    EXPECT_NE(unknown[1], '\x00');

    Client noAuth(proxy.port());
    noAuth.send(std::string("\x05\x01\x00", 3));
    EXPECT_EQ(noAuth.readExactly(2), std::string("\x05\xff", 2));

    EXPECT_EQ(origin.requests().size(), 1u);
}

} // namespace
} // namespace torvex::test
