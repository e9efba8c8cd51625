/*
 * RVTwitterEngine's core: its settings, the building of API requests, the table of open
 * connections, and the routing of connection and parser events to the delegate. An operation calls
 * the request builder, which makes a URLRequest and passes it to startConnection. startConnection
 * files the connection in connections_ under its identifier. A response of 400 or above, a 304 or
 * a generic reply ends the request early. Otherwise data accumulates until loading finishes, and
 * the body goes either to the image path or to the XML parser. The parser's results come back by
 * response type. connections_ owns each connection until it finishes, fails or is closed. The
 * delegate is held weakly and locked for each report.
 */
#include "src/share/twitter/rv_twitter_engine.h"

#include "platform/foundation/concatenated.h"
#include "platform/foundation/date_format.h"
#include "platform/foundation/url_escape.h"
#include "platform/net/http_cookie_storage.h"
#include "platform/ui/image.h"
#include "src/share/twitter/data_base64.h"
#include "src/share/twitter/rv_twitter_reply_parsing.h"
#include "src/share/twitter/rv_twitter_types.h"

namespace {

// Domain of the error reported for a status of 400 or above; the status itself is the error's
// code.
constexpr const char* kHTTPErrorDomain = "HTTP";

}  // namespace

// The engine must be owned by a shared_ptr: its handlers call shared_from_this and its requests
// pass weak_from_this, and this factory makes one that way.
std::shared_ptr<RVTwitterEngine> RVTwitterEngine::twitterEngineWithDelegate(
    std::weak_ptr<RVTwitterEngineDelegate> delegate) {
    return std::make_shared<RVTwitterEngine>(std::move(delegate));
}

// Client URL, API host and scheme start from the settings. Client name, version and source token
// keep their in-class defaults until setClientNameVersionURLToken.
RVTwitterEngine::RVTwitterEngine(std::weak_ptr<RVTwitterEngineDelegate> delegate)
    : delegate_(std::move(delegate)),
      clientURL_(platform::Settings::value(kTwitterClientURLSetting)),
      APIDomain_(platform::Settings::value(kTwitterAPIHostSetting)),
      secureConnection_(platform::Settings::boolValue(kTwitterSecureConnectionSetting)) {}

RVTwitterEngine::~RVTwitterEngine() {
    // With the delegate dropped first, any event that reaches the engine while connections are
    // cancelled finds no delegate to report to.
    delegate_.reset();
    for (auto& [identifier, connection] : connections_) connection->cancel();
}

// --- settings ------------------------------------------------------------------------------

void RVTwitterEngine::setAPIDomain(std::optional<std::string> domain) {
    APIDomain_ = domain && !domain->empty() ? std::move(*domain) : platform::Settings::value(kTwitterAPIHostSetting);
}

void RVTwitterEngine::setClientNameVersionURLToken(std::string name, std::string version, std::string url,
                                                   std::string token) {
    clientName_ = std::move(name);
    clientVersion_ = std::move(version);
    clientURL_ = std::move(url);
    clientSourceToken_ = std::move(token);
}

void RVTwitterEngine::setUsernamePassword(std::optional<std::string> username, std::optional<std::string> password) {
    username_ = std::move(username);
    password_ = std::move(password);
    if (!clearsCookies_) return;
    // Only the cookies of the scheme and host in force at this call are removed, so when both
    // change, set the domain and the scheme before the credentials.
    auto url = platform::URL::URLWithString((secureConnection_ ? "https://" : "http://") + APIDomain_);
    if (!url) return;
    auto storage = platform::HTTPCookieStorage::sharedHTTPCookieStorage();
    for (const platform::HTTPCookie& cookie : storage->cookiesForURL(*url)) storage->deleteCookie(cookie);
}

// --- connections -----------------------------------------------------------------------------

