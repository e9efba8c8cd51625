/*
 * Runs a signed request to its end on the calling thread and reports once, to didFinish when a
 * response and data came back without error, otherwise to didFail; request, response, error and
 * data stay readable afterwards.
 */
#include "src/share/oauth/oa_data_fetcher.h"

#include "platform/net/url_connection.h"

void OADataFetcher::fetchDataWithRequest(std::shared_ptr<OAMutableURLRequest> request, OAFetchDidFinish didFinish,
                                         OAFetchDidFail didFail) {
    request_ = std::move(request);
    request_->prepare();
    response_.reset();
    error_ = {};
    std::optional<platform::Data> data = platform::URLConnection::sendSynchronousRequest(*request_, &response_, &error_);
    responseData_ = data.value_or(platform::Data{});
    // All three must hold; a 500 with a body still goes to didFinish, with didSucceed false.
    if (response_ && data && !error_.isSet()) {
        OAServiceTicket ticket{request_, response_, response_->statusCode() < 400};
        if (didFinish) didFinish(ticket, responseData_);
    } else {
        OAServiceTicket ticket{request_, response_, false};
        if (didFail) didFail(ticket, error_);
    }
}
