// The recording proxy's parts on their own: message heads, origins, bodies read piece by piece,
// the certificate authority and the environment's proxy settings.
#include "recorder/CertificateAuthority.h"
#include "recorder/Channel.h"
#include "recorder/HttpHead.h"
#include "recorder/MessageBody.h"
#include "recorder/NavigationFilter.h"
#include "recorder/Origin.h"
#include "recorder/RecordingProxy.h"
#include "recorder/Socket.h"
#include "recorder/StopSignal.h"

#include <gtest/gtest.h>

#include <openssl/x509v3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

namespace torvex {
namespace {

using namespace std::chrono_literals;

TEST(HttpHeadTest, RequestHeadsAreParsedOrRefused) {
    RequestHead head;
    ASSERT_TRUE(parseRequestHead("GET http://h/p HTTP/1.1\nHost: h\nX-Long: a\n  b\n\n", head));
    EXPECT_EQ(head.method, "GET");
    EXPECT_EQ(head.target, "http://h/p");
    EXPECT_EQ(*head.headers.find("x-long"), "a b"); // a folded line joins with one space

    for (const char* bad :
         {"GET /p HTTP/2.0\r\n\r\n", "GET  HTTP/1.1\r\n\r\n",
          "GET /p HTTP/1.1\r\nBad Name: x\r\n\r\n", "GET /p HTTP/1.1\r\nNo colon\r\n\r\n",
          "GET /p HTTP/1.1\r\n x\r\n\r\n"}) {
        RequestHead refused;
        EXPECT_FALSE(parseRequestHead(bad, refused)) << bad;
    }
}

TEST(HttpHeadTest, BodyFramingFollowsLengthAndCoding) {
    auto framingOf = [](const std::string& fields) {
        RequestHead head;
        EXPECT_TRUE(parseRequestHead("POST /p HTTP/1.1\r\n" + fields + "\r\n", head));
        return requestFraming(head.headers);
    };
    EXPECT_EQ(framingOf("")->kind, BodyFraming::Kind::None);
    EXPECT_EQ(framingOf("Content-Length: 0\r\n")->kind, BodyFraming::Kind::None);
    EXPECT_EQ(framingOf("Content-Length: 12\r\n")->size, 12u);
    EXPECT_EQ(framingOf("Content-Length: 5, 5\r\nContent-Length: 5\r\n")->size, 5u);
    EXPECT_EQ(framingOf("Transfer-Encoding: chunked\r\nContent-Length: 3\r\n")->kind,
              BodyFraming::Kind::Chunked);
    EXPECT_FALSE(framingOf("Content-Length: 5\r\nContent-Length: 6\r\n"));
    EXPECT_FALSE(framingOf("Content-Length: -1\r\n"));
    EXPECT_FALSE(framingOf("Content-Length: 99999999999999999999999\r\n"));
    EXPECT_FALSE(framingOf("Transfer-Encoding: gzip, chunked\r\n"));

    auto responseOf = [](const std::string& method, const std::string& text) {
        ResponseHead head;
        EXPECT_TRUE(parseResponseHead(text, head)) << text;
        return responseFraming(method, head).kind;
    };
    using Kind = BodyFraming::Kind;
    EXPECT_EQ(responseOf("HEAD", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n"), Kind::None);
    EXPECT_EQ(responseOf("GET", "HTTP/1.1 204 No Content\r\n\r\n"), Kind::None);
    EXPECT_EQ(responseOf("GET", "HTTP/1.1 304 Not Modified\r\n\r\n"), Kind::None);
    EXPECT_EQ(responseOf("GET", "HTTP/1.1 100 Continue\r\n\r\n"), Kind::None);
    EXPECT_EQ(responseOf("GET", "HTTP/1.0 200\r\n\r\n"), Kind::UntilClose);
    EXPECT_EQ(responseOf("GET", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n"),
              Kind::UntilClose);
    EXPECT_EQ(responseOf("GET", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n"),
              Kind::Chunked);
    ResponseHead notHttp;
    EXPECT_FALSE(parseResponseHead("ICY 200 OK\r\n\r\n", notHttp));
    EXPECT_FALSE(parseResponseHead("HTTP/1.1 2000 OK\r\n\r\n", notHttp));
}

TEST(OriginTest, AuthoritiesAndUrlsLeaveDefaultPortsOut) {
    std::string host;
    int port = 0;
    ASSERT_TRUE(parseAuthority("[::1]:8443", 443, host, port));
    EXPECT_EQ(host, "::1");
    EXPECT_EQ(port, 8443);
    ASSERT_TRUE(parseAuthority("example.com", 443, host, port));
    EXPECT_EQ(port, 443);
    for (const char* bad : {"", ":80", "h:0", "h:65536", "h:8o", "[::1", "user@h:80", "h/x:1"})
        EXPECT_FALSE(parseAuthority(bad, 80, host, port)) << bad;

    Origin origin;
    std::string path;
    ASSERT_TRUE(parseAbsoluteUrl("HTTP://Host:80?q=1#top", origin, path));
    EXPECT_EQ(origin.url() + path, "http://Host/?q=1");
    ASSERT_TRUE(parseAbsoluteUrl("https://h:443/a", origin, path));
    EXPECT_EQ(origin.url() + path, "https://h/a");
    ASSERT_TRUE(parseAbsoluteUrl("https://[::1]:8443/a", origin, path));
    EXPECT_EQ(origin.url() + path, "https://[::1]:8443/a");
    EXPECT_EQ(origin.authority(), "[::1]:8443");
    EXPECT_FALSE(parseAbsoluteUrl("/relative", origin, path));
    EXPECT_FALSE(parseAbsoluteUrl("ftp://h/x", origin, path));
}

TEST(NavigationFilterTest, AcceptCountsOnlyWithoutSecFetchHeaders) {
    auto isNavigation = [](bool markedOnly, const std::string& fields) {
        RequestHead head;
        EXPECT_TRUE(parseRequestHead("GET / HTTP/1.1\r\n" + fields + "\r\n", head));
        const bool navigation = NavigationFilter(markedOnly).takeNavigation(head.headers);
        EXPECT_FALSE(head.headers.has(RecordingProxy::kNavigationMark));
        return navigation;
    };
    EXPECT_TRUE(isNavigation(false, "Accept: Text/HTML;q=0.9\r\n"));
    EXPECT_TRUE(isNavigation(false, "sec-fetch-mode: Navigate\r\nAccept: */*\r\n"));
    EXPECT_FALSE(isNavigation(false, "Accept: */*, text/html\r\n"));
    EXPECT_FALSE(isNavigation(false, "Sec-Fetch-Dest: document\r\nAccept: text/html\r\n"));
    EXPECT_TRUE(isNavigation(false, "X-Torvex-Navigation: frame\r\nAccept: image/png\r\n"));
    EXPECT_FALSE(isNavigation(true, "Sec-Fetch-Mode: navigate\r\nAccept: text/html\r\n"));
    EXPECT_TRUE(isNavigation(true, "X-Torvex-Navigation: MAIN\r\n"));
    EXPECT_FALSE(isNavigation(true, "X-Torvex-Navigation: sub\r\n"));
}

// A channel over one end of a socket pair; the other end is written a byte at a time, so
// every read sees only part of the message.
class TrickledChannel {
public:
    explicit TrickledChannel(std::string input) {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        channel_ = std::make_unique<Channel>(std::make_unique<Socket>(fds[0], stop_));
        writer_  = std::thread([fd = fds[1], input = std::move(input)] {
            for (const char c : input) {
                if (::send(fd, &c, 1, MSG_NOSIGNAL) != 1) break;
                std::this_thread::sleep_for(50us);
            }
            ::shutdown(fd, SHUT_WR);
            char drain[256];
            while (::recv(fd, drain, sizeof drain, 0) > 0) {
            }
            ::close(fd);
        });
    }
    ~TrickledChannel() {
        channel_.reset(); // the writer's drain ends when this end closes
        writer_.join();
    }
    Channel& operator*() { return *channel_; }

private:
    StopSignal stop_;
    std::unique_ptr<Channel> channel_;
    std::thread writer_;
};

TEST(MessageBodyTest, ChunkedBodiesAreReadByteByByte) {
    const std::string chunked = "5;name=v\r\nhello\r\n6\r\n world\r\n0\r\nTrailer: x\r\n\r\nNEXT";
    TrickledChannel input(chunked);
    std::string body, error;
    EXPECT_EQ(readBody({BodyFraming::Kind::Chunked, 0}, *input, 1 << 20, body, 5s, error),
              IoStatus::Ok)
        << error;
    EXPECT_EQ(body, "hello world");
    std::string rest;
    EXPECT_EQ((*input).read(4, rest, 5s), IoStatus::Ok); // nothing read past the body
    EXPECT_EQ(rest, "NEXT");

    TrickledChannel capped(chunked);
    body.clear();
    EXPECT_EQ(readBody({BodyFraming::Kind::Chunked, 0}, *capped, 8, body, 5s, error),
              IoStatus::TooLarge);
}

TEST(MessageBodyTest, ForwardingKeepsTheFramingExactly) {
    const std::string chunked = "3;x\r\nabc\r\n0\r\nT: 1\r\n\r\n";
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    StopSignal stop;
    Channel to(std::make_unique<Socket>(fds[0], stop));
    {
        TrickledChannel from(chunked);
        std::string error;
        ASSERT_EQ(forwardBody({BodyFraming::Kind::Chunked, 0}, *from, to, 5s, error), IoStatus::Ok)
            << error;
    }
    std::string copied(chunked.size(), '\0');
    ASSERT_EQ(::recv(fds[1], copied.data(), copied.size(), MSG_WAITALL),
              static_cast<ssize_t>(chunked.size()));
    EXPECT_EQ(copied, chunked);
    ::close(fds[1]);
}

TEST(MessageBodyTest, BrokenChunksAndEarlyEndsFail) {
    for (const char* broken :
         {"zz\r\nabc\r\n0\r\n\r\n", "3\r\nabcd\r\n0\r\n\r\n", "5\r\nab", "1234567890123456\r\n"}) {
        TrickledChannel input(broken);
        std::string body, error;
        EXPECT_EQ(readBody({BodyFraming::Kind::Chunked, 0}, *input, 1 << 20, body, 5s, error),
                  IoStatus::Failed)
            << broken;
        EXPECT_FALSE(error.empty());
    }
    TrickledChannel shortBody("abc");
    std::string body, error;
    EXPECT_EQ(readBody({BodyFraming::Kind::Length, 5}, *shortBody, 100, body, 5s, error),
              IoStatus::Failed);
}

TEST(ChannelTest, HeadsArriveInPiecesAndStayWithinTheLimit) {
    TrickledChannel input("\r\nGET / HTTP/1.1\nHost: a\n\nPOST");
    std::string head;
    ASSERT_EQ((*input).readHead(head, 1024, 5s), IoStatus::Ok);
    EXPECT_EQ(head, "GET / HTTP/1.1\nHost: a\n\n"); // the empty line before it skipped
    EXPECT_EQ((*input).readHead(head, 1024, 5s), IoStatus::Failed); // ends mid-head

    TrickledChannel large("GET / HTTP/1.1\r\nX: " + std::string(100, 'a') + "\r\n\r\n");
    EXPECT_EQ((*large).readHead(head, 64, 5s), IoStatus::TooLarge);
}

class CertificateAuthorityTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ =
            std::filesystem::temp_directory_path() / ("torvex-ca-" + std::to_string(::getpid()));
        std::string error;
        authority_ = CertificateAuthority::open(folder_.string(), error);
        ASSERT_TRUE(authority_) << error;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Seconds from now to the time, and the length of the validity in days.
    static long daysBetween(const ASN1_TIME* from, const ASN1_TIME* to) {
        int days = 0, seconds = 0;
        ASN1_TIME_diff(&days, &seconds, from, to);
        return days;
    }

    std::filesystem::path folder_;
    std::unique_ptr<CertificateAuthority> authority_;
};

TEST_F(CertificateAuthorityTest, TheAuthorityIsACertificateAuthorityForTenYears) {
    X509* ca = authority_->certificate();
    EXPECT_EQ(X509_check_ca(ca), 1);
    EXPECT_NE(X509_get_key_usage(ca) & KU_KEY_CERT_SIGN, 0u);
    char name[128] = {};
    X509_NAME_get_text_by_NID(X509_get_subject_name(ca), NID_commonName, name, sizeof name);
    EXPECT_STREQ(name, "Torvex Recording Authority");
    const long days = daysBetween(X509_get0_notBefore(ca), X509_get0_notAfter(ca));
    EXPECT_GE(days, 3650);
    EXPECT_LE(days, 3660);
}

TEST_F(CertificateAuthorityTest, HostCertificatesNameTheirHostAndSuitBrowsers) {
    X509* named = authority_->certificateFor("Example.COM");
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(authority_->certificateFor("example.com"), named); // made once per host
    EXPECT_EQ(X509_check_host(named, "example.com", 0, 0, nullptr), 1);
    EXPECT_NE(X509_check_host(named, "other.com", 0, 0, nullptr), 1);
    EXPECT_NE(X509_get_extended_key_usage(named) & XKU_SSL_SERVER, 0u);
    EXPECT_EQ(X509_check_ca(named), 0);
    EXPECT_EQ(X509_verify(named, X509_get0_pubkey(authority_->certificate())), 1);
    EXPECT_EQ(X509_check_private_key(named, authority_->hostKey()), 1);
    // Valid from a day ago, and for less than the 398 days Chromium allows.
    EXPECT_LT(X509_cmp_current_time(X509_get0_notBefore(named)), 0);
    EXPECT_LT(daysBetween(X509_get0_notBefore(named), X509_get0_notAfter(named)), 398);

    X509* address = authority_->certificateFor("127.0.0.1");
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(X509_check_ip_asc(address, "127.0.0.1", 0), 1);
    X509* v6 = authority_->certificateFor("::1");
    ASSERT_NE(v6, nullptr);
    EXPECT_EQ(X509_check_ip_asc(v6, "::1", 0), 1);
    EXPECT_NE(ASN1_INTEGER_cmp(X509_get0_serialNumber(named), X509_get0_serialNumber(address)), 0);

    // A long name has no room in the common name but still gets its alternative name.
    const std::string longName = std::string(70, 'a') + ".example";
    X509* longOne              = authority_->certificateFor(longName);
    ASSERT_NE(longOne, nullptr);
    EXPECT_EQ(X509_check_host(longOne, longName.c_str(), 0, 0, nullptr), 1);
    // Names that could smuggle other names into the certificate are refused.
    for (const char* bad : {"a.com,DNS:evil.com", "a b", "", "a/b"})
        EXPECT_EQ(authority_->certificateFor(bad), nullptr) << bad;
}

// Sets environment variables for one test and puts the old values back.
class EnvironmentGuard {
public:
    void set(const char* name, const char* value) {
        if (!saved_.contains(name)) {
            const char* old = std::getenv(name);
            saved_[name]    = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvironmentGuard() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(UpstreamEnvironmentTest, ProxiesComeFromTheEnvironmentUnlessNoProxyCovers) {
    EnvironmentGuard environment;
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
        environment.set(name, nullptr);
    EXPECT_EQ(upstreamFromEnvironment("http", "example.com"), "");

    environment.set("http_proxy", "http://user:secret@proxy.local:3128/");
    environment.set("HTTPS_PROXY", "proxy2:8080");
    EXPECT_EQ(upstreamFromEnvironment("http", "example.com"), "proxy.local:3128");
    EXPECT_EQ(upstreamFromEnvironment("https", "example.com"), "proxy2:8080");
    EXPECT_EQ(upstreamFromEnvironment("http", "127.0.0.1"), ""); // loopback goes direct
    EXPECT_EQ(upstreamFromEnvironment("http", "localhost"), "");

    environment.set("NO_PROXY", ".example.com, intranet,*.corp");
    EXPECT_EQ(upstreamFromEnvironment("http", "www.Example.com"), "");
    EXPECT_EQ(upstreamFromEnvironment("http", "example.com"), "");
    EXPECT_EQ(upstreamFromEnvironment("http", "intranet"), "");
    EXPECT_EQ(upstreamFromEnvironment("https", "a.corp"), "");
    EXPECT_EQ(upstreamFromEnvironment("http", "notexample.com"), "proxy.local:3128");
    environment.set("no_proxy", "*");
    EXPECT_EQ(upstreamFromEnvironment("https", "anything.net"), "");

    environment.set("no_proxy", "");
    environment.set("NO_PROXY", nullptr);
    environment.set("http_proxy", "socks5://proxy.local:1080");
    EXPECT_EQ(upstreamFromEnvironment("http", "example.com"), ""); // not an HTTP proxy
    environment.set("http_proxy", "http://[fd00::1]:3128");
    EXPECT_EQ(upstreamFromEnvironment("http", "example.com"), "[fd00::1]:3128");
}

TEST(UpstreamEnvironmentTest, TheAuthorityLivesInTheUsersConfigurationFolder) {
    EnvironmentGuard environment;
    environment.set("XDG_CONFIG_HOME", "/x/config");
    EXPECT_EQ(defaultAuthorityFolder(), "/x/config/Mekora/Torvex");
    environment.set("XDG_CONFIG_HOME", nullptr);
    environment.set("HOME", "/home/tester");
    EXPECT_EQ(defaultAuthorityFolder(), "/home/tester/.config/Mekora/Torvex");
}

} // namespace
} // namespace torvex