std::vector<std::string> RVTwitterEngine::connectionIdentifiers() const {
    std::vector<std::string> identifiers;
    // Identifiers come out sorted, as the map keeps them.
    for (const auto& [identifier, connection] : connections_) identifiers.push_back(identifier);
    return identifiers;
}

void RVTwitterEngine::closeConnection(const std::string& identifier) {
    auto found = connections_.find(identifier);
    if (found == connections_.end()) return;
    // The connection leaves the map before cancel. The local pointer keeps it alive through cancel
    // even if the map held its last reference. An unknown identifier does nothing.
    auto connection = std::move(found->second);
    connections_.erase(found);
    connection->cancel();
}

void RVTwitterEngine::closeAllConnections() {
    // The loop works on a local copy, so it does not depend on connections_ while connections are
    // cancelled. clear puts the moved-from map in a known empty state.
    auto connections = std::move(connections_);
    connections_.clear();
    for (auto& [identifier, connection] : connections) connection->cancel();
}

// --- requests ----------------------------------------------------------------------------------

std::string RVTwitterEngine::_encodeString(const std::string& text) {
    // Escapes with UTF-8, also escaping these reserved characters so a value cannot break the
    // query: "a&b=c" becomes "a%26b%3Dc". If escaping fails, the text goes out unescaped.
    return platform::stringByAddingPercentEscapesUsingEncoding(text, platform::StringEncoding::UTF8,
                                                               ";/?:@&=$+{}<>,")
        .value_or(text);
}

std::string RVTwitterEngine::_queryStringWithBase(const std::optional<std::string>& base,
                                                  const RVTwitterParameters& parameters, bool prefixed) {
    // Example: base "favorites.xml" with {{"page","2"},{"count","5"}}, prefixed, gives
    // "favorites.xml?page=2&count=5". No base and not prefixed gives "page=2&count=5", the form
    // used for POST bodies. Keys are not escaped.
    std::string text = base.value_or("");
    bool first = true;
    for (const auto& [key, value] : parameters) {
        text += first ? (prefixed ? "?" : "") : "&";
        first = false;
        text += key + "=" + _encodeString(value);
    }
    return text;
}

std::string RVTwitterEngine::_dateToHTTP(platform::Date date) { return platform::httpDateString(date); }

std::optional<platform::Date> RVTwitterEngine::_HTTPToDate(const std::string& text) {
    return platform::dateFromHTTPDateString(text);
}

std::optional<platform::URL> RVTwitterEngine::apiURL(const std::string& path) const {
    // An empty path yields "<scheme>://<domain>/". A domain that makes no valid URL gives nullopt,
    // and every request on it fails to start.
    return platform::URL::URLWithString(std::string(secureConnection_ ? "https" : "http") + "://" + APIDomain_ + "/" +
                                        path);
}

std::string RVTwitterEngine::bodyWithSource(const std::optional<std::string>& body) const {
    std::string text = body.value_or("");
    // With the default token, body "status=hi" gives "status=hi&source=rvtwitterengine", and no
    // body gives "?source=rvtwitterengine". An empty token leaves the body as given.
    if (!clientSourceToken_.empty()) text += platform::concatenated(body ? "&" : "?", "source=", clientSourceToken_);
    return text;
}

