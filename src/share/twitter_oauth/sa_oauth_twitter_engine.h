// SA_OAuthTwitterEngine: the Twitter engine with OAuth 1.0 in place of Basic credentials.
// It fetches a request token, lets the user authorise it in the service's page (which
// shows a PIN), trades token and PIN for an access token, hands that reply to its delegate
// to keep, and signs every API request with the consumer and the access token.
//
// The three OAuth endpoints ("/oauth/request_token", "/oauth/access_token",
// "/oauth/authorize") are on the API host and follow the secure-connection flag like every
// other request of the engine. The token fetches are synchronous: they turn the calling
// thread's run loop in a private mode until the reply is in (up to the 10 s timeout).
//
//   auto engine = SA_OAuthTwitterEngine::OAuthTwitterEngineWithDelegate(owner);   // held weakly
//   engine->setConsumerKey(key);
//   engine->setConsumerSecret(secret);
//   engine->requestRequestToken();
//   ... the PIN screen shows authorizeURLRequest(), then setPin(pin); requestAccessToken();
//   if (engine->isAuthorized()) engine->sendUpdate("hello");
//
// GET operations of the engine that take parameters send none of them (only the path is
// signed and requested); POST parameters travel in the signed body. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/net/url_request.h"
#include "src/share/oauth/oa_consumer.h"
#include "src/share/oauth/oa_service_ticket.h"
#include "src/share/oauth/oa_token.h"
#include "src/share/twitter/rv_twitter_engine.h"

// What the OAuth engine adds to the engine's delegate; every method is optional.
class SA_OAuthTwitterEngineDelegate : public RVTwitterEngineDelegate {
public:
    // Keep `data` (the access-token reply, which holds the token secret) for `username`.
    virtual void storeCachedTwitterOAuthDataForUsername(const std::string& data, const std::string& username) {}
    // The reply kept for `username`; nullopt or "" when there is none.
    virtual std::optional<std::string> cachedTwitterOAuthDataForUsername(const std::string& username) {
        return std::nullopt;
    }
    virtual void twitterOAuthConnectionFailedWithData(const platform::Error& error) {}
};

class SA_OAuthTwitterEngine : public RVTwitterEngine {
public:
    // initOAuthWithDelegate:
    explicit SA_OAuthTwitterEngine(std::weak_ptr<RVTwitterEngineDelegate> delegate);
    static std::shared_ptr<SA_OAuthTwitterEngine> OAuthTwitterEngineWithDelegate(
        std::weak_ptr<RVTwitterEngineDelegate> delegate);

    const std::string& consumerKey() const { return consumerKey_; }
    void setConsumerKey(std::string key) { consumerKey_ = std::move(key); }
    const std::string& consumerSecret() const { return consumerSecret_; }
    void setConsumerSecret(std::string secret) { consumerSecret_ = std::move(secret); }
    // Made once from key and secret; both must be set first (an assertion failure otherwise).
    std::shared_ptr<OAConsumer> consumer();

    // The endpoints, by the secure flag and the API host.
    std::optional<platform::URL> requestTokenURL() const { return apiURL("oauth/request_token"); }
    std::optional<platform::URL> accessTokenURL() const { return apiURL("oauth/access_token"); }
    std::optional<platform::URL> authorizeURL() const { return apiURL("oauth/authorize"); }

    void requestRequestToken();
    void requestAccessToken();
    // The access token has key and secret, now or from the delegate's cached reply.
    bool isAuthorized();
    void setPin(const std::string& pin);
    const std::string& pin() const { return pin_; }
    // Empties the delegate's cache and forgets the access token.
    void clearAccessToken();
    // The authorisation page for the request token (unsigned GET with its oauth_token);
    // nullopt only when the request token has a secret but no key.
    std::optional<platform::URLRequest> authorizeURLRequest() const;
    // The "screen_name" of a form-encoded reply, decoded once; nullopt without one (or with
    // one that does not decode or is longer than any token).
    static std::optional<std::string> extractUsernameFromHTTPBody(const std::optional<std::string>& body);

    const std::shared_ptr<OAToken>& requestToken() const { return requestToken_; }
    const std::shared_ptr<OAToken>& accessToken() const { return accessToken_; }

    // Token replies (the fetcher's finish and fail callbacks). An access-token reply is a
    // login only when it holds both the token and its secret (decoded, within
    // OAToken::kLongestValue, the whole reply within 4 KB): it is then kept through the
    // delegate under its screen name. Anything else (a refusal, a reply without them) is the
    // delegate's twitterOAuthConnectionFailedWithData, with nothing kept.
    void setRequestTokenWithData(const OAServiceTicket& ticket, const platform::Data& data);
    void setAccessTokenWithData(const OAServiceTicket& ticket, const platform::Data& data);
    void outhTicketFailedData(const OAServiceTicket& ticket, const platform::Error& error);

protected:
    RVTwitterIdentifier _sendRequestWithMethodPathQueryParametersBodyRequestTypeResponseType(
        const std::optional<std::string>& method, const std::string& path, const RVTwitterParameters& parameters,
        const std::optional<std::string>& body, int requestType, int responseType) override;
    // Signed requests carry no credentials to a challenge.
    void connectionDidReceiveAuthenticationChallenge(RVTwitterHTTPURLConnection& connection,
                                                     const platform::URLAuthenticationChallenge& challenge) override;

private:
    using TokenReply = void (SA_OAuthTwitterEngine::*)(const OAServiceTicket&, const platform::Data&);
    void requestURLTokenOnSuccessOnFail(const std::optional<platform::URL>& url, std::shared_ptr<OAToken> token,
                                        TokenReply onSuccess);
    // The reply's text when the ticket succeeded with UTF-8 data.
    static std::optional<std::string> replyText(const OAServiceTicket& ticket, const platform::Data& data);
    std::shared_ptr<SA_OAuthTwitterEngineDelegate> oauthDelegate() const;

    std::string consumerKey_;
    std::string consumerSecret_;
    std::string pin_;
    std::shared_ptr<OAConsumer> consumer_;
    std::shared_ptr<OAToken> requestToken_;
    std::shared_ptr<OAToken> accessToken_;
};
