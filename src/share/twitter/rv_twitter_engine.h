// RVTwitterEngine: a client of the Twitter REST API (XML replies). Each API operation
// turns its arguments into a path and parameters, starts one HTTP connection and returns
// its identifier at once (nullopt when a required argument is missing or no request can
// be made); the outcome reaches the delegate later, on the run loop of the thread that
// called, by that identifier: requestSucceeded / requestFailedWithError, and the parsed
// records of the reply by its kind.
//
// The API host is the setting "twitter_api_host" unless set, and the scheme https unless
// the setting "twitter_secure_connection" or the owner says otherwise; requests carry the client's
// name, version and URL (the setting "twitter_client_url") and, with a user name and
// password, HTTP Basic credentials. POST bodies end with "source=<client token>". A
// server challenge is answered with the credentials only on the API host.
//
//   auto engine = RVTwitterEngine::twitterEngineWithDelegate(owner);   // owner held weakly
//   engine->setUsernamePassword("reader", "secret");
//   auto id = engine->sendUpdate("hello");
//   ... owner->requestSucceeded(*id), or requestFailedWithError(*id, error)
//
// The OAuth engine derives from it and replaces the request building. Used on one thread
// (the main thread in the application); destroying it cancels its connections.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/date.h"
#include "platform/foundation/settings.h"
#include "src/share/twitter/rv_twitter_engine_delegate.h"
#include "src/share/twitter/rv_twitter_http_url_connection.h"
#include "src/share/twitter/rv_twitter_parser_delegate.h"

inline constexpr platform::Setting kTwitterAPIHostSetting{"twitter_api_host", "twitter.com"};
// Whether the engine starts on https (the API and the OAuth pages alike); a builder whose
// service is a plain-http stand-in on this machine turns it off.
inline constexpr platform::Setting kTwitterSecureConnectionSetting{"twitter_secure_connection", "1"};
inline constexpr platform::Setting kTwitterClientURLSetting{"twitter_client_url",
                                                            "http://varnex.invalid/rvtwitterengine/"};

// Query parameters in the order they are written.
using RVTwitterParameters = std::vector<std::pair<std::string, std::string>>;
using RVTwitterIdentifier = std::optional<std::string>;

