/*
 * Runs a signed request asynchronously. start signs with prepare, cancels and drops any earlier
 * connection, response and data, then opens a connection with the fetcher as delegate. The
 * callbacks collect the response and its bytes and end in either didFinish or didFail, releasing
 * the connection first so that a later cancel does nothing.
 */
#include "src/share/oauth/oa_asynchronous_data_fetcher.h"

std::shared_ptr<OAAsynchronousDataFetcher> OAAsynchronousDataFetcher::asynchronousFetcherWithRequest(
    std::shared_ptr<OAMutableURLRequest> request, OAFetchDidFinish didFinish, OAFetchDidFail didFail) {
    return std::make_shared<OAAsynchronousDataFetcher>(std::move(request), std::move(didFinish), std::move(didFail));
}

OAAsynchronousDataFetcher::OAAsynchronousDataFetcher(std::shared_ptr<OAMutableURLRequest> request,
                                                     OAFetchDidFinish didFinish, OAFetchDidFail didFail)
    : request_(std::move(request)), didFinish_(std::move(didFinish)), didFail_(std::move(didFail)) {}

void OAAsynchronousDataFetcher::start() {
    request_->prepare();
    if (connection_) connection_->cancel();
    connection_.reset();
    response_.reset();
    responseData_.clear();
    // Without a connection the failure is reported at once, with no response and an empty error.
    if (!platform::URLConnection::canHandleRequest(*request_)) {
        if (didFail_) didFail_(OAServiceTicket{request_, std::nullopt, false}, platform::Error{});
        return;
    }
    // shared_from_this needs the fetcher to be owned by a shared_ptr, as the factory makes it.
    connection_ = platform::URLConnection::connectionWithRequest(*request_, shared_from_this());
}

void OAAsynchronousDataFetcher::cancel() {
    if (connection_) connection_->cancel();
    connection_.reset();
}

void OAAsynchronousDataFetcher::connectionDidReceiveResponse(platform::URLConnection&,
                                                             const platform::URLResponse& response) {
    response_ = response;
    // A new response restarts the data, so only bytes after the last response are handed on.
    responseData_.clear();
}

void OAAsynchronousDataFetcher::connectionDidReceiveData(platform::URLConnection&, const platform::Data& data) {
    responseData_.insert(responseData_.end(), data.begin(), data.end());
}

void OAAsynchronousDataFetcher::connectionDidFinishLoading(platform::URLConnection&) {
    connection_.reset();
    // didSucceed needs a response below 400: a 404 still goes to didFinish with its data, but
    // didSucceed is false.
    OAServiceTicket ticket{request_, response_, response_ && response_->statusCode() < 400};
    if (didFinish_) didFinish_(ticket, responseData_);
}

void OAAsynchronousDataFetcher::connectionDidFailWithError(platform::URLConnection&, const platform::Error& error) {
    connection_.reset();
    if (didFail_) didFail_(OAServiceTicket{request_, response_, false}, error);
}
