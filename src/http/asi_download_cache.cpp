/*
 * Caches HTTP responses on disk, keyed by the uppercase hex MD5 of the request's absolute URL.
 * Each entry is a pair of files: a headers property list and a body file. They sit in SessionStore
 * when the storage policy is 0 and in PermanentStore otherwise. storeResponseForRequest writes an
 * entry and stamps it with a fetch date. isCachedDataCurrentForRequest later reads that stamp,
 * Expires and max-age, and compares validators with a fresh response. All state is guarded by
 * accessLock_, and while no storage path is set, storing, lookup and removal do nothing.
 */
#include "src/http/asi_download_cache.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "platform/foundation/digest.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/format.h"
#include "platform/foundation/hex.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/singletons.h"
#include "platform/foundation/strings.h"
#include "platform/foundation/value.h"
#include "platform/net/http_message.h"
#include "src/http/asi_http_request.h"

namespace {

constexpr const char* kSessionStoreDirectory = "SessionStore";
constexpr const char* kPermanentStoreDirectory = "PermanentStore";
constexpr const char* kHeadersExtension = "cachedheaders";
constexpr const char* kDataExtension = "cacheddata";
// Written into every stored header set when it is saved, and read back to measure max-age from the
// fetch time.
constexpr const char* kFetchDateHeader = "X-ASIHTTPRequest-Fetch-date";
constexpr const char* kSharedCacheFolder = "ASIHTTPRequestCache";

// The cache holds what the user fetched: nobody else on the device reads it.
constexpr unsigned kFolderMode = 0700;
// Owner read and write only, for both property lists and body files.
constexpr unsigned kFileMode = 0600;

// Removes every field with that name, not only the first, so a header repeated in a response is
// dropped entirely.
void eraseHeader(ASICacheDelegate::Headers& headers, std::string_view name) {
    std::erase_if(headers, [&](const auto& field) { return platform::headerNamesEqual(field.first, name); });
}

// Replaces every existing field of that name with one field, appended at the end of the list.
void setHeader(ASICacheDelegate::Headers& headers, const std::string& name, const std::string& value) {
    eraseHeader(headers, name);
    headers.emplace_back(name, value);
}

// The directives of a Cache-Control or Pragma value: lower-cased names, arguments kept
// ("max-age=60"), blanks around each dropped.
std::vector<std::string> directives(const std::string& value) {
    std::vector<std::string> out;
    for (const auto& part : platform::split(platform::lowercase(value), ",")) {
        std::string d = platform::trimWhitespace(part);
        if (!d.empty()) out.push_back(std::move(d));
    }
    return out;
}

// The text before the first '=', trimmed; a directive without '=' is its own name, so "max-age =
// 60" has the name "max-age".
std::string directiveName(const std::string& directive) {
    return platform::trimWhitespace(directive.substr(0, directive.find('=')));
}

// The seconds of a "max-age" directive anywhere in the list; nullopt without a readable one.
std::optional<double> maxAgeSeconds(const std::string& cacheControl) {
    for (const auto& d : directives(cacheControl)) {
        if (directiveName(d) != "max-age") continue;
        auto eq = d.find('=');
        if (eq == std::string::npos) continue;
        std::string number = platform::trimCharacters(platform::trimWhitespace(d.substr(eq + 1)), "\"");
        if (number.empty() || !(std::isdigit(static_cast<unsigned char>(number[0])) || number[0] == '-')) continue;
        return platform::stringDoubleValue(number);
    }
    return std::nullopt;
}

platform::Value headersToPropertyList(const ASICacheDelegate::Headers& headers) {
    platform::Value plist = platform::Value::dictionary();
    for (const auto& [name, value] : headers) plist.set(name, value);
    return plist;
}

// Anything but a dictionary gives nullopt; fields whose value is not a string are left out.
std::optional<ASICacheDelegate::Headers> headersFromPropertyList(const platform::Value& plist) {
    const platform::Dictionary* dictionary = plist.dictionaryIf();
    if (!dictionary) return std::nullopt;
    ASICacheDelegate::Headers headers;
    for (const auto& [name, value] : *dictionary)
        if (const platform::ValueString* text = value.stringIf()) headers.emplace_back(name, *text);
    return headers;
}

// Copies a file into place: a reader of the entry sees the old body or the new, whole.
bool copyFileAtomically(const std::string& from, const std::string& to) {
    // The copy goes to to + ".partial" first, then a rename puts it in place; a failed rename
    // removes the partial file and reports failure.
    std::string temporary = to + ".partial";
    std::error_code ec;
    std::filesystem::remove(temporary, ec);
    if (!platform::copyItem(from, temporary)) return false;
    std::filesystem::permissions(temporary, std::filesystem::perms(kFileMode), ec);
    std::filesystem::rename(temporary, to, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

}  // namespace

ASIDownloadCache::ASIDownloadCache() = default;

// A single cache whose storage lives in a folder under the sandbox's temporary directory;
// setStoragePath creates its directories.
std::shared_ptr<ASIDownloadCache> ASIDownloadCache::sharedCache() {
    return platform::Singletons::instance<ASIDownloadCache>([] {
        auto cache = std::make_shared<ASIDownloadCache>();
        cache->setStoragePath(platform::joinPath(platform::Sandbox::temporaryDirectory(), kSharedCacheFolder));
        return cache;
    });
}

// The absolute string includes the query, so URLs that differ only in their query get different
// keys. A request without a URL hashes the empty string, so all such requests share one key.
std::string ASIDownloadCache::keyForRequest(const ASIHTTPRequest& request) {
    std::string text = request.url() ? request.url()->absoluteString() : std::string();
    return platform::hexString(platform::md5(text), platform::HexCase::Upper);
}

bool ASIDownloadCache::serverAllowsResponseCachingForRequest(const ASIHTTPRequest& request) {
    // Any directive of the list counts, not only a list of one: "private, no-store" is as
    // much a refusal as "no-store".
    if (auto cacheControl = request.responseHeader("Cache-Control"))
        for (const auto& d : directives(*cacheControl)) {
            std::string name = directiveName(d);
            if (name == "no-store" || name == "no-cache") return false;
        }
    if (auto pragma = request.responseHeader("Pragma"))
        for (const auto& d : directives(*pragma))
            if (directiveName(d) == "no-cache") return false;
    return true;
}

platform::DateFormatter& ASIDownloadCache::rfc1123DateFormatter() {
    // One formatter per thread, with a fixed POSIX locale and GMT, so day and month names are
    // English and the time is GMT whatever the user's settings.
    thread_local platform::DateFormatter formatter("EEE, dd MMM yyyy HH:mm:ss 'GMT'", "en_US_POSIX", "GMT");
    return formatter;
}

// --- properties --------------------------------------------------------------------------------

int ASIDownloadCache::defaultCachePolicy() {
    std::lock_guard lock(accessLock_);
    return defaultCachePolicy_;
}

void ASIDownloadCache::setDefaultCachePolicy(int policy) {
    std::lock_guard lock(accessLock_);
    // kUseDefault is stored as kRevalidate, so the default policy is never itself "use default";
    // storeResponseForRequest relies on that when it resolves a request's policy.
    defaultCachePolicy_ = policy == asi_cache_policy::kUseDefault ? asi_cache_policy::kRevalidate : policy;
}

std::string ASIDownloadCache::storagePath() {
    std::lock_guard lock(accessLock_);
    return storagePath_;
}

bool ASIDownloadCache::shouldRespectCacheControlHeaders() {
    std::lock_guard lock(accessLock_);
    return shouldRespectCacheControlHeaders_;
}

void ASIDownloadCache::setShouldRespectCacheControlHeaders(bool respect) {
    std::lock_guard lock(accessLock_);
    shouldRespectCacheControlHeaders_ = respect;
}

// The session store of the old path is cleared first. The root and both stores are then created
// with owner-only access, and a file in the way or a failed creation throws. Last, the session
// store at the new path is cleared, so session entries left there by an earlier run do not carry
// over.
void ASIDownloadCache::setStoragePath(const std::string& path) {
    std::lock_guard lock(accessLock_);
    clearCachedResponsesForStoragePolicy(0);
    storagePath_ = path;
    for (const std::string& directory : {storagePath_, platform::joinPath(storagePath_, kSessionStoreDirectory),
                                         platform::joinPath(storagePath_, kPermanentStoreDirectory)}) {
        bool isDirectory = false;
        if (platform::fileExists(directory, &isDirectory)) {
            if (!isDirectory)
                throw platform::Exception(
                    "FileExistsAtCachePath",
                    platform::format("Cannot create a directory for the cache at '%@', because a file already exists",
                                     directory));
            continue;
        }
        platform::createDirectory(directory, nullptr, kFolderMode);
        if (!platform::fileExists(directory, &isDirectory) || !isDirectory)
            throw platform::Exception("FailedToCreateCacheDirectory",
                                      platform::format("Failed to create a directory for the cache at '%@'", directory));
    }
    clearCachedResponsesForStoragePolicy(0);
}

// --- storing -----------------------------------------------------------------------------------

void ASIDownloadCache::storeResponseForRequest(ASIHTTPRequest& request, double maxAge) {
    // The request is read before the cache is locked: a request's own lock comes first.
    if (request.error().isSet() || request.responseHeaders().empty() || request.responseStatusCode() != 200) return;
    std::lock_guard lock(accessLock_);
    if (storagePath_.empty()) return;
    if (shouldRespectCacheControlHeaders_ && !serverAllowsResponseCachingForRequest(request)) return;
    // A request's own policy overrides the cache's default unless it asks for the default.
    int policy = request.cachePolicy() == asi_cache_policy::kUseDefault ? defaultCachePolicy_ : request.cachePolicy();
    if (policy == asi_cache_policy::kDoNotStore) return;

    // The directory follows the request's storage policy (session or permanent), not its cache
    // policy.
    std::string directory = storeDirectoryForPolicy(request.cacheStoragePolicy());
    std::string key = keyForRequest(request);
    std::string headersPath = platform::joinPath(directory, key + "." + kHeadersExtension);
    std::string dataPath = platform::joinPath(directory, key + "." + kDataExtension);

    Headers headers = request.responseHeaders();
    // The body is kept as delivered, inflated.
    if (request.isResponseCompressed()) eraseHeader(headers, "Content-Encoding");
    // A caller's max-age replaces the server's Expires and Cache-Control, so freshness is later
    // judged by it; the seconds are truncated, 90.7 becoming "max-age=90".
    if (maxAge != 0) {
        eraseHeader(headers, "Expires");
        setHeader(headers, "Cache-Control", platform::format("max-age=%i", int(maxAge)));
    }
    setHeader(headers, kFetchDateHeader, rfc1123DateFormatter().stringFromDate(platform::Date::now()));

    std::optional<platform::Data> body;
    // With a body in memory, the inflated data is stored. Without one, the body is copied from the
    // file the request downloaded to, if any.
    if (request.rawResponseData()) {
        body = request.responseData();
        if (!body) return;  // a body that cannot be inflated is no response to keep
    }
    // The headers go first; if they cannot be written nothing is stored. An entry whose body write
    // fails is never current, because freshness also demands the data file.
    if (!platform::writePropertyListFile(headersPath, headersToPropertyList(headers), platform::PropertyListFormat::XML,
                                         nullptr, kFileMode))
        return;
    if (body)
        platform::writeFileAtomically(dataPath, *body, nullptr, kFileMode);
    else if (!request.downloadDestinationPath().empty())
        copyFileAtomically(request.downloadDestinationPath(), dataPath);
}

// --- finding -----------------------------------------------------------------------------------

std::string ASIDownloadCache::storeDirectoryForPolicy(int storagePolicy) const {
    // Storage policy 0 is the session store; every other value maps to the permanent store.
    return platform::joinPath(storagePath_, storagePolicy == 0 ? kSessionStoreDirectory : kPermanentStoreDirectory);
}

std::optional<std::string> ASIDownloadCache::pathToCachedFileForRequest(const ASIHTTPRequest& request,
                                                                       const char* extension) {
    std::lock_guard lock(accessLock_);
    if (storagePath_.empty()) return std::nullopt;
    std::string name = keyForRequest(request) + "." + extension;
    // The session store is searched before the permanent one; the first existing file wins.
    for (int policy : {0, 1}) {
        std::string path = platform::joinPath(storeDirectoryForPolicy(policy), name);
        if (platform::fileExists(path)) return path;
    }
    return std::nullopt;
}

std::optional<std::string> ASIDownloadCache::pathToCachedResponseDataForRequest(ASIHTTPRequest& request) {
    return pathToCachedFileForRequest(request, kDataExtension);
}

std::optional<ASICacheDelegate::Headers> ASIDownloadCache::cachedHeadersForRequest(ASIHTTPRequest& request) {
    std::lock_guard lock(accessLock_);
    auto path = pathToCachedFileForRequest(request, kHeadersExtension);
    if (!path) return std::nullopt;
    auto plist = platform::readPropertyListFile(*path);
    if (!plist) return std::nullopt;  // a corrupt record is no record
    return headersFromPropertyList(*plist);
}

std::optional<platform::Data> ASIDownloadCache::cachedResponseDataForRequest(ASIHTTPRequest& request) {
    std::lock_guard lock(accessLock_);
    auto path = pathToCachedResponseDataForRequest(request);
    if (!path) return std::nullopt;
    // The whole body is read into memory.
    return platform::readFile(*path);
}

// --- freshness ---------------------------------------------------------------------------------

bool ASIDownloadCache::isCachedDataCurrentForRequest(ASIHTTPRequest& request) {
    // An entry counts only if both its headers and its data file exist.
    std::lock_guard lock(accessLock_);
    if (storagePath_.empty()) return false;
    auto cached = cachedHeadersForRequest(request);
    if (!cached || !pathToCachedResponseDataForRequest(request)) return false;

    if (shouldRespectCacheControlHeaders_) {
        platform::Date now = platform::Date::now();
        // An Expires the client cannot read ("0", "-1") means "already expired".
        if (auto expires = headerValue(*cached, "Expires")) {
            auto date = ASIHTTPRequest::dateFromRFC1123String(*expires);
            if (!date || *date < now) return false;
        }
        if (auto cacheControl = headerValue(*cached, "Cache-Control")) {
            if (auto maxAge = maxAgeSeconds(*cacheControl)) {
                auto fetched = headerValue(*cached, kFetchDateHeader);
                auto fetchDate = fetched ? ASIHTTPRequest::dateFromRFC1123String(*fetched) : std::nullopt;
                // Example: fetched at T with max-age=60, checked at T+61 seconds, it is stale. A
                // missing or unreadable fetch date also makes it stale.
                if (!fetchDate || fetchDate->addingTimeInterval(*maxAge) < now) return false;
            }
        }
    }

    // A fresh 200 must carry the validators the stored copy has; a 304 is the server's
    // own word that the copy is current.
    if (!request.responseHeaders().empty() && request.responseStatusCode() != 304) {
        for (const char* name : {"Etag", "Last-Modified"}) {
            auto stored = headerValue(*cached, name);
            auto fresh = request.responseHeader(name);
            // Both Etag and Last-Modified must exist on both sides and match; a header missing
            // from either side makes the entry stale.
            if (!stored || !fresh || *stored != *fresh) return false;
        }
    }
    return true;
}

// --- removing ----------------------------------------------------------------------------------

void ASIDownloadCache::removeCachedDataForRequest(ASIHTTPRequest& request) {
    std::lock_guard lock(accessLock_);
    if (storagePath_.empty()) return;
    // Both files are removed from whichever store holds the data file; if only a headers file
    // exists, nothing is removed.
    auto dataPath = pathToCachedResponseDataForRequest(request);
    if (!dataPath) return;
    std::string directory = std::filesystem::path(*dataPath).parent_path().string();
    std::string key = keyForRequest(request);
    platform::removeItem(platform::joinPath(directory, key + "." + kHeadersExtension));
    platform::removeItem(platform::joinPath(directory, key + "." + kDataExtension));
}

void ASIDownloadCache::clearCachedResponsesForStoragePolicy(int storagePolicy) {
    std::lock_guard lock(accessLock_);
    if (storagePath_.empty()) return;
    std::string directory = storeDirectoryForPolicy(storagePolicy);
    bool isDirectory = false;
    // A store that does not exist, or is not a directory, has nothing to clear.
    if (!platform::fileExists(directory, &isDirectory) || !isDirectory) return;
    auto names = platform::contentsOfDirectory(directory);
    if (!names)
        throw platform::Exception("FailedToTraverseCacheDirectory",
                                  platform::format("Listing cache directory failed at path '%@'", directory));
    for (const auto& name : *names) {
        std::string extension = std::filesystem::path(name).extension().string();
        // Only files with the two cache extensions are removed; anything else in the store, such
        // as a ".partial" copy, is left.
        if (extension != std::string(".") + kDataExtension && extension != std::string(".") + kHeadersExtension) continue;
        if (!platform::removeItem(platform::joinPath(directory, name)))
            throw platform::Exception("FailedToRemoveCacheFile",
                                      platform::format("Failed to remove cached data at path '%@'", directory));
    }
}
