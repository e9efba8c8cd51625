/*
 * Wraps one platform URL connection for the Twitter engine. The static factory builds the object
 * and then starts the platform connection with this object as its delegate. Each platform event is
 * passed on to an owner that is held weakly, so once the owner is gone its events are simply
 * dropped. Finish, failure and cancel() each release the platform connection; for finish and
 * failure this happens before the owner hears of it.
 */
#include "src/share/twitter/rv_twitter_http_url_connection.h"

#include "src/share/twitter/rv_twitter_types.h"
#include "src/share/twitter/string_uuid.h"

namespace {

// Turns a request type into the text that opens description(). Any type not listed reads as
// "Twitter other action".
const char* requestTypeText(int requestType) {
    switch (requestType) {
        case RVTwitterStatuses: return "Twitter statuses timeline request";
        case RVTwitterDirectMessages: return "Twitter direct messages timeline request";
        case RVTwitterAccountRequest: return "Twitter account action request";
        case RVTwitterUserInfoRequest: return "Twitter user information request";
        case RVTwitterStatusSend: return "Twitter status send";
        case RVTwitterDirectMessageSend: return "Twitter direct message send";
        default: return "Twitter other action";
    }
}

}  // namespace

RVTwitterHTTPURLConnection::RVTwitterHTTPURLConnection(platform::URL url,
                                                       std::weak_ptr<RVTwitterHTTPURLConnectionOwner> delegate,
                                                       int requestType, int responseType)
    : delegate_(std::move(delegate)),
      requestType_(requestType),
      responseType_(responseType),
      identifier_(stringWithNewUUID()),
      url_(std::move(url)) {}

std::shared_ptr<RVTwitterHTTPURLConnection> RVTwitterHTTPURLConnection::initWithRequestDelegateRequestTypeResponseType(
    const platform::URLRequest& request, std::weak_ptr<RVTwitterHTTPURLConnectionOwner> delegate, int requestType,
    int responseType) {
    // When the platform says it cannot handle the request, this returns null, and no object or
    // identifier is made.
    if (!platform::URLConnection::canHandleRequest(request)) return nullptr;
    // The object must already be a shared_ptr here, because the next step hands it to the platform
    // connection as that connection's delegate.
    auto connection =
        std::make_shared<RVTwitterHTTPURLConnection>(request.url(), std::move(delegate), requestType, responseType);
    connection->connection_ = platform::URLConnection::connectionWithRequest(request, connection);
    return connection;
}

std::string RVTwitterHTTPURLConnection::description() const {
    return std::string(requestTypeText(requestType_)) + " (" + identifier_ + ")";
}

void RVTwitterHTTPURLConnection::cancel() {
    // Cancels and then releases the platform connection, so a second cancel, or a cancel after the
    // load has ended, does nothing.
    if (connection_) connection_->cancel();
    connection_.reset();
}

void RVTwitterHTTPURLConnection::connectionDidReceiveAuthenticationChallenge(
    platform::URLConnection&, const platform::URLAuthenticationChallenge& challenge) {
    // With no live owner, the challenge is answered by going on without a credential, so the load
    // is not left waiting for an answer that will never come.
    if (auto owner = delegate_.lock())
        owner->connectionDidReceiveAuthenticationChallenge(*this, challenge);
    else
        challenge.continueWithoutCredential();
}

void RVTwitterHTTPURLConnection::connectionDidReceiveResponse(platform::URLConnection&,
                                                              const platform::URLResponse& response) {
    // Holds a strong reference for the length of the owner's call. The owner's table may drop this
    // connection inside the callback, and the object must outlive its own member function.
    auto self = shared_from_this();
    if (auto owner = delegate_.lock()) owner->connectionDidReceiveResponse(*this, response);
}

void RVTwitterHTTPURLConnection::connectionDidReceiveData(platform::URLConnection&, const platform::Data& data) {
    auto self = shared_from_this();
    if (auto owner = delegate_.lock()) owner->connectionDidReceiveData(*this, data);
}

void RVTwitterHTTPURLConnection::connectionDidFinishLoading(platform::URLConnection&) {
    auto self = shared_from_this();
    // Released before the owner is told, so a cancel() made in response finds no platform
    // connection to cancel.
    connection_.reset();
    if (auto owner = delegate_.lock()) owner->connectionDidFinishLoading(*this);
}

void RVTwitterHTTPURLConnection::connectionDidFailWithError(platform::URLConnection&, const platform::Error& error) {
    auto self = shared_from_this();
    connection_.reset();
    if (auto owner = delegate_.lock()) owner->connectionDidFailWithError(*this, error);
}
