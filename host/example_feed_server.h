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
//
// Runs on a thread of its own from start() until stop() or destruction. Listens on the
// loopback address only.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "platform/foundation/settings.h"

inline constexpr platform::Setting kExampleFeedServerPortSetting{"example_feed_server_port", ""};

class ExampleFeedServer {
public:
    ExampleFeedServer(std::string root, int port);  // port 0: any free port
    ~ExampleFeedServer();
    ExampleFeedServer(const ExampleFeedServer&) = delete;
    ExampleFeedServer& operator=(const ExampleFeedServer&) = delete;

    // False (with the reason) when the port cannot be bound.
    bool start(std::string* error);
    void stop();
    int port() const { return port_; }

    // The answer to one request head (exposed for tests): status line, headers and body.
    std::string respond(const std::string& requestHead) const;

private:
    void serve();
    // Accepts and answers one connection: a waiting one within `waitMs` (0: only one already
    // queued), or, with -1, the one the listener has just signalled. False when none came.
    bool serveOneWaiting(int waitMs) const;
    void handle(int fd) const;

    std::string root_;
    int port_;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    std::thread thread_;
};

// The content type of a file name by its extension.
std::string exampleContentType(const std::string& name);
