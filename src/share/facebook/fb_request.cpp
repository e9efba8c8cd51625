/*
 * Builds, signs, sends and reads back one REST API call. callParams fills in the standard
 * parameters and the signature, then hands the request to its session, whose throttle later calls
 * connect; postParams skips signing and sends a GET instead. connect opens a connection with the
 * request itself as that connection's delegate. The reply bytes gather in responseText_ until the
 * load ends, then are parsed as XML and passed to the FBRequest delegate. A file-wide counter,
 * kept only by setConnection, tracks how many requests have a connection open.
 */
#include "src/share/facebook/fb_request.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/digest.h"
#include "platform/foundation/format.h"
#include "platform/foundation/hex.h"
#include "platform/foundation/strings.h"
#include "platform/foundation/url_escape.h"
#include "platform/foundation/xml_parser.h"
#include "platform/net/url_request.h"
#include "platform/ui/image.h"
#include "src/share/facebook/facebook_settings.h"
#include "src/share/facebook/fb_session.h"
#include "src/share/facebook/fb_xml_handler.h"

namespace {

constexpr const char* kAPIVersion = "1.0";
constexpr const char* kAPIFormat = "XML";
constexpr const char* kUserAgent = "FacebookConnect";
constexpr const char* kVideoUploadMethod = "facebook.video.upload";

// Reserved characters are escaped too, so a key or value holding "&", "=" or "?" cannot split a
// query pair; if the escaping fails, the component becomes an empty string.
std::string queryComponent(const std::string& text) {
    return platform::stringByAddingPercentEscapesUsingEncoding(text, platform::StringEncoding::UTF8,
                                                               "!*'();:@&=+$,/?#[]")
        .value_or("");
}

void append(platform::Data& body, std::string_view text) { body.insert(body.end(), text.begin(), text.end()); }

}  // namespace

// --- making -----------------------------------------------------------------------------------------

std::shared_ptr<FBRequest> FBRequest::request() { return requestWithSession(FBSession::session()); }

std::shared_ptr<FBRequest> FBRequest::requestWithDelegate(std::weak_ptr<FBRequestDelegate> delegate) {
    return requestWithSessionDelegate(FBSession::session(), std::move(delegate));
}

std::shared_ptr<FBRequest> FBRequest::requestWithSession(const std::shared_ptr<FBSession>& session) {
    return std::make_shared<FBRequest>(session);
}

std::shared_ptr<FBRequest> FBRequest::requestWithSessionDelegate(const std::shared_ptr<FBSession>& session,
                                                                 std::weak_ptr<FBRequestDelegate> delegate) {
    auto made = requestWithSession(session);
    made->setDelegate(std::move(delegate));
    return made;
}

FBRequest::FBRequest(std::weak_ptr<FBSession> session) : session_(std::move(session)) {}

namespace {
// Changed only in setConnection, so it rises and falls with connection_ across every request.
int loadingRequests = 0;  // main thread only
}  // namespace

// Cancels without calling requestWasCancelled, and goes through setConnection so the loading count
// drops.
FBRequest::~FBRequest() {
    if (connection_) connection_->cancel();
    setConnection(nullptr);
}

int FBRequest::requestsLoading() { return loadingRequests; }

void FBRequest::setConnection(std::shared_ptr<platform::URLConnection> connection) {
    // Adds one when going from no connection to one, subtracts one for the reverse, and nets zero
    // when one connection replaces another or none replaces none.
    loadingRequests += int(bool(connection)) - int(bool(connection_));
    connection_ = std::move(connection);
}

std::string FBRequest::description() const { return platform::format("<FBRequest %@>", method_.value_or(url_)); }

// --- calls --------------------------------------------------------------------------------------------

void FBRequest::callParams(const std::string& method, const platform::Value& params) {
    callParamsDataParam(method, params, std::monostate{});
}

void FBRequest::callParamsDataParam(const std::string& method, const platform::Value& params, DataParam dataParam) {
    auto owner = session();
    // The URL is set before the checks, so even a call that fails here shows its endpoint in url()
    // and description.
    url_ = urlForMethod(method);
    method_ = method;
    // A params value that is not a dictionary is replaced by an empty one rather than rejected.
    params_ = params.isDictionary() ? params : platform::Value::dictionary();
    dataParam_ = std::move(dataParam);

    params_.set("method", method);
    params_.set("api_key", owner ? owner->apiKey() : std::string());
    params_.set("v", kAPIVersion);
    params_.set("format", kAPIFormat);
    // Only facebook.auth.getSession and facebook.auth.createToken are exempt: they are the calls
    // that make a session, so they are signed without session_key, call_id or ss.
    if (!isSpecialMethod()) {
        // Never sent without the session key it is made for.
        if (!owner || !owner->isConnected()) {
            failWithError(platform::Error::withDescription(kFBRequestErrorDomain, 1, "The session is not connected"));
            return;
        }
        params_.set("session_key", *owner->sessionKey());
        // Whole seconds rounded, so two calls made within about a second can share a call_id.
        params_.set("call_id", generateCallId());
        if (owner->sessionSecret()) params_.set("ss", "1");
    }
    // Set last, so the signature covers every other parameter; sig itself is not yet in params_
    // while generateSig runs.
    params_.set("sig", generateSig());
    // The session's throttle calls connect now or later; without a live session nothing is sent.
    if (owner) owner->send(shared_from_this());
}

