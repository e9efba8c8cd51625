// Proxies: the system's proxy settings and the choice of proxy for a URL.
//
// On this platform the system settings come from the environment, as Linux programs
// read them: http_proxy, https_proxy (or HTTPS_PROXY), all_proxy (or ALL_PROXY; a
// "socks5://" or "socks://" URL selects a SOCKS proxy) and no_proxy (or NO_PROXY). Tests
// replace them with setSystemProxySettingsForTesting. Loopback hosts never go through a
// proxy.
//
// copyProxiesForURL always answers a list: a single "no proxy" entry when none applies.
// An automatic-configuration (PAC) setting yields an entry of that type, and running the
// script answers an error: there is no script engine here.
//
// Thread-safe.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/error.h"
#include "platform/foundation/url.h"

namespace platform {

inline constexpr const char* kProxyTypeNone = "kCFProxyTypeNone";
inline constexpr const char* kProxyTypeHTTP = "kCFProxyTypeHTTP";
inline constexpr const char* kProxyTypeHTTPS = "kCFProxyTypeHTTPS";
inline constexpr const char* kProxyTypeSOCKS = "kCFProxyTypeSOCKS";
inline constexpr const char* kProxyTypeAutoConfigurationURL = "kCFProxyTypeAutoConfigurationURL";

struct ProxyEntry {
    std::string type = kProxyTypeNone;
    std::string host;
    int port = 0;
    std::string autoConfigurationURL;  // for kProxyTypeAutoConfigurationURL
    std::string username;
    std::string password;
};

struct ProxySettings {
    std::string httpProxyHost;
    int httpProxyPort = 0;
    std::string httpsProxyHost;
    int httpsProxyPort = 0;
    std::string socksProxyHost;
    int socksProxyPort = 0;
    std::string username;  // from the proxy URL's user info, when given
    std::string password;
    std::vector<std::string> exceptions;  // host names or domain suffixes; "*" for all
    std::string autoConfigurationURL;

    static ProxySettings fromEnvironment();
};

ProxySettings systemProxySettings();
// Replaces the system settings (nullopt: back to the environment).
void setSystemProxySettingsForTesting(std::optional<ProxySettings> settings);

std::vector<ProxyEntry> copyProxiesForURL(const URL& url, const ProxySettings& settings);

// Evaluating a proxy auto-configuration script: always fails (domain kCFNetworkErrorDomain).
std::optional<std::vector<ProxyEntry>> proxiesFromAutoConfigurationScript(const std::string& script,
                                                                          const URL& url, Error* error);

}  // namespace platform
