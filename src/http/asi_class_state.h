// The state every ASIHTTPRequest shares: kept-alive connection records and their pool,
// the request and connection counters, the running-stream count behind the network
// activity indicator, the progress lock, and the class defaults. One copy for the
// process, made on first use and never destroyed (requests may still be finishing on the
// network thread while the process exits).
//
// Each field names the lock that guards it. Locks are taken after a request's
// `cancelledLock`, in the order `readLock`, `bandwidthThrottlingLock`, `connectionsLock`.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "src/http/asi_cache_delegate.h"

namespace platform {
class HTTPReadStream;
}

// One kept-alive connection, used by one request after another. Its stream carries the
// record's id as its stream id, so the next stream with that id takes the connection over.
struct ASIConnectionRecord {
    std::int64_t id = 0;
    std::string host;
    int port = 0;  // 0 when the URL names none
    std::string scheme;
    std::optional<std::uint64_t> request;  // the request using it; none while idle
    std::shared_ptr<platform::HTTPReadStream> stream;  // the stream last used on it
    std::optional<double> expires;  // when an idle connection is closed
};

namespace asi_detail {

struct ClassState {
    std::recursive_mutex connectionsLock;
    // Guarded by connectionsLock.
    bool shouldUpdateNetworkActivityIndicator = true;
    int runningRequestCount = 0;
    std::vector<std::shared_ptr<ASIConnectionRecord>> persistentConnectionsPool;
    std::int64_t nextConnectionNumberToCreate = 0;
    std::uint64_t nextRequestID = 0;

    // Serialises progress delivery and request completion.
    std::recursive_mutex progressLock;

    // Guarded by defaultsLock.
    std::mutex defaultsLock;
    double defaultTimeOutSeconds = 10.0;
    std::shared_ptr<ASICacheDelegate> defaultCache;
};

ClassState& classState();

}  // namespace asi_detail
