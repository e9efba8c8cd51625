// Fuzzes the download cache's stored headers: arbitrary bytes as the property-list file of
// a cached response, then read back the ways a request reads them (the headers, whether the
// copy is current by Expires, max-age and fetch date, the body's path).
//   cmake --preset fuzz -B build/fuzz && cmake --build build/fuzz --target download_cache_headers_fuzz
//   build/fuzz/fuzz/net/download_cache_headers_fuzz -max_total_time=60
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/support/temporary_home.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/log.h"
#include "src/http/asi_download_cache.h"
#include "src/http/asi_http_request.h"

namespace {

std::shared_ptr<ASIDownloadCache> cache;
std::shared_ptr<ASIHTTPRequest> request;
std::string headersPath, dataPath;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::setLogToStderr(false);
    const std::string home = fuzz_support::setUpTemporaryHome("/tmp/varnex-cache-fuzz-XXXXXX");
    cache = std::make_shared<ASIDownloadCache>();
    cache->setStoragePath(platform::joinPath(home, "cache"));
    request = ASIHTTPRequest::requestWithURL(*platform::URL::URLWithString("http://127.0.0.1/cached"));
    request->setDownloadCache(cache);
    request->setCacheStoragePolicy(1);  // the permanent store
    std::string key = ASIDownloadCache::keyForRequest(*request);
    std::string folder = platform::joinPath(cache->storagePath(), "PermanentStore");
    headersPath = platform::joinPath(folder, key + ".cachedheaders");
    dataPath = platform::joinPath(folder, key + ".cacheddata");
    if (!platform::writeFileAtomically(dataPath, std::string_view("body"))) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (!platform::writeFileAtomically(headersPath, std::string_view(reinterpret_cast<const char*>(bytes), size)))
        std::abort();
    cache->cachedHeadersForRequest(*request);
    cache->isCachedDataCurrentForRequest(*request);
    cache->pathToCachedResponseDataForRequest(*request);
    return 0;
}