RVTwitterIdentifier RVTwitterEngine::_sendRequestWithMethodPathQueryParametersBodyRequestTypeResponseType(
    const std::optional<std::string>& method, const std::string& path, const RVTwitterParameters& parameters,
    const std::optional<std::string>& body, int requestType, int responseType) {
    // Parameters go in the query even for POST; sendWithBody repeats them in the body.
    std::string fullPath = parameters.empty() ? path : _queryStringWithBase(path, parameters, true);
    auto url = apiURL(fullPath);
    // If no URL can be built, nothing starts and the caller gets nullopt.
    if (!url) return std::nullopt;
    // Never answered from the local cache, and timed out by kRequestTimeout.
    platform::URLRequest request(*url, platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, kRequestTimeout);
    // Without a method, the request keeps the platform's default method and gets no body.
    if (method) request.setHTTPMethod(*method);
    // Cookie handling is off for the request, so authentication comes only from the header built
    // below.
    request.setHTTPShouldHandleCookies(false);
    request.setValueForHTTPHeaderField(clientName_, "X-Twitter-Client");
    request.setValueForHTTPHeaderField(clientVersion_, "X-Twitter-Client-Version");
    request.setValueForHTTPHeaderField(clientURL_, "X-Twitter-Client-URL");
    // Both parts are needed; with either missing, the request goes out without credentials.
    if (username_ && password_) {
        // One line, however long the credentials: a line break would end the header.
        std::string credentials = *username_ + ":" + *password_;
        request.setValueForHTTPHeaderField(
            "Basic " + base64EncodingWithLineLength(platform::dataFromString(credentials), 0), "Authorization");
    }
    // Only a POST gets a body, and it ends with the source token when one is set.
    if (method == "POST") request.setHTTPBody(platform::dataFromString(bodyWithSource(body)));
    return startConnection(request, requestType, responseType);
}

RVTwitterIdentifier RVTwitterEngine::startConnection(const platform::URLRequest& request, int requestType,
                                                     int responseType) {
    // The connection is handed the engine as a weak pointer, and its events come back to the
    // handlers below. A connection that cannot be created starts nothing.
    auto connection = RVTwitterHTTPURLConnection::initWithRequestDelegateRequestTypeResponseType(
        request, weak_from_this(), requestType, responseType);
    if (!connection) return std::nullopt;
    // The map holds the owning reference until the connection finishes, fails or is closed.
    connections_[connection->identifier()] = connection;
    return connection->identifier();
}

// --- connection events ---------------------------------------------------------------------------

bool RVTwitterEngine::challengeIsForAPIHost(const platform::URLProtectionSpace& space) const {
    auto api = apiURL("");
    if (!api || !api->host()) return false;
    int port = api->port().value_or(secureConnection_ ? 443 : 80);
    std::string host = *api->host(), challenged = space.host();
    for (char& c : host) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : challenged) c = char(std::tolower(static_cast<unsigned char>(c)));
    return host == challenged && port == space.port();
}

void RVTwitterEngine::connectionDidReceiveAuthenticationChallenge(RVTwitterHTTPURLConnection&,
                                                                  const platform::URLAuthenticationChallenge& challenge) {
    // The credentials are the API's: an image on another host never gets them.
    if (challenge.previousFailureCount() > 0 || challenge.proposedCredential() || !username_ || !password_ ||
        !challengeIsForAPIHost(challenge.protectionSpace())) {
        // After a past failure the credentials were already refused, so they are not offered
        // again. When a proposed credential is present, the engine adds none of its own.
        challenge.continueWithoutCredential();
        return;
    }
    // The credential persists for the session only.
    challenge.useCredential({*username_, *password_, platform::URLCredentialPersistence::ForSession});
}

void RVTwitterEngine::connectionDidReceiveResponse(RVTwitterHTTPURLConnection& connection,
                                                   const platform::URLResponse& response) {
    // Both pointers keep the engine and the connection alive to the end of this method, since the
    // delegate calls and closeConnection may drop their other references.
    auto keep = shared_from_this();
    auto alive = connection.shared_from_this();
    // Each response resets the connection's data length before its body arrives.
    connection.resetDataLength();
    int status = response.statusCode();
    std::string identifier = connection.identifier();
    // A status of 400 or above ends the request as an error, e.g. 401 gives Error("HTTP", 401).
    // The connection is then closed without parsing a body.
    if (status >= 400) {
        if (auto delegate = _isValidDelegate())
            delegate->requestFailedWithError(identifier, platform::Error(kHTTPErrorDomain, status));
        closeConnection(identifier);
        return;
    }
    // A 304, or a request with a generic response type, succeeds on the response alone. For 304
    // the delegate also gets an empty array through the usual dispatch by response type. Other
    // statuses wait for the body.
    if (status == 304 || connection.responseType() == RVTwitterGenericResponse) {
        if (auto delegate = _isValidDelegate()) delegate->requestSucceeded(identifier);
        if (status == 304)
            parsingSucceededForRequestOfResponseTypeWithParsedObjects(identifier, connection.responseType(),
                                                                      platform::Value::array());
        closeConnection(identifier);
    }
}

