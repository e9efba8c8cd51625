// ASICacheDelegate: what an HTTP request asks of a response cache. A request given a
// cache (its own `downloadCache`, or the class's `defaultCache`) may answer from it
// instead of the network, revalidate its copy with a conditional GET, fall back to it
// when the network fails, and store its response in it when it finishes.
//
// Cache policies as a request reads them: 0 use the cache's default policy; 2 revalidate
// (the cached copy is delivered when the cache reports it current for the response); 3
// use the cached copy whenever there is one, without the network; 4 fall back to the
// cached copy on failure. 1 is an ordinary fetch for the request (the cache does not
// store its response).
//
// Requests on the HTTP client's threads call a cache concurrently: an implementation
// guards its own state.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/data.h"
#include "platform/net/http_message.h"

class ASIHTTPRequest;

namespace asi_cache_policy {
inline constexpr int kUseDefault = 0;
inline constexpr int kDoNotStore = 1;
inline constexpr int kRevalidate = 2;
inline constexpr int kUseCachedWheneverPresent = 3;
inline constexpr int kFallBackOnFailure = 4;
}  // namespace asi_cache_policy

class ASICacheDelegate {
public:
    using Headers = std::vector<std::pair<std::string, std::string>>;
    // The value of the first of `headers` named `name` (names compare without case).
    static std::optional<std::string> headerValue(const Headers& headers, std::string_view name) {
        for (const auto& [n, v] : headers)
            if (platform::headerNamesEqual(n, name)) return v;
        return std::nullopt;
    }

    virtual ~ASICacheDelegate() = default;

    virtual int defaultCachePolicy() = 0;
    virtual void storeResponseForRequest(ASIHTTPRequest& request, double maxAge) = 0;
    // Null when the cache holds nothing for the request.
    virtual std::optional<Headers> cachedHeadersForRequest(ASIHTTPRequest& request) = 0;
    virtual std::optional<platform::Data> cachedResponseDataForRequest(ASIHTTPRequest& request) = 0;
    virtual std::optional<std::string> pathToCachedResponseDataForRequest(ASIHTTPRequest& request) = 0;
    virtual bool isCachedDataCurrentForRequest(ASIHTTPRequest& request) = 0;
    virtual void removeCachedDataForRequest(ASIHTTPRequest& request) = 0;
    virtual void clearCachedResponsesForStoragePolicy(int storagePolicy) = 0;
};
