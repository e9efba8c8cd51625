/*
 * Turns a host and port into socket addresses. Numeric addresses, "localhost", an empty name and
 * the offline case are answered inside start(); any other name goes to a detached thread running
 * the test resolver, or getaddrinfo when none is set. The thread and the NameLookup share one
 * Shared block under its mutex: the thread stores its results, sets done, then writes to the
 * eventfd that the owner watches. Shared owns the eventfd, so the descriptor stays open until both
 * the lookup and the thread have let go.
 */
#include "platform/net/detail/name_lookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "platform/net/network_reachability.h"

namespace platform::net_detail {

struct NameLookup::Shared {
    std::mutex mutex;
    bool done = false;
    int error = 0;
    std::vector<SocketAddress> addresses;
    int fd = -1;  // owned here: closed when the last of owner and thread lets go
    // Runs when the last holder releases Shared, so the thread's write never reaches a closed
    // descriptor even after the owner has dropped the lookup.
    ~Shared() {
        if (fd >= 0) ::close(fd);
    }
};

namespace {

// Guards testResolver(); start() copies it under this lock so a concurrent setResolverForTesting
// cannot change the resolver a thread is using.
std::mutex resolverMutex;
NameLookup::Resolver& testResolver() {
    static NameLookup::Resolver r;
    return r;
}

int systemResolve(const std::string& host, int port, std::vector<SocketAddress>& out) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_ADDRCONFIG returns only the address families the host has configured.
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* list = nullptr;
    std::string service = std::to_string(port);
    int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (rc != 0) return rc;
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        SocketAddress a;
        std::memcpy(&a.storage, ai->ai_addr, ai->ai_addrlen);
        a.length = ai->ai_addrlen;
        out.push_back(a);
    }
    ::freeaddrinfo(list);
    // An empty result counts as EAI_NONAME, so a success always carries at least one address.
    return out.empty() ? EAI_NONAME : 0;
}

// Tries IPv4 text first, then IPv6, storing the port in network byte order: "::1" fails AF_INET,
// matches AF_INET6, and sets length to sizeof(sockaddr_in6).
bool numericAddress(const std::string& host, int port, SocketAddress& out) {
    sockaddr_in v4{};
    if (::inet_pton(AF_INET, host.c_str(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(uint16_t(port));
        std::memcpy(&out.storage, &v4, sizeof v4);
        out.length = sizeof v4;
        return true;
    }
    sockaddr_in6 v6{};
    if (::inet_pton(AF_INET6, host.c_str(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(uint16_t(port));
        std::memcpy(&out.storage, &v6, sizeof v6);
        out.length = sizeof v6;
        return true;
    }
    return false;
}

}  // namespace

void NameLookup::setResolverForTesting(Resolver resolver) {
    std::lock_guard lock(resolverMutex);
    testResolver() = std::move(resolver);
}

std::shared_ptr<NameLookup> NameLookup::start(const std::string& host, int port) {
    auto lookup = std::make_shared<NameLookup>();
    auto shared = std::make_shared<Shared>();
    lookup->shared_ = shared;

    Resolver resolver;
    {
        std::lock_guard lock(resolverMutex);
        // The resolver is copied once, so a later change affects only later lookups.
        resolver = testResolver();
    }

    SocketAddress a;
    // Answered lookups keep fd_ at -1, so callers check isDone() before watching a descriptor.
    if (numericAddress(host, port, a)) {
        shared->done = true;
        shared->addresses.push_back(a);
        return lookup;
    }
    // Gives two addresses, IPv4 first then IPv6; `a` is reused, since push_back copies it each
    // time.
    if (host == "localhost") {
        numericAddress("127.0.0.1", port, a);
        shared->addresses.push_back(a);
        numericAddress("::1", port, a);
        shared->addresses.push_back(a);
        shared->done = true;
        return lookup;
    }
    if (host.empty()) {
        shared->done = true;
        shared->error = EAI_NONAME;
        return lookup;
    }

    // A device with no network has no name server to ask: the lookup fails at once, as
    // getaddrinfo does there, and no query leaves the machine.
    if (NetworkReachability::currentNetwork() == NetworkReachability::Network::Offline) {
        shared->done = true;
        shared->error = EAI_AGAIN;
        return lookup;
    }

    shared->fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (shared->fd < 0) {
        shared->done = true;
        shared->error = EAI_SYSTEM;
        return lookup;
    }
    // fd_ is the same descriptor number as Shared's; it stays valid because the lookup holds
    // shared_.
    lookup->fd_ = shared->fd;
    if (!resolver) resolver = systemResolve;
    // The capture keeps Shared alive for the thread; host is copied, so the caller's string may
    // go.
    std::thread([shared, host, port, resolver = std::move(resolver)] {
        std::vector<SocketAddress> out;
        int rc = resolver(host, port, out);
        // The lock is taken only after the slow resolve, so isDone() and the other getters never
        // wait on it.
        std::lock_guard lock(shared->mutex);
        shared->addresses = std::move(out);
        shared->error = rc;
        shared->done = true;
        // The counter value only makes the eventfd readable; results are already stored under the
        // lock.
        uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(shared->fd, &one, sizeof one);
    }).detach();
    return lookup;
}

NameLookup::~NameLookup() = default;

bool NameLookup::isDone() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->done;
}

int NameLookup::errorCode() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->error;
}

// Returns a copy, taken under the lock.
std::vector<SocketAddress> NameLookup::addresses() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->addresses;
}

}  // namespace platform::net_detail
