#include "recorder/RecordingProxy.h"

#include "recorder/HttpHead.h"
#include "recorder/Origin.h"

#include <algorithm>
#include <cstdlib>

#include <arpa/inet.h>
#include <pwd.h>
#include <unistd.h>

namespace torvex {
namespace {

std::string environment(const char* lowerName, const char* upperName) {
    for (const char* name : {lowerName, upperName})
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') return value;
    return {};
}

std::string lowered(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; });
    return result;
}

// A proxy elsewhere cannot reach the tester's own machine, so loopback always goes direct.
bool isLoopback(const std::string& host) {
    if (host == "localhost" || host.ends_with(".localhost") || host == "::1") return true;
    unsigned char address[4];
    return ::inet_pton(AF_INET, host.c_str(), address) == 1 && address[0] == 127;
}

// no_proxy: names separated by commas or spaces. "*" covers every host; "example.com" and
// ".example.com" both cover example.com and every name below it.
bool coveredByNoProxy(const std::string& host) {
    const std::string list = environment("no_proxy", "NO_PROXY");
    std::size_t at         = 0;
    while (at < list.size()) {
        const std::size_t end = std::min(list.find_first_of(", \t", at), list.size());
        std::string entry     = lowered(list.substr(at, end - at));
        at                    = end + 1;
        if (entry == "*") return true;
        if (entry.starts_with("*.")) entry.erase(0, 1);
        if (entry.starts_with('.')) entry.erase(0, 1);
        if (entry.starts_with('[') && entry.ends_with(']'))
            entry = entry.substr(1, entry.size() - 2);
        if (entry.empty()) continue;
        if (host == entry || (host.size() > entry.size() && host.ends_with("." + entry)))
            return true;
    }
    return false;
}

// "http://user:password@host:port/" or "host:port" as "host:port"; empty for a proxy that is
// not plain HTTP (https:, socks5: and so on), which this proxy cannot speak to. Without a
// port the HTTP default applies.
std::string proxyAuthority(std::string_view value) {
    value = trimmed(value);
    if (const std::size_t scheme = value.find("://"); scheme != std::string_view::npos) {
        if (!equalsNoCase(value.substr(0, scheme), "http")) return {};
        value.remove_prefix(scheme + 3);
    }
    value = value.substr(0, value.find('/'));
    if (const std::size_t at = value.rfind('@'); at != std::string_view::npos)
        value.remove_prefix(at + 1);
    std::string host;
    int port = 0;
    if (!parseAuthority(value, 80, host, port)) return {};
    return bracketed(host) + ":" + std::to_string(port);
}

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
        return found->pw_dir;
    return "/tmp";
}

} // namespace

std::string upstreamFromEnvironment(const std::string& scheme, const std::string& host) {
    const std::string proxy = scheme == "https" ? environment("https_proxy", "HTTPS_PROXY")
                                                : environment("http_proxy", "HTTP_PROXY");
    if (proxy.empty()) return {};
    const std::string name = lowered(host);
    if (isLoopback(name) || coveredByNoProxy(name)) return {};
    return proxyAuthority(proxy);
}

std::string defaultAuthorityFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string base =
        config != nullptr && config[0] == '/' ? std::string(config) : homeFolder() + "/.config";
    return base + "/Mekora/Torvex";
}

} // namespace torvex