void RVTwitterEngine::connectionDidReceiveData(RVTwitterHTTPURLConnection& connection, const platform::Data& data) {
    // Data accumulates on the connection until it finishes loading.
    connection.appendData(data);
}

void RVTwitterEngine::connectionDidFinishLoading(RVTwitterHTTPURLConnection& connection) {
    auto keep = shared_from_this();
    auto alive = connection.shared_from_this();
    // The connection leaves the map first; alive keeps it usable for the rest of this method.
    connections_.erase(connection.identifier());
    // Success is reported before parsing, so requestSucceeded precedes any records or image. An
    // empty body ends with that alone.
    if (auto delegate = _isValidDelegate()) delegate->requestSucceeded(connection.identifier());
    if (connection.data().empty()) return;
    if (connection.responseType() == RVTwitterImageResponse) {
        // The image is null when the data is no image, and the delegate still hears of the
        // request.
        auto image = platform::Image::imageWithData(connection.data());
        if (auto delegate = _isValidDelegate()) delegate->imageReceivedForRequest(image, connection.identifier());
        return;
    }
    _parseXMLForConnection(connection);
}

void RVTwitterEngine::connectionDidFailWithError(RVTwitterHTTPURLConnection& connection, const platform::Error& error) {
    auto keep = shared_from_this();
    auto alive = connection.shared_from_this();
    // The failed connection leaves the map before the delegate hears the error.
    connections_.erase(connection.identifier());
    if (auto delegate = _isValidDelegate()) delegate->requestFailedWithError(connection.identifier(), error);
}

// --- parsing ----------------------------------------------------------------------------------------

void RVTwitterEngine::_parseXMLForConnection(RVTwitterHTTPURLConnection& connection) {
    // The parser gets the engine as a weak pointer, together with the identifier and types. It
    // reports back through parsingSucceeded… or parsingFailed… below.
    parseTwitterReply(RVTwitterParserFamily::EventDriven, connection.data(), weak_from_this(), connection.identifier(),
                      connection.requestType(), connection.responseType());
}

void RVTwitterEngine::parsingSucceededForRequestOfResponseTypeWithParsedObjects(const std::string& identifier,
                                                                               int responseType,
                                                                               const platform::Value& parsedObjects) {
    // With no live delegate, the parsed records are dropped.
    auto delegate = _isValidDelegate();
    if (!delegate) return;
    // Singular and plural kinds share a delegate method. Generic, image and any other type reach
    // nothing here.
    switch (responseType) {
        case RVTwitterStatusesResponse:
        case RVTwitterStatusResponse:
            return delegate->statusesReceivedForRequest(parsedObjects, identifier);
        case RVTwitterUsersResponse:
        case RVTwitterUserResponse:
            return delegate->userInfoReceivedForRequest(parsedObjects, identifier);
        case RVTwitterDirectMessagesResponse:
        case RVTwitterDirectMessageResponse:
            return delegate->directMessagesReceivedForRequest(parsedObjects, identifier);
        case RVTwitterMiscellaneousResponse:
            return delegate->miscInfoReceivedForRequest(parsedObjects, identifier);
        default:
            return;
    }
}

void RVTwitterEngine::parsingFailedForRequestOfResponseTypeWithError(const std::string& identifier, int,
                                                                    const platform::Error& error) {
    if (auto delegate = _isValidDelegate()) delegate->requestFailedWithError(identifier, error);
}
