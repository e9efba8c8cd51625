// LoopbackProxy: a small forward proxy on 127.0.0.1 for the proxy tests. It takes
// absolute-form HTTP requests ("GET http://127.0.0.1:port/x HTTP/1.1"), CONNECT tunnels
// and SOCKS5 (no authentication), optionally demands Basic proxy credentials (407), and
// logs each request line ("SOCKS5 host:port" for SOCKS). It only reaches loopback
// addresses: anything else is refused (403, or SOCKS reply 2).
//
//   testsupport::LoopbackProxy proxy;
//   stream->setHTTPProxy({.httpsProxyHost = "127.0.0.1", .httpsProxyPort = proxy.port()});
//
// Used from the test thread; it serves on its own threads.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/net/loopback_tcp_server.h"

namespace testsupport {

class LoopbackProxy {
public:
    struct Options {
        std::optional<std::pair<std::string, std::string>> requireCredentials;  // user, password
    };

    LoopbackProxy() : LoopbackProxy(Options{}) {}
    explicit LoopbackProxy(Options options);

    int port() const { return server_.port(); }
    std::vector<std::string> requestLines() const;
    // The "Proxy-Authorization" values received, in order ("" when absent).
    std::vector<std::string> authorizations() const;
    std::size_t connectionCount() const { return server_.connectionCount(); }

private:
    void serve(ServerConnection& client);
    void serveSOCKS(ServerConnection& client);
    void record(std::string line, std::string authorization);

    Options options_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<std::string> authorizations_;
    LoopbackTCPServer server_;
};

}  // namespace testsupport
