/*
 * Adds OAuth to RVTwitterEngine. requestRequestToken and requestAccessToken POST to the token
 * URLs, signed with the consumer and, for the access step, the request token carrying the PIN, and
 * each reply is parsed as a form-encoded token. The expected order is: set the consumer key and
 * secret, fetch a request token, show authorizeURLRequest, then call setPin and
 * requestAccessToken. The access token is the shared state. isAuthorized restores it from the
 * delegate's cache, setAccessTokenWithData stores it only with both key and secret, and
 * clearAccessToken wipes it. API requests are signed with that token and passed to
 * startConnection.
 */
#include "src/share/twitter_oauth/sa_oauth_twitter_engine.h"

#include "platform/foundation/exception.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/strings.h"
#include "platform/net/stream_errors.h"
#include "platform/net/whole_resource.h"
#include "src/share/oauth/oa_data_fetcher.h"
#include "src/share/oauth/oa_mutable_url_request.h"
#include "src/share/oauth/oa_request_parameter.h"

namespace {

// Upper bound in bytes on an access-token reply; longer replies are treated as having no token.
constexpr std::size_t kLongestAccessTokenReply = 4096;

}  // namespace

SA_OAuthTwitterEngine::SA_OAuthTwitterEngine(std::weak_ptr<RVTwitterEngineDelegate> delegate)
    : RVTwitterEngine(std::move(delegate)) {}

std::shared_ptr<SA_OAuthTwitterEngine> SA_OAuthTwitterEngine::OAuthTwitterEngineWithDelegate(
    std::weak_ptr<RVTwitterEngineDelegate> delegate) {
    return std::make_shared<SA_OAuthTwitterEngine>(std::move(delegate));
}

std::shared_ptr<OAConsumer> SA_OAuthTwitterEngine::consumer() {
    // Built once and then reused, so changing the key or secret after the first use has no effect
    // on signing.
    if (consumer_) return consumer_;
    platform::assertThat(!consumerKey_.empty() && !consumerSecret_.empty(),
                              "You must set the consumer key and secret of the OAuth engine before using it");
    consumer_ = std::make_shared<OAConsumer>(consumerKey_, consumerSecret_);
    return consumer_;
}

std::shared_ptr<SA_OAuthTwitterEngineDelegate> SA_OAuthTwitterEngine::oauthDelegate() const {
    // Null when the delegate is gone or does not also implement SA_OAuthTwitterEngineDelegate;
    // every OAuth callback is then skipped.
    return std::dynamic_pointer_cast<SA_OAuthTwitterEngineDelegate>(_isValidDelegate());
}

// --- tokens ----------------------------------------------------------------------------------------

void SA_OAuthTwitterEngine::requestRequestToken() {
    // The request-token step is signed by the consumer alone, with no token.
    requestURLTokenOnSuccessOnFail(requestTokenURL(), nullptr, &SA_OAuthTwitterEngine::setRequestTokenWithData);
}

void SA_OAuthTwitterEngine::requestAccessToken() {
    requestURLTokenOnSuccessOnFail(accessTokenURL(), requestToken_, &SA_OAuthTwitterEngine::setAccessTokenWithData);
}

void SA_OAuthTwitterEngine::requestURLTokenOnSuccessOnFail(const std::optional<platform::URL>& url,
                                                           std::shared_ptr<OAToken> token, TokenReply onSuccess) {
    // Without a URL nothing is sent and no delegate callback is made.
    if (!url) return;
    auto request = std::make_shared<OAMutableURLRequest>(*url, consumer(), token, std::nullopt, nullptr);
    // The PIN is attached only when there is a token, which for these two calls means only on the
    // access step.
    if (token && !pin_.empty()) token->setPin(pin_);
    request->setHTTPMethod("POST");
    // Captured weakly so the fetch does not keep the engine alive; if the engine is gone, both
    // callbacks do nothing.
    std::weak_ptr<RVTwitterEngine> weak = weak_from_this();
    OADataFetcher fetcher;
    fetcher.fetchDataWithRequest(
        request,
        [weak, onSuccess](const OAServiceTicket& ticket, const platform::Data& data) {
            // onSuccess is a member-function pointer, either setRequestTokenWithData or
            // setAccessTokenWithData, called on the live engine.
            if (auto self = platform::pointerCast<SA_OAuthTwitterEngine>(weak.lock())) ((*self).*onSuccess)(ticket, data);
        },
        [weak](const OAServiceTicket& ticket, const platform::Error& error) {
            if (auto self = platform::pointerCast<SA_OAuthTwitterEngine>(weak.lock()))
                self->outhTicketFailedData(ticket, error);
        });
}