class RVTwitterEngine : public RVTwitterParserDelegate,
                        public RVTwitterHTTPURLConnectionOwner,
                        public std::enable_shared_from_this<RVTwitterEngine> {
public:
    static std::shared_ptr<RVTwitterEngine> twitterEngineWithDelegate(std::weak_ptr<RVTwitterEngineDelegate> delegate);
    explicit RVTwitterEngine(std::weak_ptr<RVTwitterEngineDelegate> delegate);
    ~RVTwitterEngine() override;
    static std::string version() { return "1.0.8"; }

    // --- settings ---
    bool usesSecureConnection() const { return secureConnection_; }
    void setUsesSecureConnection(bool secure) { secureConnection_ = secure; }
    bool clearsCookies() const { return clearsCookies_; }
    void setClearsCookies(bool clears) { clearsCookies_ = clears; }
    const std::string& APIDomain() const { return APIDomain_; }
    // Empty or nullopt restores the default host.
    void setAPIDomain(std::optional<std::string> domain);
    const std::string& clientName() const { return clientName_; }
    const std::string& clientVersion() const { return clientVersion_; }
    const std::string& clientURL() const { return clientURL_; }
    const std::string& clientSourceToken() const { return clientSourceToken_; }
    void setClientNameVersionURLToken(std::string name, std::string version, std::string url, std::string token);
    const std::optional<std::string>& username() const { return username_; }
    const std::optional<std::string>& password() const { return password_; }
    void setUsernamePassword(std::optional<std::string> username, std::optional<std::string> password);
    void setDelegate(std::weak_ptr<RVTwitterEngineDelegate> delegate) { delegate_ = std::move(delegate); }

    // --- connections ---
    std::vector<std::string> connectionIdentifiers() const;
    std::size_t numberOfConnections() const { return connections_.size(); }
    void closeConnection(const std::string& identifier);
    void closeAllConnections();

    // --- statuses ---
    RVTwitterIdentifier sendUpdate(const std::optional<std::string>& status);
    RVTwitterIdentifier sendUpdateInReplyTo(const std::optional<std::string>& status, std::int64_t updateID);
    RVTwitterIdentifier deleteUpdate(std::int64_t updateID);
    RVTwitterIdentifier markUpdateAsFavorite(std::int64_t updateID, bool favorite);
    RVTwitterIdentifier getUpdate(std::int64_t updateID);
    RVTwitterIdentifier getFavoriteUpdatesForStartingAtPage(const std::optional<std::string>& username, int page);
    RVTwitterIdentifier getRepliesStartingAtPage(int page);
    RVTwitterIdentifier getPublicTimelineSinceID(std::int64_t updateID);
    RVTwitterIdentifier getUserUpdatesArchiveStartingAtPage(int page);
    RVTwitterIdentifier getUserTimelineForSinceIDStartingAtPageCount(const std::optional<std::string>& username,
                                                                     std::int64_t updateID, int page, int count);
    RVTwitterIdentifier getUserTimelineForSinceStartingAtPageCount(const std::optional<std::string>& username,
                                                                   std::optional<platform::Date> date, int page,
                                                                   int count);
    RVTwitterIdentifier getUserTimelineForSinceCount(const std::optional<std::string>& username,
                                                     std::optional<platform::Date> date, int count);
    RVTwitterIdentifier getFollowedTimelineForSinceIDStartingAtPageCount(const std::optional<std::string>& username,
                                                                         std::int64_t updateID, int page, int count);
    RVTwitterIdentifier getFollowedTimelineForSinceStartingAtPageCount(const std::optional<std::string>& username,
                                                                       std::optional<platform::Date> date, int page,
                                                                       int count);
    RVTwitterIdentifier getFollowedTimelineForSinceStartingAtPage(const std::optional<std::string>& username,
                                                                  std::optional<platform::Date> date, int page);

    // --- users ---
    RVTwitterIdentifier getFeaturedUsers();
    RVTwitterIdentifier getFollowersIncludingCurrentStatus(bool includeCurrentStatus);
    RVTwitterIdentifier getRecentlyUpdatedFriendsForStartingAtPage(const std::optional<std::string>& username, int page);
    RVTwitterIdentifier getUserInformationForEmail(const std::optional<std::string>& email);
    RVTwitterIdentifier getUserInformationFor(const std::optional<std::string>& username);

    // --- direct messages ---
    RVTwitterIdentifier getDirectMessagesSinceIDStartingAtPage(std::int64_t updateID, int page);
    RVTwitterIdentifier getDirectMessagesSinceStartingAtPage(std::optional<platform::Date> date, int page);
    RVTwitterIdentifier getSentDirectMessagesSinceIDStartingAtPage(std::int64_t updateID, int page);
    RVTwitterIdentifier getSentDirectMessagesSinceStartingAtPage(std::optional<platform::Date> date, int page);
    RVTwitterIdentifier sendDirectMessageTo(const std::optional<std::string>& message,
                                            const std::optional<std::string>& username);
    RVTwitterIdentifier deleteDirectMessage(std::int64_t updateID);

    // --- account, friendships, help ---
    RVTwitterIdentifier getDowntimeSchedule();
    RVTwitterIdentifier testService();
    RVTwitterIdentifier block(const std::optional<std::string>& username);
    RVTwitterIdentifier unblock(const std::optional<std::string>& username);
    RVTwitterIdentifier enableUpdatesFor(const std::optional<std::string>& username);
    RVTwitterIdentifier disableUpdatesFor(const std::optional<std::string>& username);
    RVTwitterIdentifier enableNotificationsFor(const std::optional<std::string>& username);
    RVTwitterIdentifier disableNotificationsFor(const std::optional<std::string>& username);
    RVTwitterIdentifier isUserReceivingUpdatesFor(const std::optional<std::string>& username,
                                                  const std::optional<std::string>& followee);
    RVTwitterIdentifier setNotificationsDeliveryMethod(const std::optional<std::string>& method);
    RVTwitterIdentifier setLocation(const std::optional<std::string>& location);
    RVTwitterIdentifier getRateLimitStatus();
    RVTwitterIdentifier endUserSession();
    RVTwitterIdentifier checkUserCredentials();
    RVTwitterIdentifier getImageAtURL(const std::string& urlString);

    // --- parser results ---
    void parsingSucceededForRequestOfResponseTypeWithParsedObjects(const std::string& identifier, int responseType,
                                                                  const platform::Value& parsedObjects) override;
    void parsingFailedForRequestOfResponseTypeWithError(const std::string& identifier, int responseType,
                                                       const platform::Error& error) override;

    // HTTP dates, always in GMT: "Wed, 27 Aug 2008 13:08:45 GMT".
    static std::string _dateToHTTP(platform::Date date);
    static std::optional<platform::Date> _HTTPToDate(const std::string& text);

protected:
    static constexpr double kRequestTimeout = 25;

    // The request for `path` (relative to the API host) with its query parameters and,
    // for POST, its body; the identifier of the started connection.
    virtual RVTwitterIdentifier _sendRequestWithMethodPathQueryParametersBodyRequestTypeResponseType(
        const std::optional<std::string>& method, const std::string& path, const RVTwitterParameters& parameters,
        const std::optional<std::string>& body, int requestType, int responseType);
    // Starts a connection for a finished request and files it under its identifier.
    RVTwitterIdentifier startConnection(const platform::URLRequest& request, int requestType, int responseType);
    // "<scheme>://<API domain>/<path>" by the secure flag.
    std::optional<platform::URL> apiURL(const std::string& path) const;
    // The POST body: `body` then "source=<token>" after "&" (or "?" without a body).
    std::string bodyWithSource(const std::optional<std::string>& body) const;
    static std::string _queryStringWithBase(const std::optional<std::string>& base,
                                            const RVTwitterParameters& parameters, bool prefixed);
    static std::string _encodeString(const std::string& text);
    void _parseXMLForConnection(RVTwitterHTTPURLConnection& connection);
    std::shared_ptr<RVTwitterEngineDelegate> _isValidDelegate() const { return delegate_.lock(); }

    // Connection events (the engine hears every connection it starts).
    void connectionDidReceiveAuthenticationChallenge(RVTwitterHTTPURLConnection& connection,
                                                     const platform::URLAuthenticationChallenge& challenge) override;
    void connectionDidReceiveResponse(RVTwitterHTTPURLConnection& connection,
                                      const platform::URLResponse& response) override;
    void connectionDidReceiveData(RVTwitterHTTPURLConnection& connection, const platform::Data& data) override;
    void connectionDidFinishLoading(RVTwitterHTTPURLConnection& connection) override;
    void connectionDidFailWithError(RVTwitterHTTPURLConnection& connection, const platform::Error& error) override;

private:
    RVTwitterIdentifier send(const char* method, const std::string& path, const RVTwitterParameters& parameters,
                             int requestType, int responseType);
    RVTwitterIdentifier sendWithBody(const std::string& path, const RVTwitterParameters& parameters, int requestType,
                                     int responseType);
    bool challengeIsForAPIHost(const platform::URLProtectionSpace& space) const;

    std::weak_ptr<RVTwitterEngineDelegate> delegate_;
    std::optional<std::string> username_;
    std::optional<std::string> password_;
    std::map<std::string, std::shared_ptr<RVTwitterHTTPURLConnection>> connections_;
    std::string clientName_ = "RVTwitterEngine";
    std::string clientVersion_ = "1.0";
    std::string clientURL_;
    std::string clientSourceToken_ = "rvtwitterengine";
    std::string APIDomain_;
    bool secureConnection_ = true;
    bool clearsCookies_ = false;
};
