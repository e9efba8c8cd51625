// FBRequest: one call of the Facebook REST API. A signed call names a method; its
// parameters get "method", "api_key", "v", "format" and, for calls made in the reader's
// session, "session_key", "call_id" and "ss", then "sig" (the MD5 of the sorted pairs and
// a secret). It goes out as a multipart POST (with no closing delimiter, as the service
// reads it) to the secure endpoint, paced by the session's throttle. A call without a
// method (post:params:) is a GET of the given URL with the parameters in its query.
// The XML reply reaches the delegate as values (FBXMLHandler), or as an error for an
// "error_response".
//
//   auto request = FBRequest::requestWithSessionDelegate(session, screen);
//   request->callParams("facebook.fql.query", platform::Value::dictionary({{"query", fql}}));
//   ... screen->requestDidLoad(*request, rows)
//
// A signed call made while the session is not connected fails at once through
// requestDidFailWithError (no call goes out without its session key).
//
// The delegate and the session are held weakly. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/foundation/data.h"
#include "platform/foundation/date.h"
#include "platform/foundation/error.h"
#include "platform/foundation/value.h"
#include "platform/net/url_connection.h"

namespace platform {
class Image;
}

class FBRequest;
class FBSession;

inline constexpr const char* kFBMultipartBoundary = "5a4dzMmm0lWRmFcnErsiBiOnIcHXpzXJUcen2t4u";
inline constexpr const char* kFBRequestErrorDomain = "FBRequestErrorDomain";

// Every method is optional.
class FBRequestDelegate {
public:
    virtual ~FBRequestDelegate() = default;
    virtual void requestLoading(FBRequest& request) {}
    virtual void requestDidReceiveResponse(FBRequest& request, const platform::URLResponse& response) {}
    virtual void requestDidFailWithError(FBRequest& request, const platform::Error& error) {}
    virtual void requestDidLoad(FBRequest& request, const platform::Value& result) {}
    virtual void requestWasCancelled(FBRequest& request) {}
};

class FBRequest : public platform::URLConnectionDelegate, public std::enable_shared_from_this<FBRequest> {
public:
    using DataParam = std::variant<std::monostate, std::shared_ptr<platform::Image>, platform::Data>;

    static constexpr double kTimeoutInterval = 180;

    static std::shared_ptr<FBRequest> request();
    static std::shared_ptr<FBRequest> requestWithDelegate(std::weak_ptr<FBRequestDelegate> delegate);
    static std::shared_ptr<FBRequest> requestWithSession(const std::shared_ptr<FBSession>& session);
    static std::shared_ptr<FBRequest> requestWithSessionDelegate(const std::shared_ptr<FBSession>& session,
                                                                 std::weak_ptr<FBRequestDelegate> delegate);
    explicit FBRequest(std::weak_ptr<FBSession> session);
    ~FBRequest() override;

    void callParams(const std::string& method, const platform::Value& params);
    void callParamsDataParam(const std::string& method, const platform::Value& params, DataParam dataParam);
    void postParams(const std::string& url, const platform::Value& params);
    void cancel();

    std::shared_ptr<FBSession> session() const { return session_.lock(); }
    std::shared_ptr<FBRequestDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<FBRequestDelegate> delegate) { delegate_ = std::move(delegate); }
    const platform::Value& userInfo() const { return userInfo_; }
    void setUserInfo(platform::Value info) { userInfo_ = std::move(info); }
    const std::string& url() const { return url_; }
    const std::optional<std::string>& method() const { return method_; }
    const platform::Value& params() const { return params_; }
    const platform::Date& timestamp() const { return timestamp_; }
    bool loading() const { return bool(connection_); }
    // Calls of any request on their way (the host waits for them before it prints).
    static int requestsLoading();
    std::string description() const;

    // The steps, public for the session's throttle and for tests.
    void connect();
    std::string generateGetURL() const;
    platform::Data generatePostBody() const;
    std::string generateSig() const;
    static std::string generateCallId();
    bool isSpecialMethod() const;
    static std::string urlForMethod(const std::string& method);
    // The reply as values, or nullopt with `error` set (a parse error or an "error_response").
    static std::optional<platform::Value> parseXMLResponse(const platform::Data& data, platform::Error* error);

    void connectionDidReceiveResponse(platform::URLConnection& connection, const platform::URLResponse& response) override;
    void connectionDidReceiveData(platform::URLConnection& connection, const platform::Data& data) override;
    void connectionDidFinishLoading(platform::URLConnection& connection) override;
    void connectionDidFailWithError(platform::URLConnection& connection, const platform::Error& error) override;

private:
    void handleResponseData(const platform::Data& data);
    void failWithError(const platform::Error& error);

    std::weak_ptr<FBSession> session_;
    std::weak_ptr<FBRequestDelegate> delegate_;
    std::string url_;
    std::optional<std::string> method_;
    platform::Value userInfo_;
    platform::Value params_ = platform::Value::dictionary();
    DataParam dataParam_;
    platform::Date timestamp_;
    // Through setConnection, which keeps the count of calls on their way.
    void setConnection(std::shared_ptr<platform::URLConnection> connection);
    std::shared_ptr<platform::URLConnection> connection_;
    platform::Data responseText_;
};