std::optional<std::string> SA_OAuthTwitterEngine::replyText(const OAServiceTicket& ticket, const platform::Data& data) {
    // A failed ticket, an empty body or bytes that are not valid UTF-8 all give nullopt, which the
    // callers treat as no reply.
    if (!ticket.didSucceed || data.empty()) return std::nullopt;
    std::string text = platform::stringFromData(data);
    if (!platform::isValidUTF8(text)) return std::nullopt;
    return text;
}

void SA_OAuthTwitterEngine::setRequestTokenWithData(const OAServiceTicket& ticket, const platform::Data& data) {
    auto body = replyText(ticket, data);
    // A bad reply leaves any earlier request token in place and tells no one.
    if (!body) return;
    requestToken_ = std::make_shared<OAToken>(OAToken::initWithHTTPResponseBody(*body));
    // Reapplies a PIN set before this reply arrived, so setPin and the token fetch can happen in
    // either order.
    if (!pin_.empty()) requestToken_->setPin(pin_);
}

void SA_OAuthTwitterEngine::setAccessTokenWithData(const OAServiceTicket& ticket, const platform::Data& data) {
    auto body = replyText(ticket, data);
    // The reply is kept whole in the keychain; a real one is a few hundred bytes.
    if (body && body->size() > kLongestAccessTokenReply) body.reset();
    // The verifier is appended when the reply lacks one. For example,
    // "oauth_token=a&oauth_token_secret=b" with PIN "1234" becomes
    // "oauth_token=a&oauth_token_secret=b&oauth_verifier=1234".
    if (body && !pin_.empty() && body->find("oauth_verifier") == std::string::npos)
        *body += "&oauth_verifier=" + percentEscapedOnce(pin_);
    // A rejected or missing body gives an empty token, which takes the failure branch below.
    OAToken token = body ? OAToken::initWithHTTPResponseBody(*body) : OAToken();
    // Without both key and secret there is nothing to sign with: no login, nothing kept.
    if (token.key().empty() || token.secret().empty()) {
        if (auto delegate = oauthDelegate())
            delegate->twitterOAuthConnectionFailedWithData(platform::Error::withDescription(
                platform::kURLErrorDomain, platform::kURLErrorBadServerResponse, "The reply holds no access token."));
        return;
    }
    // The username is set and the reply cached only when the reply has a non-empty screen_name.
    // The token is stored either way.
    auto username = extractUsernameFromHTTPBody(*body);
    if (username && !username->empty()) {
        setUsernamePassword(*username, std::nullopt);
        if (auto delegate = oauthDelegate()) delegate->storeCachedTwitterOAuthDataForUsername(*body, *username);
    }
    accessToken_ = std::make_shared<OAToken>(std::move(token));
}

void SA_OAuthTwitterEngine::outhTicketFailedData(const OAServiceTicket&, const platform::Error& error) {
    // A transport failure for either token step goes to the same delegate method, with the fetch's
    // error unchanged.
    if (auto delegate = oauthDelegate()) delegate->twitterOAuthConnectionFailedWithData(error);
}

std::optional<std::string> SA_OAuthTwitterEngine::extractUsernameFromHTTPBody(const std::optional<std::string>& body) {
    if (!body) return std::nullopt;
    // For example, "oauth_token=a&screen_name=bob" gives "bob". Pieces that do not split into
    // exactly two parts, such as "a=b=c", are skipped.
    for (const std::string& piece : platform::split(*body, "&")) {
        auto parts = platform::split(piece, "=");
        if (parts.size() != 2 || parts[0] != "screen_name") continue;
        auto name = formDecoded(parts[1]);
        if (name && name->size() <= OAToken::kLongestValue) return name;
        // Only the first screen_name is considered: if it fails to decode or exceeds
        // OAToken::kLongestValue, the result is nullopt and later pieces are not examined.
        return std::nullopt;
    }
    return std::nullopt;
}

