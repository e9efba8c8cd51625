// PiecemealServer: a loopback HTTP peer that sends only what the test hands it, piece by
// piece, so that a stalled or slow response is simply the absence of a send(). Each
// connection reads one request head, then writes the pieces in order as they come; the
// whole response (status line and headers included) is the test's to write.
//
//   testsupport::PiecemealServer server;
//   start a download of server.url("/feed");
//   ASSERT_TRUE(server.waitForRequests(1));
//   server.send("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc");  // ...and later the rest
//
// Used from the test thread; the connections run on the server's threads. Destroying the
// server ends every connection, sent or not.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "tests/support/net/loopback_tcp_server.h"

namespace testsupport {

class PiecemealServer {
public:
    PiecemealServer();
    ~PiecemealServer();
    PiecemealServer(const PiecemealServer&) = delete;
    PiecemealServer& operator=(const PiecemealServer&) = delete;

    std::string url(const std::string& path) const;
    // Queues a piece for the connection to write (to a connection yet to come, if none is open).
    void send(std::string piece);
    // Waits (20 seconds at most) until `n` request heads have been read.
    bool waitForRequests(int n);
    int requests();
    // Waits (20 seconds at most) until every piece sent so far has been written.
    bool waitUntilSent();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> pieces_;
    int requests_ = 0;
    int sent_ = 0, written_ = 0;
    bool stopping_ = false;
    LoopbackTCPServer server_;  // last: stopped (its threads joined) before the rest goes
};

}  // namespace testsupport
