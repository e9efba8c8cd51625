// ASIHTTPRequest and its response cache: answering from a cached copy, revalidating it
// with a conditional GET, and delivering it as the response.
#include <algorithm>

#include "platform/foundation/clock.h"
#include "platform/foundation/file_system.h"
#include "platform/net/http_read_stream.h"
#include "src/http/asi_class_state.h"
#include "src/http/asi_http_request.h"

// Returns true only when the request has been answered from the cache and nothing is to be sent.
// kUseDefault is swapped for the cache's default here, so later checks see a concrete policy.
bool ASIHTTPRequest::applyCachePolicyBeforeSending() {
    if (!downloadCache_) return false;
    if (cachePolicy_ == asi_cache_policy::kUseDefault) cachePolicy_ = downloadCache_->defaultCachePolicy();
    if (cachePolicy_ == asi_cache_policy::kUseCachedWheneverPresent && useDataFromCache()) return true;
    if (cachePolicy_ == asi_cache_policy::kRevalidate) {
        if (auto headers = downloadCache_->cachedHeadersForRequest(*this)) {
            // The cached validators become conditional headers, letting the server confirm the
            // copy instead of resending it.
            if (auto etag = ASICacheDelegate::headerValue(*headers, "Etag")) addRequestHeader("If-None-Match", *etag);
            if (auto modified = ASICacheDelegate::headerValue(*headers, "Last-Modified"))
                addRequestHeader("If-Modified-Since", *modified);
        }
    }
    return false;
}

// Needs both cached headers and a data path. Under kRevalidate a stale entry is removed and the
// request goes to the network. The answer is written into the main request when there is one,
// otherwise into this request.
bool ASIHTTPRequest::useDataFromCache() {
    auto headers = downloadCache_->cachedHeadersForRequest(*this);
    auto path = downloadCache_->pathToCachedResponseDataForRequest(*this);
    if (!headers || !path) return false;
    if (cachePolicy_ == asi_cache_policy::kRevalidate && !downloadCache_->isCachedDataCurrentForRequest(*this)) {
        downloadCache_->removeCachedDataForRequest(*this);
        return false;
    }
    didUseCachedResponse_ = true;

    auto main = mainRequest();
    ASIHTTPRequest& target = main ? *main : *this;
    target.responseHeaders_ = *headers;
    // A file download is pointed at the cached file itself. An in-memory one reads it, and an
    // unreadable file gives empty data.
    if (!target.downloadDestinationPath_.empty())
        target.downloadDestinationPath_ = *path;
    else
        target.rawResponseData_ = platform::readFile(*path).value_or(platform::Data());
    auto length = ASICacheDelegate::headerValue(*headers, "Content-Length");
    // A missing or negative Content-Length gives 0 (for example "-5" gives 0). Bytes read are set
    // equal to it so progress ends complete.
    target.contentLength_ = length ? std::uint64_t(std::max<long long>(0, platform::stringLongLongValue(*length))) : 0;
    target.totalBytesRead_ = target.contentLength_;
    target.parseStringEncodingFromHeaders();
    if (target.url_) target.responseCookies_ = platform::HTTPCookie::cookiesWithResponseHeaderFields(*headers, *target.url_);

    // A response that was being read (a revalidation) is over: its connection goes back.
    if (readStream_) {
        {
            std::lock_guard lock(asi_detail::classState().connectionsLock);
            if (connectionInfo_) {
                // The connection record is released only if it still names this request. Expiring
                // it now keeps it from being reused.
                if (connectionInfo_->request == requestID_) connectionInfo_->request.reset();
                connectionInfo_->expires = platform::Clock::now();
            }
        }
        destroyReadStream();
    }

    target.complete_ = true;
    target.downloadComplete_ = true;
    target.updateProgressIndicators();
    target.requestFinished();
    target.markAsFinished();
    // The main request reports the result; this request only completes and finishes.
    if (main) {
        complete_ = true;
        markAsFinished();
    }
    return true;
}
