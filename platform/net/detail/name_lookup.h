// NameLookup: turns a host name into addresses without blocking the caller's run loop.
// Numeric addresses and "localhost" are answered at once, as is any other name while the
// simulated network is offline (a failure); any other name is looked up on a short-lived thread, which signals an eventfd that the owner watches on its loop.
// The lookup's state is shared with that thread, so the owner may drop the lookup at
// any time.
//
//   auto lookup = NameLookup::start("example.test", 443);
//   if (!lookup->isDone()) watcher.watch(lookup->fd(), POLLIN);   // then read results
//
// Results are read on the owner's thread after isDone(); the rest is internal.
#pragma once

#include <sys/socket.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::net_detail {

struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
};

class NameLookup {
public:
    // Replaces the system resolver for names that are not numeric or "localhost" (tests: a
    // lookup that waits until released). Answers 0
    // and fills `out`, or a getaddrinfo error code. Null restores the system resolver.
    using Resolver = std::function<int(const std::string& host, int port, std::vector<SocketAddress>& out)>;
    static void setResolverForTesting(Resolver resolver);

    static std::shared_ptr<NameLookup> start(const std::string& host, int port);
    ~NameLookup();

    bool isDone() const;
    // Readable once the lookup is done (-1 for lookups answered at once).
    int fd() const { return fd_; }
    // 0 on success, else a getaddrinfo error code.
    int errorCode() const;
    std::vector<SocketAddress> addresses() const;

    struct Shared;
    NameLookup() = default;

private:
    std::shared_ptr<Shared> shared_;
    int fd_ = -1;
};

}  // namespace platform::net_detail
