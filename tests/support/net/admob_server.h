// AdMobServer: a loopback stand-in for the AdMob ad and static-asset servers, on one
// LoopbackHTTPServer (127.0.0.1). It answers:
//
//   /static/iphone/browser/<name>, /static/iphone/img/<name>   a valid 2 x 2 PNG icon
//   /static/iphone/i18n/20100614/<language>.strings             the strings file the test
//                                                               set for that language
//                                                               (old-style text), else 404
//   GET /ad_source.php                                          the next scripted ad reply
//                                                               (queueAdReply), else the
//                                                               standing one (setAdReply),
//                                                               else 200 and an empty body
//   POST /ad_source.php                                         200, empty (visit pings)
//   /click/<name>                                               the click reply (setClickReply),
//                                                               the request's body recorded
//   /not_an_image.png                                           200, "image/png" that is not one
//   /pixel/<name>                                               200, empty (impression and
//                                                               tracking pixels)
//   /held/<name>                                                200, empty, held back until
//                                                               releaseHeldPixels()
//   /affiliate/1, /affiliate/2, /affiliate/3                    302 to the next, then 302 to
//                                                               kAffiliateStoreURL ("itms")
//   /assets/<name>                                              a valid 2 x 2 PNG (video page
//                                                               assets; /assets/missing.png 404)
//   GET /suggest?...&query=<text>                               the search ad's suggestions for
//                                                               that text (setSuggestionReply),
//                                                               else {"data":[]}; held back until
//                                                               releaseHeldReplies() when the
//                                                               test holds that text
//   /pages/<name>                                               200, a small HTML page (a
//                                                               search's result page, say)
//
// Every request is recorded (server().requests()). Point the library's
// "admob_ad_server_url" and "admob_static_server_url" settings at baseURL().
//
//   testsupport::AdMobServer admob;
//   admob.setStringsFile("en", "{ \"Cancel\" = \"Abbrechen\"; }");
//   Settings::setHostValue("admob_ad_server_url", admob.baseURL());
//
// Thread-safe.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <vector>
#include <mutex>
#include <string>

#include "tests/support/net/loopback_http_server.h"

namespace testsupport {

class AdMobServer {
public:
    AdMobServer();

    LoopbackHTTPServer& server() { return server_; }
    const LoopbackHTTPServer& server() const { return server_; }
    // "http://127.0.0.1:<port>" (no trailing slash).
    std::string baseURL() const;

    void setStringsFile(const std::string& language, std::string text);
    // Every later ad request is answered with `body` (after the queued ones).
    void setAdReply(std::string body, int status = 200);
    // The next ad request (only) is answered with `body`.
    void queueAdReply(std::string body, int status = 200);
    void setClickReply(std::string body);

    // The ad requests (GET /ad_source.php) and clicks received so far.
    std::vector<HTTPServerRequest> adRequests() const { return requestsTo("GET", "/ad_source.php"); }
    std::vector<HTTPServerRequest> clicks() const { return requestsTo("POST", "/click/"); }
    std::vector<HTTPServerRequest> pixels() const { return requestsTo("GET", "/pixel/"); }
    std::vector<HTTPServerRequest> assetRequests() const { return requestsTo("GET", "/assets/"); }
    // Lets the held pixels that have arrived go out.
    void releaseHeldPixels() { server_.releaseStalls(); }
    // The suggestion service's answer for `query` (raw JSON, so a test can stage any shape).
    void setSuggestionReply(const std::string& query, std::string body);
    // Suggestions for `query` are held back until releaseHeldReplies().
    void holdSuggestionsFor(const std::string& query);
    void releaseHeldReplies() { server_.releaseStalls(); }
    std::vector<HTTPServerRequest> suggestionRequests() const { return requestsTo("GET", "/suggest"); }
    // A reply's full address for `path` on this server (the "banner" of an image ad, say).
    std::string urlFor(const std::string& path) const { return baseURL() + path; }

    // The bytes served for every icon.
    static const std::string& iconPNG();

    static constexpr const char* kStringsPath = "/static/iphone/i18n/20100614/";
    // Where the affiliate chain ends: a store link of the "itms" scheme.
    static constexpr const char* kAffiliateStoreURL = "itms://store.example/app/varnex";

private:
    struct Reply {
        int status;
        std::string body;
    };
    HTTPServerResponse answer(const HTTPServerRequest& request);
    // The requests with this method whose path starts with `pathPrefix`.
    std::vector<HTTPServerRequest> requestsTo(const std::string& method, const std::string& pathPrefix) const;

    mutable std::mutex mutex_;
    std::map<std::string, std::string> stringsFiles_;
    std::deque<Reply> queuedAdReplies_;
    std::optional<Reply> standingAdReply_;
    std::string clickReply_ = "{}";
    std::map<std::string, std::string> suggestionReplies_;
    std::set<std::string> heldSuggestions_;
    LoopbackHTTPServer server_;
};

}  // namespace testsupport
