// The request texts the engine writes, byte by byte, as the server reads them.
#include "http/ExchangeHelpers.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace torvex::test {
namespace {

class RequestText : public TransportTest {
protected:
    void SetUp() override { server.setDefault(FixtureServer::reply(httpResponse(200, "ok"))); }
    int port() const { return server.port(); }
    std::string portText() const { return std::to_string(server.port()); }
    std::string lastSent() const {
        auto requests = server.requests();
        return requests.empty() ? "<nothing sent>" : requests.back().text;
    }
    FixtureServer server;
};

// --- Request line and body ---

TEST_F(RequestText, GetCarriesParametersAsQuery) {
    load(generalFor(port(), "[get]\n$uri=/path\na=1\nb=2\n[bare]\n$uri=/bare\n"));
    ASSERT_GE(perform("get"), 0) << log.text();
    const std::string first =
        "GET /path?a=1&b=2 HTTP/1.1\r\n" + hostLine(port()) + "Connection: close\r\n\r\n";
    EXPECT_EQ(lastSent(), first);
    EXPECT_EQ(requestText(), first);

    ASSERT_GE(perform("bare"), 0) << log.text();
    EXPECT_EQ(lastSent(), "GET /bare HTTP/1.1\r\n" + hostLine(port()) +
                              "Referer: http://127.0.0.1:" + portText() +
                              "/path\r\nConnection: close\r\n\r\n");
}

TEST_F(RequestText, RefererKeepsTheUriQueryButNotTheParameters) {
    load(generalFor(port(), "[page]\n$uri=/a/b/page.asp?x=1\nq=2\n[next]\n$uri=/n\n"));
    ASSERT_GE(perform("page"), 0) << log.text();
    // The parameters are appended with their own '?', whatever the uri holds.
    EXPECT_EQ(lastSent(), "GET /a/b/page.asp?x=1?q=2 HTTP/1.1\r\n" + hostLine(port()) +
                              "Connection: close\r\n\r\n");
    EXPECT_EQ(user().currentUrl.view(), "http://127.0.0.1:" + portText() + "/a/b/page.asp?x=1");
    ASSERT_GE(perform("next"), 0) << log.text();
    EXPECT_EQ(sentHeader(lastSent(), "Referer"),
              "http://127.0.0.1:" + portText() + "/a/b/page.asp?x=1");
}

TEST_F(RequestText, PostSendsFormBody) {
    load(generalFor(port(), "[post]\n$uri=/path\n$method=post\na=1\nb=2\n[empty]\n$uri=/empty\n"
                            "$method=POST\n"));
    ASSERT_GE(perform("post"), 0) << log.text();
    EXPECT_EQ(lastSent(), "POST /path HTTP/1.1\r\n"
                          "Content-Type: application/x-www-form-urlencoded\r\n"
                          "Content-Length: 7\r\n" +
                              hostLine(port()) + "Connection: close\r\n\r\na=1&b=2");

    ASSERT_GE(perform("empty"), 0) << log.text();
    EXPECT_EQ(lastSent(), "POST /empty HTTP/1.1\r\n"
                          "Content-Type: application/x-www-form-urlencoded\r\n"
                          "Content-Length: 0\r\n" +
                              hostLine(port()) + "Referer: http://127.0.0.1:" + portText() +
                              "/path\r\nConnection: close\r\n\r\n");
}

TEST_F(RequestText, FileParameterSendsMultipartBody) {
    const std::string path =
        testing::TempDir() + "torvex-upload-" + std::to_string(::getpid()) + ".txt";
    {
        std::ofstream file(path, std::ios::binary);
        file << "line 1\nline 2\n";
    }
    load(generalFor(port(), "[up]\n$uri=/up\nnote=hi\nf=$File(" + path + ",text/plain)\ng=$File(" +
                                path + ")\n"));
    const int outcome = perform("up");
    std::remove(path.c_str());
    ASSERT_GE(outcome, 0) << log.text();

    const std::string b = copy("up").boundary;
    ASSERT_EQ(b.size(), 45u) << b;
    EXPECT_EQ(b.substr(0, 29), std::string(29, '-'));
    EXPECT_EQ(b.find_first_not_of("0123456789abcdef", 29), std::string::npos) << b;

    const std::string body =
        "--" + b + "\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhi\r\n" + "--" + b +
        "\r\nContent-Disposition: form-data; name=\"f\"; filename=\"" + path +
        "\"\r\nContent-Type: text/plain\r\n\r\nline 1\nline 2\n\r\n" + "--" + b +
        "\r\nContent-Disposition: form-data; name=\"g\"; filename=\"" + path +
        "\"\r\nContent-Type: application/octet-stream\r\n\r\nline 1\nline 2\n\r\n" + "--" + b +
        "--\r\n";
    EXPECT_EQ(lastSent(), "POST /up HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=" + b +
                              "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
                              hostLine(port()) + "Connection: close\r\n\r\n" + body);
}

TEST_F(RequestText, ContentRequestSendsItsOwnHeaderLines) {
    load(generalFor(port(), "[xml]\n$uri=/svc\n$header=Content-Type: text/xml\n"
                            "$header=SOAPAction: \"urn:order\"\n$content=<<END\n<order>\n"
                            "<id>7</id>\n</order>\nEND\n"
                            "[form]\n$uri=/form\n$method=post\n$header=X-Ignored: 1\na=1\n"));
    // No $method: the content alone makes it a POST.
    ASSERT_GE(perform("xml"), 0) << log.text();
    const std::string body = "<order>\n<id>7</id>\n</order>\n";
    EXPECT_EQ(lastSent(), "POST /svc HTTP/1.1\r\nContent-Type: text/xml\r\n"
                          "SOAPAction: \"urn:order\"\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n" + hostLine(port()) +
                              "Connection: close\r\n\r\n" + body);

    // $header lines belong to content requests only.
    ASSERT_GE(perform("form"), 0) << log.text();
    EXPECT_EQ(lastSent(), "POST /form HTTP/1.1\r\n"
                          "Content-Type: application/x-www-form-urlencoded\r\n"
                          "Content-Length: 3\r\n" +
                              hostLine(port()) + "Referer: http://127.0.0.1:" + portText() +
                              "/svc\r\nConnection: close\r\n\r\na=1");
}

// --- Absolute form through an HTTP proxy (the fixture plays the proxy) ---

struct ProxyRow {
    const char* name;
    const char* proxyPrefix; // in front of the proxy's host
    const char* general;     // more [general] lines
    const char* definition;  // more lines of the request section
    const char* text;        // the whole request as the proxy reads it
    const char* currentUrl;
};

class ProxyForm : public RequestText, public testing::WithParamInterface<ProxyRow> {};

TEST_P(ProxyForm, RequestLineNamesTheTarget) {
    const ProxyRow& row = GetParam();
    load(std::string("[general]\nserver=127.0.0.1\n") + row.general + "proxy=" + row.proxyPrefix +
         "127.0.0.1:" + portText() + "\n[r]\n$uri=/path\n" + row.definition + "a=1\n");
    ASSERT_GE(perform("r"), 0) << log.text();
    EXPECT_EQ(lastSent(), row.text);
    EXPECT_EQ(user().currentUrl.view(), row.currentUrl);
    EXPECT_EQ(countOf(log.text(), "Connecting to remote host: 127.0.0.1:" + portText() + "..."), 1)
        << log.text();
}

INSTANTIATE_TEST_SUITE_P(
    RequestText, ProxyForm,
    testing::Values(
        ProxyRow{"Port8081Kept", "", "port=8081\n", "",
                 "GET http://127.0.0.1:8081/path?a=1 HTTP/1.1\r\nHost: 127.0.0.1:8081\r\n"
                 "Proxy-Connection: close\r\n\r\n",
                 "http://127.0.0.1:8081/path"},
        ProxyRow{"SchemePrefixedProxy", "http://", "port=8081\n", "",
                 "GET http://127.0.0.1:8081/path?a=1 HTTP/1.1\r\nHost: 127.0.0.1:8081\r\n"
                 "Proxy-Connection: close\r\n\r\n",
                 "http://127.0.0.1:8081/path"},
        ProxyRow{"Port80Omitted", "", "port=80\n", "",
                 "GET http://127.0.0.1/path?a=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                 "Proxy-Connection: close\r\n\r\n",
                 "http://127.0.0.1/path"},
        ProxyRow{"PlainPort443Kept", "", "port=443\n", "",
                 "GET http://127.0.0.1:443/path?a=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                 "Proxy-Connection: close\r\n\r\n",
                 "http://127.0.0.1:443/path"},
        ProxyRow{"Post", "", "port=8081\n", "$method=post\n",
                 "POST http://127.0.0.1:8081/path HTTP/1.1\r\n"
                 "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n"
                 "Host: 127.0.0.1:8081\r\nProxy-Connection: close\r\n\r\na=1",
                 "http://127.0.0.1:8081/path"},
        ProxyRow{"OwnServerPort0Omitted", "", "port=8081\n", "$server=127.0.0.1\n$port=0\n",
                 "GET http://127.0.0.1/path?a=1 HTTP/1.1\r\nHost: 127.0.0.1:0\r\n"
                 "Proxy-Connection: close\r\n\r\n",
                 "http://127.0.0.1:0/path"},
        ProxyRow{"OwnServerOwnPort", "", "port=8081\n", "$server=127.0.0.1\n$port=8082\n",
                 "GET http://127.0.0.1:8082/path?a=1 HTTP/1.1\r\nHost: 127.0.0.1:8082\r\n"
                 "Proxy-Connection: close\r\n\r\n",
                 "http://127.0.0.1:8082/path"},
        // Without its own server the request line takes the port option, the Host its own port.
        ProxyRow{"OptionPortWithoutOwnServer", "", "port=8081\n", "$port=8082\n",
                 "GET http://127.0.0.1:8081/path?a=1 HTTP/1.1\r\nHost: 127.0.0.1:8082\r\n"
                 "Proxy-Connection: close\r\n\r\n",
                 "http://127.0.0.1:8082/path"},
        ProxyRow{"DotlessHostWithoutBypass", "", "port=8081\nbypassproxy=0\n",
                 "$server=localhost\n",
                 "GET http://localhost:8081/path?a=1 HTTP/1.1\r\nHost: localhost:8081\r\n"
                 "Proxy-Connection: close\r\n\r\n",
                 "http://localhost:8081/path"}),
    [](const testing::TestParamInfo<ProxyRow>& info) { return info.param.name; });

// --- Credentials ---

TEST_F(RequestText, AuthorizationOptionIsSentInBase64) {
    load(generalFor(port(), "authorization=Aladdin:open sesame\n[r]\n$uri=/r\n"));
    ASSERT_GE(perform("r"), 0) << log.text();
    EXPECT_EQ(lastSent(), "GET /r HTTP/1.1\r\n" + hostLine(port()) +
                              "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n"
                              "Connection: close\r\n\r\n");
}

TEST_F(RequestText, ProxyCredentialsGoOnlyToTheProxy) {
    load("[general]\nserver=127.0.0.1\nport=8081\nproxy=http://ab:c@127.0.0.1:" + portText() +
         "\n[r]\n$uri=/r\n[local]\n$server=localhost\n$port=" + portText() + "\n$uri=/local\n");
    ASSERT_GE(perform("r"), 0) << log.text();
    EXPECT_EQ(lastSent(), "GET http://127.0.0.1:8081/r HTTP/1.1\r\nHost: 127.0.0.1:8081\r\n"
                          "Proxy-Authorization: Basic YWI6Yw==\r\n"
                          "Proxy-Connection: close\r\n\r\n");

    // A dotless host bypasses the proxy: plain request, no proxy headers.
    ASSERT_GE(perform("local"), 0) << log.text();
    EXPECT_EQ(lastSent(), "GET /local HTTP/1.1\r\nHost: localhost:" + portText() +
                              "\r\nReferer: http://127.0.0.1:8081/r\r\nConnection: close\r\n\r\n");
}

// --- Common headers ---

TEST_F(RequestText, CommonHeadersKeepTheirOrder) {
    server.route("/first", FixtureServer::reply(httpResponse(200, "ok",
                                                             "Set-Cookie: sid=abc; "
                                                             "path=/\r\n")));
    load("[general]\nserver=127.0.0.1\nport=8081\nproxy=http://alice:secret@127.0.0.1:" +
         portText() +
         "\nauthorization=user:pass\nproxynocache=1\nproxyemulation=1\nkeepalive=1\n"
         "[header]\nUser-Agent: TestAgent\nAccept: */*\n"
         "[first]\n$uri=/first\n[second]\n$uri=/second\nq=1\n");
    ASSERT_GE(perform("first"), 0) << log.text();
    ASSERT_GE(perform("second"), 0) << log.text();
    EXPECT_EQ(lastSent(), "GET http://127.0.0.1:8081/second?q=1 HTTP/1.1\r\n"
                          "Host: 127.0.0.1:8081\r\n"
                          "Referer: http://127.0.0.1:8081/first\r\n"
                          "Cookie: sid=abc\r\n"
                          "User-Agent: TestAgent\r\n"
                          "Accept: */*\r\n"
                          "Pragma: no-cache\r\n"
                          "X-Forwarded-For: 192.168.1.1\r\n"
                          "Authorization: Basic dXNlcjpwYXNz\r\n"
                          "Proxy-Authorization: Basic YWxpY2U6c2VjcmV0\r\n"
                          "Proxy-Connection: Keep-Alive\r\n\r\n");
}

TEST_F(RequestText, ForwardedForFollowsTheMask) {
    struct Row {
        const char* mask;
        int userIndex;
        int iterations;
        const char* address;
    };
    const Row rows[] = {
        {"192.168.$C2.$C1", 300, 0, "192.168.2.47"},
        {"192.168.$C2.$C1", 253, 0, "192.168.1.254"},
        {"192.168.$C2.$C1", 254, 0, "192.168.2.1"},
        {"10.$R2.$R1.$C1", 5, 600, "10.3.93.6"},
        {"10.0.0.1", 7, 0, "10.0.0.1"},
        {"a$C1b$zzc", 0, 0, "a1bc"}, // an unknown macro writes nothing
        {"$C1$C1-$C2", 1, 0, "22-1"},
    };
    load(generalFor(port(), "proxyemulation=1\n[r]\n$uri=/r\n"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mask);
        option("proxymask", row.mask);
        user().script.userIndex    = row.userIndex;
        user().completedIterations = row.iterations;
        ASSERT_GE(perform("r"), 0) << log.text();
        EXPECT_EQ(sentHeader(lastSent(), "X-Forwarded-For"), row.address) << lastSent();
    }
}

// --- Connection headers ---

struct ConnectionRow {
    const char* name;
    int httpver;
    int keepalive;
    bool viaProxy;
    const char* connectionLine; // "" for none
    bool kept;
};

class ConnectionHeader : public RequestText, public testing::WithParamInterface<ConnectionRow> {};

TEST_P(ConnectionHeader, FollowsVersionAndKeepAlive) {
    const ConnectionRow& row = GetParam();
    std::string more         = "httpver=" + std::to_string(row.httpver) +
                       "\nkeepalive=" + std::to_string(row.keepalive) + "\n";
    if (row.viaProxy) more += "proxy=127.0.0.1:" + portText() + "\n";
    load(generalFor(port(), more + "[c]\n$uri=/c\n"));
    ASSERT_GE(perform("c"), 0) << log.text();
    const std::string target = row.viaProxy ? "http://127.0.0.1:" + portText() + "/c" : "/c";
    EXPECT_EQ(lastSent(), "GET " + target + " HTTP/1." + std::to_string(row.httpver) + "\r\n" +
                              hostLine(port()) + row.connectionLine + "\r\n");
    if (row.httpver == 0) {
        EXPECT_EQ(copy("c").keepalive, 0);
    }

    ASSERT_GE(perform("c"), 0) << log.text();
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].connection == requests[1].connection, row.kept);
    EXPECT_EQ(countOf(log.text(), "Connecting to remote host"), row.kept ? 1 : 2) << log.text();
}

