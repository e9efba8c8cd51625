// TwitterServicePeer: the microblog service and the link shortener on one loopback HTTPS
// server, as the share screen and the PIN screen meet them. It checks every OAuth
// signature from the wire (OAuthChecker) and serves:
//   POST /oauth/request_token   a request token for the consumer
//   GET  /oauth/authorize       the authorisation page: an Allow form and a Deny form
//   POST /oauth/authorize       after Allow, the page that shows the PIN (in "oauth-pin" or
//                               "oauth_pin", wrapped in white space), written by its script
//   POST /oauth/access_token    the access token (or the reply a test sets), when the
//                               verifier is the PIN shown
//   POST /statuses/update.xml   the posted status, as XML
//   GET  /shorten               the short link as XML, or what `shortener` says
// Every request is logged by the server.
//
//   testsupport::TwitterServicePeer peer;            // points the settings at itself
//   peer.server.requests();                          // what arrived
//
// Made and destroyed on the test's thread; served on the server's threads.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "tests/support/net/loopback_http_server.h"
#include "tests/support/net/oauth_checker.h"
#include "tests/support/net/test_certificate.h"

namespace testsupport {

class TwitterServicePeer {
public:
    enum class Shortener { ShortLink, EmptyLink, NotXML, Silence };
    enum class PinElement { Hyphen, Underscore };

    static constexpr const char* kConsumerKey = "consumer-key-for-tests";
    static constexpr const char* kConsumerSecret = "consumer-secret-for-tests";
    static constexpr const char* kRequestToken = "request-token";
    static constexpr const char* kAccessToken = "access-token";
    static constexpr const char* kAccessSecret = "access-secret";
    static constexpr const char* kPin = "8051973";
    static constexpr const char* kScreenName = "reader";
    static constexpr const char* kShortLink = "http://sho.rt/abc";

    // Sets the settings "twitter_api_host", "shortener_base_url", "twitter_consumer_key",
    // "twitter_consumer_secret" and "ca_file" for as long as the peer lives.
    TwitterServicePeer();
    ~TwitterServicePeer();

    std::atomic<Shortener> shortener{Shortener::ShortLink};
    std::atomic<PinElement> pinElement{PinElement::Hyphen};
    // The access-token endpoint answers 401 (the exchange fails).
    std::atomic<bool> refuseAccessToken{false};
    // What the access-token endpoint answers (with 200) for the right verifier, in place of
    // the token; empty: the token.
    void setAccessTokenReply(std::string reply);
    // An access token whose key and secret need escaping in a form, which the checker knows.
    static constexpr const char* kEscapedAccessToken = "K+1/=&";
    static constexpr const char* kEscapedAccessSecret = "S 2%";

    // The requests to `path`, in order.
    std::vector<HTTPServerRequest> requestsTo(const std::string& path) const;

    CAFileOverride trust;

private:
    // Before the server, which may still read them while it stops.
    mutable std::mutex replyLock_;
    std::string accessTokenReply_;

public:
    LoopbackHTTPServer server;
    OAuthChecker checker;
};

}  // namespace testsupport
