// A request and its response cache: a cached copy instead of the network, revalidation
// with the cached validators, the cached copy when the network fails, and storing.
#include "platform/foundation/file_system.h"
#include "tests/src/http/asi_test_support.h"
#include "tests/support/net/loopback_http_server.h"

using asitest::RecordingDelegate;
using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;

namespace {

// One cached entry, answered for every request; the cache's own rules (keys, freshness)
// are not what these tests are about.
class OneEntryCache : public ASICacheDelegate {
public:
    // Holds one entry: the body lives in a file at path_, and the entry exists only while headers_
    // is set.
    explicit OneEntryCache(std::string path) : path_(std::move(path)) {}

    // Keeps the headers and writes the body atomically to the file, so a reader never sees a
    // partly written body.
    void hold(Headers headers, const std::string& body) {
        headers_ = std::move(headers);
        platform::writeFileAtomically(path_, body);
    }

    // kUseDefault resolves to this policy, which is why the revalidation test expects kRevalidate
    // afterwards.
    int defaultCachePolicy() override { return asi_cache_policy::kRevalidate; }
    // Counts the stores and records the status being stored; maxAge is ignored.
    void storeResponseForRequest(ASIHTTPRequest& request, double maxAge) override {
        ++stores;
        storedStatus = request.responseStatusCode();
    }
    std::optional<Headers> cachedHeadersForRequest(ASIHTTPRequest&) override { return headers_; }
    // Both the body and its path are returned only while headers are held, so removing the headers
    // also hides the file, even though it stays on disk.
    std::optional<platform::Data> cachedResponseDataForRequest(ASIHTTPRequest&) override {
        return headers_ ? platform::readFile(path_) : std::nullopt;
    }
    std::optional<std::string> pathToCachedResponseDataForRequest(ASIHTTPRequest&) override {
        return headers_ ? std::optional(path_) : std::nullopt;
    }
    // The copy counts as current only when the server answered 304; a 200 therefore makes it
    // stale.
    bool isCachedDataCurrentForRequest(ASIHTTPRequest& request) override { return request.responseStatusCode() == 304; }
    // Removing or clearing only drops the headers, which by the rule above makes the whole entry
    // vanish.
    void removeCachedDataForRequest(ASIHTTPRequest&) override { headers_.reset(); }
    void clearCachedResponsesForStoragePolicy(int) override { headers_.reset(); }

    int stores = 0;
    int storedStatus = 0;

private:
    std::string path_;
    std::optional<Headers> headers_;
};

class ASICache : public asitest::ASITest {
protected:
    // The entry starts out with an ETag, a Last-Modified date and a Content-Length of 6, which
    // matches the six-byte body "cached".
    ASICache() : cache(std::make_shared<OneEntryCache>(platform::joinPath(home.home(), "Library/Caches/entry"))) {
        cache->hold({{"Content-Type", "text/plain; charset=utf-8"}, {"Etag", "\"v1\""},
                     {"Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT"}, {"Content-Length", "6"}},
                    "cached");
    }

    // Each request uses the one-entry cache with the given policy, and reports to the fixture's
    // shared delegate.
    std::shared_ptr<ASIHTTPRequest> request(const std::string& path, int policy) {
        auto r = ASIHTTPRequest::requestWithURLUsingCacheAndCachePolicy(asitest::url(server.url(path)), cache, policy);
        r->setDelegate(delegate);
        return r;
    }

    std::shared_ptr<OneEntryCache> cache;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    LoopbackHTTPServer server;
};

TEST_F(ASICache, UsesTheCachedCopyWithoutTheNetworkWhenToldTo) {
    auto r = request("/page", asi_cache_policy::kUseCachedWheneverPresent);
    r->startSynchronous();
    // With this policy and an entry present, the server is never contacted, yet the delegate still
    // hears a single "finished".
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_TRUE(r->didUseCachedResponse());
    EXPECT_EQ(r->responseString(), "cached");
    EXPECT_EQ(r->contentLength(), 6u);
    EXPECT_EQ(r->responseEncoding(), platform::StringEncoding::UTF8);
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"finished"}));
}

TEST_F(ASICache, RevalidatesWithTheCachedValidators) {
    server.route("/page", HTTPServerResponse::text(304, ""));
    auto r = request("/page", asi_cache_policy::kUseDefault);
    r->startSynchronous();
    ASSERT_EQ(server.requestCount(), 1u);
    auto sent = server.requests()[0];
    // The cached ETag and Last-Modified go out as If-None-Match and If-Modified-Since, and a 304
    // reply makes the request serve the cached body.
    EXPECT_EQ(sent.header("If-None-Match"), "\"v1\"");
    EXPECT_EQ(sent.header("If-Modified-Since"), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(r->cachePolicy(), asi_cache_policy::kRevalidate);
    EXPECT_TRUE(r->didUseCachedResponse());
    EXPECT_EQ(r->responseString(), "cached");
    EXPECT_EQ(delegate->count("finished"), 1u);
}

TEST_F(ASICache, AFreshAnswerReplacesAStaleCopyAndIsStored) {
    server.route("/page", HTTPServerResponse::text(200, "fresh"));
    auto r = request("/page", asi_cache_policy::kRevalidate);
    r->startSynchronous();
    EXPECT_FALSE(r->didUseCachedResponse());
    EXPECT_EQ(r->responseString(), "fresh");
    EXPECT_EQ(cache->stores, 1);
    EXPECT_EQ(cache->storedStatus, 200);
    // A 200 makes the old copy stale, so it is removed and the new response is stored.
    EXPECT_FALSE(cache->cachedHeadersForRequest(*r).has_value());  // the stale copy was removed
}

TEST_F(ASICache, FallsBackToTheCachedCopyWhenTheNetworkFails) {
    HTTPServerResponse dropped = HTTPServerResponse::text(200, "never");
    // The route is named "dropped" and, with closeAfter set to 0, yields no usable response, so
    // the request fails on the network.
    dropped.closeAfter = 0;
    server.route("/page", dropped);
    // Under kFallBackOnFailure the failure is hidden: the cached copy is served, no error is set,
    // and the delegate hears "finished", not "failed".
    auto r = request("/page", asi_cache_policy::kFallBackOnFailure);
    r->startSynchronous();
    EXPECT_FALSE(r->error().isSet());
    EXPECT_TRUE(r->didUseCachedResponse());
    EXPECT_EQ(r->responseString(), "cached");
    EXPECT_EQ(delegate->count("failed"), 0u);
    EXPECT_EQ(delegate->events.back(), "finished");
}

TEST_F(ASICache, OnlyGetsUseTheCache) {
    server.route("/page", HTTPServerResponse::text(200, "posted"));
    auto r = request("/page", asi_cache_policy::kUseCachedWheneverPresent);
    // Adding a POST body takes the request out of caching, so the network answers, the request's
    // cache is cleared, and nothing is stored.
    r->appendPostData(platform::dataFromString("x=1"));
    r->startSynchronous();
    EXPECT_EQ(r->responseString(), "posted");
    EXPECT_EQ(r->downloadCache(), nullptr);
    EXPECT_EQ(cache->stores, 0);
}

}  // namespace
