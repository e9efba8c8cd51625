/*
 * Serves hand-fed HTTP responses: each connection thread reads one request head, counts it, then
 * writes pieces from the queue that send() fills. One mutex and one condition variable tie send(),
 * the waiters and the connections together.
 */
#include "tests/support/net/piecemeal_server.h"

#include <chrono>
#include <utility>

namespace testsupport {

PiecemealServer::PiecemealServer()
    : server_([this](ServerConnection& c) {
          if (!c.readUntil("\r\n\r\n")) return;
          std::unique_lock lock(mutex_);
          ++requests_;
          changed_.notify_all();
          for (;;) {
              // All open connections share one queue of pieces, and each piece goes to whichever
              // connection takes it first. The lock is dropped during the write, so a slow socket
              // blocks no sender or waiter.
              changed_.wait(lock, [&] { return stopping_ || !pieces_.empty(); });
              if (stopping_) return;
              std::string piece = std::move(pieces_.front());
              pieces_.pop_front();
              lock.unlock();
              c.write(piece);
              lock.lock();
              ++written_;
              changed_.notify_all();
          }
      }) {}

// Setting stopping_ wakes every connection so that it returns; server_, destroyed next, then joins
// those threads.
PiecemealServer::~PiecemealServer() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
}

std::string PiecemealServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server_.port()) + path;
}

void PiecemealServer::send(std::string piece) {
    std::lock_guard lock(mutex_);
    pieces_.push_back(std::move(piece));
    ++sent_;
    changed_.notify_all();
}

bool PiecemealServer::waitForRequests(int n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return requests_ >= n; });
}

int PiecemealServer::requests() {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool PiecemealServer::waitUntilSent() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return written_ == sent_; });
}

}  // namespace testsupport
