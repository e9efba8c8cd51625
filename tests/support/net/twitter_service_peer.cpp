/*
 * Stands up a loopback HTTPS server that plays the OAuth microblog service and the link shortener.
 * The constructor registers the consumer and tokens with the checker, points the host settings at
 * the server's port, and installs one handler per path. The token and status paths are wrapped in
 * checker.protect; the authorize and shorten paths are not. Handlers run on the server's threads
 * and read the atomic switches each time they answer. The reply override is guarded by replyLock_,
 * and the destructor releases stalled replies and removes the settings.
 */
#include "tests/support/net/twitter_service_peer.h"

#include "platform/foundation/settings.h"

namespace testsupport {

namespace {

// Both forms post to the same action with the same token and differ only in the hidden field:
// allow=Allow or cancel=Deny. The POST handler tells them apart by searching the body for
// "allow=Allow".
std::string authorizePage(const std::string& token) {
    return "<html><head><title>Authorize</title></head><body>"
           "<form id=\"allow\" method=\"post\" action=\"/oauth/authorize\">"
           "<input type=\"hidden\" name=\"oauth_token\" value=\"" + token + "\">"
           "<input type=\"hidden\" name=\"allow\" value=\"Allow\"></form>"
           "<form id=\"deny\" method=\"post\" action=\"/oauth/authorize\">"
           "<input type=\"hidden\" name=\"oauth_token\" value=\"" + token + "\">"
           "<input type=\"hidden\" name=\"cancel\" value=\"Deny\"></form>"
           "</body></html>";
}

// The PIN is put in place by the page's script, in white space, as the service's page lays it out.
std::string pinPage(const std::string& elementId) {
    // The div is empty in the markup, and the script fills it with the two pieces joined, which is
    // kPin, between a newline and spaces. A reader of the static HTML alone finds no PIN.
    return "<html><head><title>Authorized</title></head><body><p>Enter this PIN in the application:</p>"
           "<div id=\"" + elementId + "\"></div>"
           "<script>var pin = ['805', '1973'].join('');"
           "document.getElementById('" + elementId + "').innerHTML = '\\n    ' + pin + '\\n  ';</script>"
           "</body></html>";
}

}  // namespace

// Members are built in declaration order: trust first, then the reply state, the server and the
// checker. They are destroyed in reverse, so the server stops before accessTokenReply_ goes and
// ca_file is restored last.
TwitterServicePeer::TwitterServicePeer()
    : trust(TestCertificate::shared().certificatePath()), server(LoopbackHTTPServer::Options{.tls = true}) {
    checker.addConsumer(kConsumerKey, kConsumerSecret);
    // "request-secret" must match the secret the request_token handler hands out, or the
    // access_token request will be signed with a secret the checker does not know.
    checker.addToken(kRequestToken, "request-secret");
    checker.addToken(kAccessToken, kAccessSecret);
    checker.addToken(kEscapedAccessToken, kEscapedAccessSecret);
    std::string host = "127.0.0.1:" + std::to_string(server.port());
    platform::Settings::setHostValue("twitter_api_host", host);
    platform::Settings::setHostValue("shortener_base_url", "https://" + host);
    platform::Settings::setHostValue("twitter_consumer_key", kConsumerKey);
    platform::Settings::setHostValue("twitter_consumer_secret", kConsumerSecret);

    server.route("/oauth/request_token", checker.protect([](const HTTPServerRequest&) {
        return HTTPServerResponse::text(200, std::string("oauth_token=") + kRequestToken +
                                                 "&oauth_token_secret=request-secret&oauth_callback_confirmed=true");
    }));
    // The POST branch runs only after a form is submitted; pinElement is read at that moment, so a
    // test may switch it between the GET and the POST.
    server.route("/oauth/authorize", [this](const HTTPServerRequest& request) {
        if (request.method == "GET")
            return HTTPServerResponse::text(200, authorizePage(kRequestToken), "text/html; charset=utf-8");
        if (request.body.find("allow=Allow") == std::string::npos)
            return HTTPServerResponse::text(200, "<html><body>Access denied.</body></html>", "text/html");
        return HTTPServerResponse::text(200, pinPage(pinElement == PinElement::Hyphen ? "oauth-pin" : "oauth_pin"),
                                        "text/html; charset=utf-8");
    });
    // The request is refused with 401 when the test asks for refusal, when the token is not the
    // request token, or when the verifier is not the PIN the page showed.
    server.route("/oauth/access_token", checker.protect([this](const HTTPServerRequest& request) {
        auto oauth = OAuthChecker::authorizationParameters(request);
        if (refuseAccessToken || oauth["oauth_token"] != kRequestToken || oauth["oauth_verifier"] != kPin)
            return HTTPServerResponse::text(401, "Invalid verifier");
        // setAccessTokenReply writes this string on the test's thread while this handler reads it
        // on a server thread. An empty reply means the default token reply with user_id 42 and
        // kScreenName.
        std::lock_guard<std::mutex> hold(replyLock_);
        if (!accessTokenReply_.empty()) return HTTPServerResponse::text(200, accessTokenReply_);
        return HTTPServerResponse::text(200, std::string("oauth_token=") + kAccessToken + "&oauth_token_secret=" +
                                                 kAccessSecret + "&user_id=42&screen_name=" + kScreenName);
    }));
    server.route("/statuses/update.xml", checker.protect([](const HTTPServerRequest&) {
        return HTTPServerResponse::text(200, "<status><id>1</id><text>posted</text></status>", "text/xml");
    }));
    server.route("/shorten", [this](const HTTPServerRequest&) {
        // The switch is loaded once per request. With Silence, the response is marked stallAfter =
        // 0; the destructor's releaseStalls call lets such held responses go.
        switch (shortener.load()) {
            case Shortener::ShortLink:
                return HTTPServerResponse::text(
                    200, std::string("<bitly><results><nodeKeyVal><shortUrl>") + kShortLink +
                             "</shortUrl></nodeKeyVal></results></bitly>", "text/xml");
            case Shortener::EmptyLink:
                return HTTPServerResponse::text(
                    200, "<bitly><results><nodeKeyVal><shortUrl></shortUrl></nodeKeyVal></results></bitly>", "text/xml");
            case Shortener::NotXML:
                return HTTPServerResponse::text(200, "{\"shortUrl\": \"http://sho.rt/json\"}", "application/json");
            case Shortener::Silence: {
                auto response = HTTPServerResponse::text(200, "<bitly/>", "text/xml");
                response.stallAfter = 0;
                return response;
            }
        }
        // Reached only for a Shortener value outside the four enumerators.
        return HTTPServerResponse::text(500, "");
    });
    // Any other path, signed or not, gets 200 with "<ok/>".
    server.setFallback([](const HTTPServerRequest&) { return HTTPServerResponse::text(200, "<ok/>", "text/xml"); });
}

TwitterServicePeer::~TwitterServicePeer() {
    // Stalled responses are released first, so the server can finish its threads when its member
    // is destroyed after this body.
    server.releaseStalls();
    for (const char* name : {"twitter_api_host", "shortener_base_url", "twitter_consumer_key", "twitter_consumer_secret"})
        platform::Settings::removeHostValue(name);
}

void TwitterServicePeer::setAccessTokenReply(std::string reply) {
    std::lock_guard<std::mutex> hold(replyLock_);
    accessTokenReply_ = std::move(reply);
}

// These are copies of the server's log, kept in its order and filtered on exact path equality, so
// a query string in the path would not match.
std::vector<HTTPServerRequest> TwitterServicePeer::requestsTo(const std::string& path) const {
    std::vector<HTTPServerRequest> found;
    for (auto& request : server.requests())
        if (request.path == path) found.push_back(request);
    return found;
}

}  // namespace testsupport
