// FlurryConnectionDelegate: collects one URL connection's outcome for the analytics
// library's synchronous HTTP client: the last response, the body, the error, and whether
// the load is done. It follows redirects, answers a credentials challenge with the
// credential the platform proposes, and keeps nothing in any cache.
//
// The connection calls it on the main run loop; waitUntilDone() blocks another thread
// until then.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>

#include "platform/foundation/data.h"
#include "platform/foundation/error.h"
#include "platform/net/url_connection.h"

class FlurryConnectionDelegate : public platform::URLConnectionDelegate {
public:
    void connectionDidReceiveAuthenticationChallenge(platform::URLConnection& connection,
                                                     const platform::URLAuthenticationChallenge& challenge) override;
    void connectionDidReceiveResponse(platform::URLConnection& connection, const platform::URLResponse& response) override;
    void connectionDidReceiveData(platform::URLConnection& connection, const platform::Data& data) override;
    void connectionDidFinishLoading(platform::URLConnection& connection) override;
    void connectionDidFailWithError(platform::URLConnection& connection, const platform::Error& error) override;

    bool done() const;
    void waitUntilDone() const;
    platform::Data body() const;
    std::optional<platform::URLResponse> response() const;
    std::optional<platform::Error> error() const;

private:
    void finish();

    mutable std::mutex mutex_;
    mutable std::condition_variable doneChanged_;
    platform::Data body_;
    std::optional<platform::URLResponse> response_;
    std::optional<platform::Error> error_;
    bool done_ = false;
};
