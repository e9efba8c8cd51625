// OAAsynchronousDataFetcher: signs a request and runs it on the current thread's run
// loop, reporting when it ends: the response and its data to `didFinish` (didSucceed for
// a status below 400), a transport failure to `didFail` with the error. When no
// connection can be made at all, `didFail` gets a ticket without a response and an empty
// error.
//
//   auto fetcher = OAAsynchronousDataFetcher::asynchronousFetcherWithRequest(request, onFinish, onFail);
//   fetcher->start();           // the fetch keeps the fetcher alive until it ends
//   ...
//   fetcher->cancel();          // nothing is reported after this
//
// Used on the thread that started it.
#pragma once

#include <memory>
#include <optional>

#include "platform/net/url_connection.h"
#include "src/share/oauth/oa_mutable_url_request.h"
#include "src/share/oauth/oa_service_ticket.h"

class OAAsynchronousDataFetcher : public platform::URLConnectionDelegate,
                                  public std::enable_shared_from_this<OAAsynchronousDataFetcher> {
public:
    static std::shared_ptr<OAAsynchronousDataFetcher> asynchronousFetcherWithRequest(
        std::shared_ptr<OAMutableURLRequest> request, OAFetchDidFinish didFinish, OAFetchDidFail didFail);
    OAAsynchronousDataFetcher(std::shared_ptr<OAMutableURLRequest> request, OAFetchDidFinish didFinish,
                              OAFetchDidFail didFail);

    void start();
    void cancel();

    const std::shared_ptr<OAMutableURLRequest>& request() const { return request_; }
    const std::optional<platform::URLResponse>& response() const { return response_; }
    const platform::Data& responseData() const { return responseData_; }

    void connectionDidReceiveResponse(platform::URLConnection&, const platform::URLResponse& response) override;
    void connectionDidReceiveData(platform::URLConnection&, const platform::Data& data) override;
    void connectionDidFinishLoading(platform::URLConnection&) override;
    void connectionDidFailWithError(platform::URLConnection&, const platform::Error& error) override;

private:
    std::shared_ptr<OAMutableURLRequest> request_;
    OAFetchDidFinish didFinish_;
    OAFetchDidFail didFail_;
    std::shared_ptr<platform::URLConnection> connection_;
    std::optional<platform::URLResponse> response_;
    platform::Data responseData_;
};
