// ASIDownloadCache: an on-disk cache of HTTP responses for ASIHTTPRequest. Each response
// is kept as two files named by the request's key (the upper-case MD5 of its URL): the
// headers as a property list ("<key>.cachedheaders") and the body as it was delivered,
// already inflated ("<key>.cacheddata"). Responses go into the session store
// ("SessionStore", emptied each time a storage path is set) or the permanent store
// ("PermanentStore"), as the request's cacheStoragePolicy says (0 session, else permanent).
//
// The cache honours the server's wishes while shouldRespectCacheControlHeaders is on:
// a response whose Cache-Control names no-store or no-cache, or whose Pragma is no-cache,
// is not stored, and an entry whose Expires or max-age has passed is stale. The folders are
// private to the application (0700, files 0600).
//
//   auto cache = ASIDownloadCache::sharedCache();          // "ASIHTTPRequestCache" in tmp/
//   auto request = ASIHTTPRequest::requestWithURLUsingCache(url, cache);
//
// Threads: requests on the client's threads use one cache at once; every operation holds
// the recursive `accessLock`. Folder problems raise platform::Exception with the names
// "FileExistsAtCachePath", "FailedToCreateCacheDirectory", "FailedToTraverseCacheDirectory"
// and "FailedToRemoveCacheFile"; other file failures are ignored (an entry that cannot be
// read is simply not cached).
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/date_format.h"
#include "src/http/asi_cache_delegate.h"

class ASIDownloadCache : public ASICacheDelegate {
public:
    ASIDownloadCache();  // init: default policy 2, Cache-Control respected, no storage path

    // Created on first use with the storage path "ASIHTTPRequestCache" in the temporary folder.
    static std::shared_ptr<ASIDownloadCache> sharedCache();
    // 32 upper-case hexadecimal digits: the MD5 of the URL's absolute text.
    static std::string keyForRequest(const ASIHTTPRequest& request);
    // Whether the response's Cache-Control and Pragma allow keeping it.
    static bool serverAllowsResponseCachingForRequest(const ASIHTTPRequest& request);
    // This thread's formatter for "EEE, dd MMM yyyy HH:mm:ss 'GMT'" (en_US_POSIX, GMT).
    static platform::DateFormatter& rfc1123DateFormatter();

    // --- ASICacheDelegate ----------------------------------------------------------------

    int defaultCachePolicy() override;
    void storeResponseForRequest(ASIHTTPRequest& request, double maxAge) override;
    std::optional<Headers> cachedHeadersForRequest(ASIHTTPRequest& request) override;
    std::optional<platform::Data> cachedResponseDataForRequest(ASIHTTPRequest& request) override;
    std::optional<std::string> pathToCachedResponseDataForRequest(ASIHTTPRequest& request) override;
    bool isCachedDataCurrentForRequest(ASIHTTPRequest& request) override;
    void removeCachedDataForRequest(ASIHTTPRequest& request) override;
    void clearCachedResponsesForStoragePolicy(int storagePolicy) override;

    // --- properties ----------------------------------------------------------------------

    // 0 stores 2 (the cache's default is never "use the default").
    void setDefaultCachePolicy(int policy);
    std::string storagePath();
    // Empties the old path's session store, makes the folders of the new one (raising the
    // named exceptions when it cannot) and empties its session store.
    void setStoragePath(const std::string& path);
    bool shouldRespectCacheControlHeaders();
    void setShouldRespectCacheControlHeaders(bool respect);
    std::recursive_mutex& accessLock() { return accessLock_; }

private:
    std::optional<std::string> pathToCachedFileForRequest(const ASIHTTPRequest& request, const char* extension);
    std::string storeDirectoryForPolicy(int storagePolicy) const;

    std::recursive_mutex accessLock_;
    int defaultCachePolicy_ = asi_cache_policy::kRevalidate;
    std::string storagePath_;
    bool shouldRespectCacheControlHeaders_ = true;
};