void FBRequest::postParams(const std::string& url, const platform::Value& params) {
    url_ = url;
    // With no method, connect builds a GET from url_ and the parameters instead of a POST body.
    method_.reset();
    params_ = params.isDictionary() ? params : platform::Value::dictionary();
    dataParam_ = std::monostate{};
    // With a session the GET is throttled like any call; without one it starts at once.
    if (auto owner = session())
        owner->send(shared_from_this());
    else
        connect();
}

void FBRequest::cancel() {
    // Only a request with an open connection can be cancelled; otherwise the delegate hears
    // nothing.
    if (!connection_) return;
    // Held so the request survives the delegate dropping its last reference during
    // requestWasCancelled.
    auto keep = shared_from_this();
    connection_->cancel();
    setConnection(nullptr);
    if (auto d = delegate()) d->requestWasCancelled(*this);
}

// --- building ------------------------------------------------------------------------------------------

std::string FBRequest::urlForMethod(const std::string& method) {
    // Video uploads go to their own host from the settings; every other method goes to the secure
    // REST endpoint.
    if (method == kVideoUploadMethod)
        return "https://" + platform::Settings::value(kFacebookVideoHostSetting) + "/restserver.php";
    return FBSession::apiSecureURL().absoluteString();
}

bool FBRequest::isSpecialMethod() const {
    return method_ == "facebook.auth.getSession" || method_ == "facebook.auth.createToken";
}

std::string FBRequest::generateCallId() { return platform::format("%.0f", platform::Date::now().seconds); }

std::string FBRequest::generateSig() const {
    std::vector<std::string> keys;
    for (const auto& [key, value] : params_.asDictionary()) keys.push_back(key);
    // Keys sort case-insensitively, only string values take part, and pairs are joined with no
    // separator before the secret. For {v:"1.0", api_key:"k", method:"m"} the text is
    // "api_key=kmethod=mv=1.0" followed by the secret, and the result is its MD5 in hex.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const std::string& a, const std::string& b) { return platform::caseInsensitiveCompare(a, b) < 0; });
    std::string joined;
    for (const auto& key : keys)
        if (const platform::ValueString* value = params_[key].stringIf()) joined += key + "=" + *value;
    auto owner = session();
    // Session-making calls use the application secret when there is one; other calls prefer the
    // session secret and fall back to the application secret. With neither, the pairs alone are
    // hashed.
    if (owner) {
        if (isSpecialMethod()) {
            if (owner->apiSecret()) joined += *owner->apiSecret();
        } else if (owner->sessionSecret()) {
            joined += *owner->sessionSecret();
        } else if (owner->apiSecret()) {
            joined += *owner->apiSecret();
        }
    }
    return platform::hexString(platform::md5(joined));
}

std::string FBRequest::generateGetURL() const {
    std::string url = url_;
    bool first = url.find('?') == std::string::npos;
    for (const auto& [key, value] : params_.asDictionary()) {
        url += first ? "?" : "&";
        first = false;
        url += queryComponent(key) + "=" + queryComponent(value.stringValue());
    }
    return url;
}

platform::Data FBRequest::generatePostBody() const {
    platform::Data body;
    const std::string separator = platform::format("\r\n--%@\r\n", kFBMultipartBoundary);
    // Opens with the boundary; each field is a form-data part named by its key and closed by CRLF,
    // "--" and the boundary.
    append(body, platform::format("--%@\r\n", kFBMultipartBoundary));
    for (const auto& [key, value] : params_.asDictionary()) {
        append(body, platform::format("Content-Disposition: form-data; name=\"%@\"\r\n\r\n", key));
        append(body, value.stringValue());
        append(body, separator);
    }
    if (const auto* image = std::get_if<std::shared_ptr<platform::Image>>(&dataParam_)) {
        append(body, "Content-Disposition: form-data; filename=\"photo\"\r\n");
        append(body, "Content-Type: image/png\r\n\r\n");
        // An image that is null or has no PNG form still gets its part headers, with an empty
        // body.
        if (*image)
            if (auto png = platform::ImagePNGRepresentation(**image)) body.insert(body.end(), png->begin(), png->end());
        append(body, separator);
    } else if (const auto* data = std::get_if<platform::Data>(&dataParam_)) {
        // Raw data goes in as a file part named "data" with an unknown content type.
        append(body, "Content-Disposition: form-data; filename=\"data\"\r\n");
        append(body, "Content-Type: content/unknown\r\n\r\n");
        body.insert(body.end(), data->begin(), data->end());
        append(body, separator);
    }
    return body;
}