bool SA_OAuthTwitterEngine::isAuthorized() {
    if (accessToken_ && !accessToken_->key().empty() && !accessToken_->secret().empty()) return true;
    std::optional<std::string> cached;
    // The cache is looked up under the current username, or under "" when there is none.
    if (auto delegate = oauthDelegate()) cached = delegate->cachedTwitterOAuthDataForUsername(username().value_or(""));
    if (cached && !cached->empty()) {
        accessToken_ = std::make_shared<OAToken>(OAToken::initWithHTTPResponseBody(*cached));
        // A cached reply without screen_name sets the username to nullopt.
        setUsernamePassword(extractUsernameFromHTTPBody(*cached), std::nullopt);
        if (!accessToken_->key().empty() && !accessToken_->secret().empty()) return true;
    }
    // Leaves an empty, non-null token, so later signing code always has a token object, even when
    // unauthorised.
    accessToken_ = std::make_shared<OAToken>();
    return false;
}

void SA_OAuthTwitterEngine::setPin(const std::string& pin) {
    pin_ = pin;
    // An empty PIN clears pin_ but leaves any PIN already set on the tokens.
    if (pin_.empty()) return;
    if (accessToken_) accessToken_->setPin(pin_);
    if (requestToken_) requestToken_->setPin(pin_);
}

void SA_OAuthTwitterEngine::clearAccessToken() {
    // Storing an empty string under the current username overwrites the cached reply.
    if (auto delegate = oauthDelegate()) delegate->storeCachedTwitterOAuthDataForUsername("", username().value_or(""));
    accessToken_.reset();
}

std::optional<platform::URLRequest> SA_OAuthTwitterEngine::authorizeURLRequest() const {
    auto url = authorizeURL();
    if (!url) return std::nullopt;
    // With no request token the query carries an empty key, "?oauth_token=". A token whose key is
    // "abc" gives "?oauth_token=abc".
    std::string key = requestToken_ ? requestToken_->key() : std::string();
    if (requestToken_ && key.empty() && !requestToken_->secret().empty()) return std::nullopt;
    auto withQuery = platform::URL::URLWithString(url->absoluteString() + "?oauth_token=" +
                                                  OAMutableURLRequest::URLEncodedString(key));
    if (!withQuery) return std::nullopt;
    return platform::URLRequest(*withQuery);
}

// --- API requests ------------------------------------------------------------------------------------

RVTwitterIdentifier SA_OAuthTwitterEngine::_sendRequestWithMethodPathQueryParametersBodyRequestTypeResponseType(
    const std::optional<std::string>& method, const std::string& path, const RVTwitterParameters&,
    const std::optional<std::string>& body, int requestType, int responseType) {
    // The query parameters are not used here; only the path selects the URL.
    auto url = apiURL(path);
    if (!url) return std::nullopt;
    // Signed with the current access token, which may be empty if isAuthorized found nothing.
    OAMutableURLRequest request(*url, consumer(), accessToken_, std::nullopt, nullptr);
    if (method) request.setHTTPMethod(*method);
    request.setHTTPShouldHandleCookies(false);
    request.setValueForHTTPHeaderField(clientName(), "X-Twitter-Client");
    request.setValueForHTTPHeaderField(clientVersion(), "X-Twitter-Client-Version");
    request.setValueForHTTPHeaderField(clientURL(), "X-Twitter-Client-URL");
    // Only POST gets a body; other methods send none, even if one is given.
    if (method == "POST") request.setHTTPBody(platform::dataFromString(bodyWithSource(body)));
    // prepare comes after the method, headers and body are set, so it sees the finished request.
    request.prepare();
    return startConnection(request, requestType, responseType);
}

void SA_OAuthTwitterEngine::connectionDidReceiveAuthenticationChallenge(
    RVTwitterHTTPURLConnection&, const platform::URLAuthenticationChallenge& challenge) {
    // The request is continued without credentials, because authentication travels in the
    // OAuth-signed request itself.
    challenge.continueWithoutCredential();
}
