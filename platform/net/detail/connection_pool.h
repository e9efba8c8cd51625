// ConnectionPool: idle connections that finished a response and may carry another
// request, kept per (scheme, host, port, proxy, validation, stream id). A completed
// stream parks its connection here under its own name; the next stream with the same
// key takes it over; closing the parking stream before that closes the connection.
// Parked transports are unscheduled, so any thread may close them.
//
// Thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/net/detail/transport.h"

namespace platform::net_detail {

struct PoolKey {
    std::string scheme;
    std::string host;
    int port = 0;
    std::string route;  // proxy and validation settings
    std::int64_t streamID = 0;
    bool operator==(const PoolKey&) const = default;
};

class ConnectionPool {
public:
    static ConnectionPool& shared();

    void park(PoolKey key, std::shared_ptr<Transport> transport, const void* owner);
    std::shared_ptr<Transport> take(const PoolKey& key);
    // Closes what `owner` parked and nobody took.
    void closeParkedBy(const void* owner);
    std::size_t idleCount() const;

private:
    struct Entry {
        PoolKey key;
        std::shared_ptr<Transport> transport;
        const void* owner;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

}  // namespace platform::net_detail
