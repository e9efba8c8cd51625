// The on-disk download cache with real requests against a loopback server: keys, what is
// stored (and what the server forbids), freshness on the manual clock, revalidation, the
// session and permanent stores, and the folders' protection.
#include <atomic>

#include "platform/foundation/clock.h"
#include "platform/foundation/date_format.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/property_list.h"
#include "src/http/asi_download_cache.h"
#include "tests/src/http/asi_test_support.h"
#include "tests/support/net/loopback_http_server.h"

using testsupport::HTTPServerRequest;
using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;

namespace {

// Formats the current time plus `seconds` as an HTTP date. The time is read when a route is built,
// just before its fetch, so an offset of 100 gives an Expires 100 seconds after that fetch.
std::string inSeconds(double seconds) { return platform::httpDateString(platform::Date::now().addingTimeInterval(seconds)); }

// Each test gets a fresh cache rooted under the test home, a loopback server and a manual clock.
// Members are built in declaration order, and the constructor body runs after all of them, so
// `root` is filled in before the cache is pointed at it.
class ASIDownloadCacheTest : public asitest::ASITest {
protected:
    ASIDownloadCacheTest() {
        root = platform::joinPath(home.home(), "Library/Caches/responses");
        // The storage folders are created here, so every test starts with an existing root.
        // Calling setStoragePath again later is what begins a new session.
        cache->setStoragePath(root);
    }

    std::shared_ptr<ASIHTTPRequest> makeRequest(const std::string& path) {
        // Requests are bound to this fixture's cache rather than the shared one, so entries never
        // leak between tests.
        auto request = ASIHTTPRequest::requestWithURLUsingCache(asitest::url(server.url(path)), cache);
        request->setShouldAttemptPersistentConnection(false);
        return request;
    }

    // Runs a request for `path` to its end on this thread.
    std::shared_ptr<ASIHTTPRequest> fetch(const std::string& path, int storagePolicy = 0, double secondsToCache = 0) {
        auto request = makeRequest(path);
        // Storage policy 0 files the entry under SessionStore and 1 under PermanentStore, as the
        // later tests check. A secondsToCache of 0 leaves the server's own expiry rules in force.
        request->setCacheStoragePolicy(storagePolicy);
        request->setSecondsToCache(secondsToCache);
        request->startSynchronous();
        return request;
    }

    // Gives root/<store>/<KEY>.<extension>, where the extension is "cacheddata" or
    // "cachedheaders". The key is taken from an unsent request for the same URL, so it matches the
    // key the cache used for a real fetch of that path.
    std::string entryPath(const std::string& path, const char* store, const char* extension) {
        auto probe = makeRequest(path);
        return platform::joinPath(platform::joinPath(root, store), ASIDownloadCache::keyForRequest(*probe) + "." + extension);
    }

