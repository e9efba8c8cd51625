// RVTwitterHTTPURLConnection: one request of the Twitter engine in flight: the URL
// connection, the reply body gathered so far, the request and response types, and a new
// identifier by which the engine and its delegate know it. It hands the connection's
// events to its engine.
//
// Owned by the engine's table of live connections; used on the thread that started it.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/data.h"
#include "platform/net/url_connection.h"

class RVTwitterHTTPURLConnectionOwner;

class RVTwitterHTTPURLConnection : public platform::URLConnectionDelegate,
                                   public std::enable_shared_from_this<RVTwitterHTTPURLConnection> {
public:
    // Starts the request; null when no connection can be made for it.
    static std::shared_ptr<RVTwitterHTTPURLConnection> initWithRequestDelegateRequestTypeResponseType(
        const platform::URLRequest& request, std::weak_ptr<RVTwitterHTTPURLConnectionOwner> delegate, int requestType,
        int responseType);

    const platform::Data& data() const { return data_; }
    const std::string& identifier() const { return identifier_; }
    const platform::URL& URL() const { return url_; }
    int requestType() const { return requestType_; }
    int responseType() const { return responseType_; }
    void appendData(const platform::Data& data) { data_.insert(data_.end(), data.begin(), data.end()); }
    void resetDataLength() { data_.clear(); }
    // "<request type's text> (<identifier>)".
    std::string description() const;

    void cancel();

    void connectionDidReceiveAuthenticationChallenge(platform::URLConnection&,
                                                     const platform::URLAuthenticationChallenge& challenge) override;
    void connectionDidReceiveResponse(platform::URLConnection&, const platform::URLResponse& response) override;
    void connectionDidReceiveData(platform::URLConnection&, const platform::Data& data) override;
    void connectionDidFinishLoading(platform::URLConnection&) override;
    void connectionDidFailWithError(platform::URLConnection&, const platform::Error& error) override;

    RVTwitterHTTPURLConnection(platform::URL url, std::weak_ptr<RVTwitterHTTPURLConnectionOwner> delegate,
                               int requestType, int responseType);

private:
    std::weak_ptr<RVTwitterHTTPURLConnectionOwner> delegate_;
    std::shared_ptr<platform::URLConnection> connection_;
    platform::Data data_;
    int requestType_;
    int responseType_;
    std::string identifier_;
    platform::URL url_;
};

// The side of the engine that hears a connection's events.
class RVTwitterHTTPURLConnectionOwner {
public:
    virtual ~RVTwitterHTTPURLConnectionOwner() = default;
    virtual void connectionDidReceiveAuthenticationChallenge(RVTwitterHTTPURLConnection& connection,
                                                             const platform::URLAuthenticationChallenge& challenge) = 0;
    virtual void connectionDidReceiveResponse(RVTwitterHTTPURLConnection& connection,
                                              const platform::URLResponse& response) = 0;
    virtual void connectionDidReceiveData(RVTwitterHTTPURLConnection& connection, const platform::Data& data) = 0;
    virtual void connectionDidFinishLoading(RVTwitterHTTPURLConnection& connection) = 0;
    virtual void connectionDidFailWithError(RVTwitterHTTPURLConnection& connection, const platform::Error& error) = 0;
};