INSTANTIATE_TEST_SUITE_P(
    RequestText, ConnectionHeader,
    testing::Values(ConnectionRow{"KeepAlive", 1, 1, false, "Connection: Keep-Alive\r\n", true},
                    ConnectionRow{"Close", 1, 0, false, "Connection: close\r\n", false},
                    ConnectionRow{"ProxyKeepAlive", 1, 1, true, "Proxy-Connection: Keep-Alive\r\n",
                                  true},
                    ConnectionRow{"ProxyClose", 1, 0, true, "Proxy-Connection: close\r\n", false},
                    ConnectionRow{"Http10", 0, 1, false, "", false},
                    ConnectionRow{"Http10ViaProxy", 0, 1, true, "", false}),
    [](const testing::TestParamInfo<ConnectionRow>& info) { return info.param.name; });

// --- Target bookkeeping ---

TEST_F(RequestText, EveryRequestLeavesItsTargetInTheOptions) {
    load("[general]\nserver=nosuch.invalid\nport=" + portText() +
         "\n[own]\n$server=127.0.0.1\n$uri=/own\n[plain]\n$uri=/plain\n");
    EXPECT_EQ(perform("plain"), -1);
    ASSERT_GE(perform("own"), 0) << log.text();
    EXPECT_EQ(testSet.requestServer(), "127.0.0.1");
    EXPECT_EQ(testSet.requestPort(), port());
    // So a request without its own server now goes where the last one went.
    ASSERT_GE(perform("plain"), 0) << log.text();
    EXPECT_EQ(lastSent(), "GET /plain HTTP/1.1\r\n" + hostLine(port()) +
                              "Referer: http://127.0.0.1:" + portText() +
                              "/own\r\nConnection: close\r\n\r\n");
}

TEST_F(RequestText, FailedFirstHopEvaluatesNoParameter) {
    load(generalFor(closedPort(), "[r]\n$uri=/r\nq=$list(a,b,c)\n"));
    EXPECT_EQ(perform("r"), -1);
    EXPECT_TRUE(server.requests().empty());
    copy("r").port = port();
    ASSERT_GE(perform("r"), 0) << log.text();
    EXPECT_EQ(lastSent(),
              "GET /r?q=a HTTP/1.1\r\n" + hostLine(port()) + "Connection: close\r\n\r\n");
}

} // namespace
} // namespace torvex::test