    platform::testing::ManualClock clock;
    LoopbackHTTPServer server;
    std::shared_ptr<ASIDownloadCache> cache = std::make_shared<ASIDownloadCache>();
    std::string root;
};

TEST_F(ASIDownloadCacheTest, KeysAreTheUpperCaseMD5OfTheURLText) {
    auto a = ASIHTTPRequest::requestWithURL(asitest::url("http://127.0.0.1/Feed?x=1"));
    auto b = ASIHTTPRequest::requestWithURL(asitest::url("http://127.0.0.1/Feed?x=1"));
    auto c = ASIHTTPRequest::requestWithURL(asitest::url("http://127.0.0.1/feed?x=1"));
    // Identical URL text gives identical keys, while a change of case in the path gives another
    // key, so the key depends on the exact text.
    EXPECT_EQ(ASIDownloadCache::keyForRequest(*a), ASIDownloadCache::keyForRequest(*b));
    EXPECT_NE(ASIDownloadCache::keyForRequest(*a), ASIDownloadCache::keyForRequest(*c));
    auto empty = ASIHTTPRequest::requestWithURL(asitest::url("http://127.0.0.1/"));
    // Even the bare root URL gives exactly 32 characters, all upper-case hexadecimal digits.
    EXPECT_EQ(ASIDownloadCache::keyForRequest(*empty).size(), 32u);
    EXPECT_EQ(ASIDownloadCache::keyForRequest(*empty).find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

TEST_F(ASIDownloadCacheTest, StoresHeadersAndTheInflatedBodyAndAnswersFromThem) {
    // The body is sent gzipped, so the stored copy shows whether the cache keeps the wire form or
    // the decoded text.
    server.route("/news", HTTPServerResponse::gzipped("fresh news").header("Etag", "\"n1\""));
    auto first = fetch("/news");
    ASSERT_EQ(first->responseString(), "fresh news");

    auto headers = cache->cachedHeadersForRequest(*first);
    ASSERT_TRUE(headers);
    // Header names are matched exactly, including case, so "Etag" has to be stored as the server
    // spelled it.
    auto find = [&](const std::string& name) -> std::optional<std::string> {
        for (const auto& [n, v] : *headers)
            if (n == name) return v;
        return std::nullopt;
    };
    EXPECT_EQ(find("Etag"), "\"n1\"");
    EXPECT_FALSE(find("Content-Encoding"));  // the body is kept inflated
    // The cache adds its own fetch-date header. The manual clock has not moved since the fetch, so
    // formatting now gives the same text.
    EXPECT_EQ(find("X-ASIHTTPRequest-Fetch-date"), platform::httpDateString(platform::Date::now()));
    EXPECT_EQ(asitest::text(cache->cachedResponseDataForRequest(*first)), "fresh news");

    // The next request is answered from the cache without the network.
    auto second = makeRequest("/news");
    // With this policy the stored copy is used without asking the server. A request count still at
    // 1 proves no second request went out.
    second->setCachePolicy(asi_cache_policy::kUseCachedWheneverPresent);
    second->startSynchronous();
    EXPECT_TRUE(second->didUseCachedResponse());
    EXPECT_EQ(second->responseString(), "fresh news");
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(ASIDownloadCacheTest, ADownloadToAFileIsCopiedIntoTheCache) {
    server.route("/file", HTTPServerResponse::text(200, "body on disk"));
    auto request = makeRequest("/file");
    // The body goes to a file instead of memory, yet the cache must still hold its own copy of it.
    request->setDownloadDestinationPath(platform::joinPath(home.home(), "Documents/file.txt"));
    request->startSynchronous();
    ASSERT_FALSE(request->error().isSet());
    EXPECT_EQ(asitest::text(cache->cachedResponseDataForRequest(*request)), "body on disk");
}

// Every case is fetched twice. When the headers are respected, only the "stored" cases leave data.
// When they are ignored, everything is stored. For example, "no-cache" gives false||false = false
// while respected, and false||true = true while ignored.
TEST_F(ASIDownloadCacheTest, WhatTheServerForbidsIsNotStoredWhileItsWishesAreRespected) {
    struct Case {
        std::string header, value;
        bool stored;
    };
    const std::vector<Case> cases = {
        {"Cache-Control", "no-store", false},
        {"Cache-Control", "no-cache", false},
        {"Cache-Control", "private, no-store", false},
        {"Cache-Control", "max-age=0, No-Cache", false},
        {"Cache-Control", "no-cache=\"Set-Cookie\"", false},
        {"Pragma", "no-cache", false},
        {"Cache-Control", "public, max-age=600", true},
        {"Cache-Control", "no-transform", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        for (bool respect : {true, false}) {
            SCOPED_TRACE(c.header + ": " + c.value + (respect ? " (respected)" : " (ignored)"));
            // Each fetch gets a path of its own, so an entry left by an earlier case cannot make
            // has_value() true.
            std::string path = "/case" + std::to_string(n++);
            server.route(path, HTTPServerResponse::text(200, "x").header(c.header, c.value));
            cache->setShouldRespectCacheControlHeaders(respect);
            auto request = fetch(path);
            EXPECT_EQ(cache->pathToCachedResponseDataForRequest(*request).has_value(), c.stored || !respect);
        }
    }
}

TEST_F(ASIDownloadCacheTest, OnlyCompleteSuccessesAreStored) {
    server.route("/missing", HTTPServerResponse::text(404, "no"));
    // A 404 is a complete response but not a success, so nothing is written.
    auto notFound = fetch("/missing");
    EXPECT_FALSE(cache->pathToCachedResponseDataForRequest(*notFound));

    server.route("/never", HTTPServerResponse::text(200, "x"));
    auto request = makeRequest("/never");
    // kDoNotStore keeps even a successful 200 out of the cache.
    request->setCachePolicy(asi_cache_policy::kDoNotStore);
    request->startSynchronous();
    EXPECT_FALSE(cache->pathToCachedResponseDataForRequest(*request));
}

// Each case fetches, advances the clock by `elapsed`, then asks about a new request for the same
// URL. The clock is never reset, so each Expires is built after the earlier cases' advances.
// "before Expires" expires at +100: +50 is current, +150 is not. With no rule at all, an entry
// stays current even after 1e6 seconds. An unreadable Expires ("0") counts as already stale.
TEST_F(ASIDownloadCacheTest, FreshnessFollowsExpiresAndMaxAgeOnTheClock) {
    struct Case {
        std::string name;
        std::optional<double> expiresIn;  // an Expires this many seconds after the fetch
        std::string rawExpires;           // or this text
        std::string cacheControl;
        double secondsToCache;
        double elapsed;
        bool current;
    };
    const std::vector<Case> cases = {
        {"no rule", {}, "", "", 0, 1e6, true},
        {"before Expires", 100, "", "", 0, 50, true},
        {"after Expires", 100, "", "", 0, 150, false},
        {"unreadable Expires", {}, "0", "", 0, 0, false},
        {"within max-age", {}, "", "max-age=60", 0, 59, true},
        {"past max-age", {}, "", "max-age=60", 0, 61, false},
        {"max-age later in the list", {}, "", "public, max-age=60", 0, 61, false},
        {"stored for 60 s", 3600, "", "", 60, 59, true},
        {"stored for 60 s, 61 s later", 3600, "", "", 60, 61, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = "/fresh" + std::to_string(n++);
        auto response = HTTPServerResponse::text(200, "x");
        if (c.expiresIn) response.header("Expires", inSeconds(*c.expiresIn));
        if (!c.rawExpires.empty()) response.header("Expires", c.rawExpires);
        if (!c.cacheControl.empty()) response.header("Cache-Control", c.cacheControl);
        server.route(path, response);
        // A nonzero secondsToCache overrides the server. In "stored for 60 s", Expires is 3600 s
        // away, yet the entry is current at 59 s and stale at 61 s.
        fetch(path, 0, c.secondsToCache);
        clock.advance(c.elapsed);
        auto probe = makeRequest(path);  // no response of its own yet
        EXPECT_EQ(cache->isCachedDataCurrentForRequest(*probe), c.current);
    }
}

TEST_F(ASIDownloadCacheTest, StoringForAGivenTimeReplacesTheServersExpiry) {
    // Storage policy 0 puts the headers file under SessionStore, which is where this test reads
    // it.
    server.route("/timed", HTTPServerResponse::text(200, "x").header("Expires", inSeconds(3600)));
    auto request = fetch("/timed", 0, 60);
    auto plist = platform::readPropertyListFile(entryPath("/timed", "SessionStore", "cachedheaders"));
    ASSERT_TRUE(plist);
    // The cache writes its own max-age and removes the server's Expires, so only the chosen
    // lifetime decides freshness.
    EXPECT_EQ((*plist)["Cache-Control"].stringValue(), "max-age=60");
    EXPECT_TRUE((*plist)["Expires"].isNull());
}

// The first answer for each path is a 200 "old" with both validators. The second fetch has to send
// them back. A 304, or a 200 whose validators match, keeps the cached "old" body. Another Etag, or
// no validators at all, takes the new body and replaces the stored copy.
TEST_F(ASIDownloadCacheTest, RevalidationSendsTheValidatorsAndTrustsA304) {
    struct Case {
        std::string name;
        HTTPServerResponse answer;
        bool fromCache;
    };
    const std::string etag = "\"v1\"";
    const std::string modified = "Sun, 06 Nov 1994 08:49:37 GMT";
    const std::vector<Case> cases = {
        {"304 without validators", HTTPServerResponse::text(304, ""), true},
        {"200 with the same validators",
         HTTPServerResponse::text(200, "new").header("Etag", etag).header("Last-Modified", modified), true},
        {"200 with another Etag",
         HTTPServerResponse::text(200, "new").header("Etag", "\"v2\"").header("Last-Modified", modified), false},
        {"200 without validators", HTTPServerResponse::text(200, "new"), false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = "/re" + std::to_string(n++);
        // The counter is held by a shared pointer, so every copy of the handler the server keeps
        // sees the same count. It is atomic so the count stays consistent whichever thread the
        // handler runs on.
        auto calls = std::make_shared<std::atomic<int>>(0);
        server.route(path, [=, answer = c.answer](const HTTPServerRequest&) {
            return (*calls)++ == 0 ? HTTPServerResponse::text(200, "old").header("Etag", etag).header("Last-Modified", modified)
                                : answer;
        });
        fetch(path);
        auto again = fetch(path);
        // The last request the server saw is the revalidating one, the second for this path.
        auto sent = server.requests().back();
        EXPECT_EQ(sent.header("If-None-Match"), etag);
        EXPECT_EQ(sent.header("If-Modified-Since"), modified);
        EXPECT_EQ(again->didUseCachedResponse(), c.fromCache);
        EXPECT_EQ(again->responseString(), c.fromCache ? "old" : "new");
        // A stale copy is replaced by the fresh response.
        EXPECT_EQ(asitest::text(cache->cachedResponseDataForRequest(*again)), c.fromCache ? "old" : "new");
    }
}

TEST_F(ASIDownloadCacheTest, SessionEntriesEndWithTheSessionPermanentOnesStay) {
    server.route("/session", HTTPServerResponse::text(200, "s"));
    server.route("/permanent", HTTPServerResponse::text(200, "p"));
    // Storage policies 0 and 1 put the two entries into different stores, as the file checks below
    // show.
    auto session = fetch("/session", 0);
    auto permanent = fetch("/permanent", 1);
    EXPECT_TRUE(platform::fileExists(entryPath("/session", "SessionStore", "cacheddata")));
    EXPECT_TRUE(platform::fileExists(entryPath("/permanent", "PermanentStore", "cachedheaders")));

    // A new session: setting the storage path empties the session store.
    cache->setStoragePath(root);
    EXPECT_FALSE(cache->cachedHeadersForRequest(*session));
    EXPECT_EQ(asitest::text(cache->cachedResponseDataForRequest(*permanent)), "p");

    // Removing an entry deletes its files on disk, not just the cache's record of it.
    cache->removeCachedDataForRequest(*permanent);
    EXPECT_FALSE(cache->pathToCachedResponseDataForRequest(*permanent));
    EXPECT_FALSE(platform::fileExists(entryPath("/permanent", "PermanentStore", "cachedheaders")));

    fetch("/permanent", 1);
    // Clearing policy 1 empties the permanent store, so the entry re-fetched just above is gone
    // too.
    cache->clearCachedResponsesForStoragePolicy(1);
    EXPECT_FALSE(cache->pathToCachedResponseDataForRequest(*permanent));
}

TEST_F(ASIDownloadCacheTest, TheCacheIsPrivateToTheApplication) {
    server.route("/private", HTTPServerResponse::text(200, "secret"));
    fetch("/private", 1);
    // The root and both stores are created as owner-only folders (0700), and the entry files as
    // owner-only files (0600).
    for (const std::string& folder : {root, platform::joinPath(root, "SessionStore"), platform::joinPath(root, "PermanentStore")})
        EXPECT_EQ(asitest::modeOf(folder), 0700u) << folder;
    EXPECT_EQ(asitest::modeOf(entryPath("/private", "PermanentStore", "cacheddata")), 0600u);
    EXPECT_EQ(asitest::modeOf(entryPath("/private", "PermanentStore", "cachedheaders")), 0600u);
}

TEST_F(ASIDownloadCacheTest, FolderProblemsRaiseTheNamedExceptions) {
    std::string file = platform::joinPath(home.home(), "Documents/plain-file");
    ASSERT_TRUE(platform::writeFileAtomically(file, std::string("x")));
    try {
        // The storage path names a regular file, so no folder can be made there. The exception's
        // name and reason, including that path, are what callers can match on.
        cache->setStoragePath(file);
        FAIL() << "expected an exception";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.name(), "FileExistsAtCachePath");
        EXPECT_EQ(e.reason(), "Cannot create a directory for the cache at '" + file +
                                  "', because a file already exists");
    }
}

TEST_F(ASIDownloadCacheTest, PolicyDefaultsAndTheSharedCache) {
    // The policy starts at 2. Setting 0 is expected to leave it at 2, while 3 is kept as given.
    EXPECT_EQ(cache->defaultCachePolicy(), 2);
    cache->setDefaultCachePolicy(0);
    EXPECT_EQ(cache->defaultCachePolicy(), 2);
    cache->setDefaultCachePolicy(3);
    EXPECT_EQ(cache->defaultCachePolicy(), 3);

    auto shared = ASIDownloadCache::sharedCache();
    // sharedCache hands back the same object on every call. Its folders, including PermanentStore,
    // already exist on first access.
    EXPECT_EQ(shared, ASIDownloadCache::sharedCache());
    EXPECT_EQ(shared->storagePath(), platform::joinPath(platform::Sandbox::temporaryDirectory(), "ASIHTTPRequestCache"));
    EXPECT_TRUE(platform::fileExists(platform::joinPath(shared->storagePath(), "PermanentStore")));
}

}  // namespace
