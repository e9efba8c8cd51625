// ExampleFeedServer: serves a bundle's feeds/ folder over HTTP on 127.0.0.1, so that the
// example bundle's feeds, photos and pages load with no network at all. A bundle asks for
// it with the setting "example_feed_server_port" (its Info.plist's VarnexSettings); the
// example's global.plist then names addresses like http://127.0.0.1:28470/top_stories.xml.
//
// GET and HEAD of files inside the folder (the query is ignored); a POST is answered as
// the GET of its path, its body read and dropped (form posts of the example land on a
// file such as feeds/tips); anything else is 404 or 405. Names that climb out of the folder
// are refused. One connection at a time, each answered and closed; a server that stops
// answers the connections already queued for it. The port is its own: a port another
// program listens on (another host running a bundle) makes start() fail, so no run is
// served another run's files. Hosts that run at once need bundles naming ports of their own.
// Given a TLS context, the same server speaks https (the example's https twin,
// example_tls.h).
//
// Runs on a thread of its own from start() until stop() or destruction. Listens on the
// loopback address only (loopback_listener.h).
#pragma once

#include <string>

#include "host/loopback_listener.h"
#include "platform/foundation/settings.h"

inline constexpr platform::Setting kExampleFeedServerPortSetting{"example_feed_server_port", ""};

class ExampleFeedServer {
public:
    // Port 0: any free port. With `tls` (a server context), it serves https.
    ExampleFeedServer(std::string root, int port, SSL_CTX* tls = nullptr);

    // False (with the reason) when the port cannot be bound.
    bool start(std::string* error);
    void stop() { listener_.stop(); }
    int port() const { return listener_.port(); }

    // The answer to one request head (exposed for tests): status line, headers and body.
    std::string respond(const std::string& requestHead) const;

private:
    void handle(LoopbackConnection& connection) const;

    std::string root_;
    int port_;
    LoopbackListener listener_;
};

// The content type of a file name by its extension.
std::string exampleContentType(const std::string& name);
