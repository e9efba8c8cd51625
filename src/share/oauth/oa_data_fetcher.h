// OADataFetcher: signs a request and runs it to its end on the calling thread (the main
// thread included: its run loop turns in a private mode meanwhile), then reports:
// a response with its data goes to `didFinish` (the ticket's didSucceed says whether the
// status was below 400); a transport failure goes to `didFail` with the error.
//
//   OADataFetcher fetcher;
//   fetcher.fetchDataWithRequest(request, [](const OAServiceTicket& t, const platform::Data& d) { ... },
//                                [](const OAServiceTicket& t, const platform::Error& e) { ... });
//
// One fetch at a time per fetcher.
#pragma once

#include <memory>
#include <optional>

#include "platform/foundation/data.h"
#include "platform/foundation/error.h"
#include "platform/net/url_response.h"
#include "src/share/oauth/oa_mutable_url_request.h"
#include "src/share/oauth/oa_service_ticket.h"

class OADataFetcher {
public:
    void fetchDataWithRequest(std::shared_ptr<OAMutableURLRequest> request, OAFetchDidFinish didFinish,
                              OAFetchDidFail didFail);

    const std::shared_ptr<OAMutableURLRequest>& request() const { return request_; }
    const std::optional<platform::URLResponse>& response() const { return response_; }
    const platform::Error& error() const { return error_; }
    const platform::Data& responseData() const { return responseData_; }

private:
    std::shared_ptr<OAMutableURLRequest> request_;
    std::optional<platform::URLResponse> response_;
    platform::Error error_;
    platform::Data responseData_;
};