void FBRequest::connect() {
    // Held because the delegate callbacks and the connection setup may release the last outside
    // reference.
    auto keep = shared_from_this();
    if (auto d = delegate()) d->requestLoading(*this);
    // A signed call posts to the bare endpoint; a GET carries its parameters in the address.
    auto address = platform::URL::URLWithString(method_ ? url_ : generateGetURL());
    if (!address) {
        failWithError(platform::Error::withDescription(kFBRequestErrorDomain, 2, "The request's address is not valid"));
        return;
    }
    platform::URLRequest request(*address, platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData,
                                 kTimeoutInterval);
    request.setValueForHTTPHeaderField(kUserAgent, "User-Agent");
    if (method_) {
        request.setHTTPMethod("POST");
        request.setValueForHTTPHeaderField(platform::format("multipart/form-data; boundary=%@", kFBMultipartBoundary),
                                           "Content-Type");
        request.setHTTPBody(generatePostBody());
    }
    // Stamped just before the connection starts; the session's throttle reads it right after
    // connect returns, to mark the start of a burst.
    timestamp_ = platform::Date::now();
    setConnection(platform::URLConnection::create(request, shared_from_this(), true));
}

// --- the reply -----------------------------------------------------------------------------------------

void FBRequest::connectionDidReceiveResponse(platform::URLConnection&, const platform::URLResponse& response) {
    // Each new response restarts the body, so only the bytes after the last response are parsed.
    responseText_.clear();
    if (auto d = delegate()) d->requestDidReceiveResponse(*this, response);
}

void FBRequest::connectionDidReceiveData(platform::URLConnection&, const platform::Data& data) {
    responseText_.insert(responseText_.end(), data.begin(), data.end());
}

void FBRequest::connectionDidFinishLoading(platform::URLConnection&) {
    auto keep = shared_from_this();
    // The buffer is moved out and cleared, and the connection dropped, before parsing, so the
    // delegate sees loading() false and may send the request again from its callback.
    platform::Data data = std::move(responseText_);
    responseText_.clear();
    setConnection(nullptr);
    handleResponseData(data);
}

void FBRequest::connectionDidFailWithError(platform::URLConnection&, const platform::Error& error) {
    auto keep = shared_from_this();
    responseText_.clear();
    // The connection is dropped before the delegate is told, as on success.
    setConnection(nullptr);
    failWithError(error);
}

std::optional<platform::Value> FBRequest::parseXMLResponse(const platform::Data& data, platform::Error* error) {
    FBXMLHandler handler;
    platform::XMLParser parser(data);
    parser.setDelegate(&handler);
    if (!parser.parse()) {
        // The parser's own error wins; otherwise the handler's parse error is used.
        platform::Error::set(error, parser.parserError().isSet() ? parser.parserError() : handler.parseError());
        return std::nullopt;
    }
    // An "error_response" root becomes an error whose domain is the API host setting and whose
    // code is error_code; its info carries error_msg as the description, plus request_args.
    if (handler.rootName() == "error_response") {
        const platform::Value& root = handler.rootObject();
        platform::Value info = platform::Value::dictionary(
            {{platform::kLocalizedDescriptionKey, root["error_msg"]}, {"request_args", root["request_args"]}});
        platform::Error::set(error, platform::Error(platform::Settings::value(kFacebookAPIHostSetting),
                                                    root["error_code"].intValue(), info));
        return std::nullopt;
    }
    // On success any error passed in is cleared, so a caller may reuse one Error.
    platform::Error::clear(error);
    return handler.rootObject();
}

void FBRequest::handleResponseData(const platform::Data& data) {
    platform::Error error;
    // A parse failure or an error_response goes to requestDidFailWithError; otherwise the root
    // values go to requestDidLoad.
    auto result = parseXMLResponse(data, &error);
    if (!result) return failWithError(error);
    if (auto d = delegate()) d->requestDidLoad(*this, *result);
}

void FBRequest::failWithError(const platform::Error& error) {
    // With no live delegate the failure is dropped.
    if (auto d = delegate()) d->requestDidFailWithError(*this, error);
}
