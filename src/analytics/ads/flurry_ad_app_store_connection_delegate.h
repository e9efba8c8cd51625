// FlurryAdAppStoreConnectionDelegate: follows a store referral address through its
// redirects in the background and, when loading ends, asks the application to open the
// address of the last response that redirected (which leaves the application for the
// store). An address answered without a redirect, or a load that fails, opens nothing; the
// store opens only on the activation of the reader's tap current when the load started
// (reader_tap.h), while it lives.
//
//   FlurryAdAppStoreConnectionDelegate::create()->openReferralURL(url);  // keeps itself alive
//
// Main thread: the connection runs on the run loop of the thread that starts it.
#pragma once

#include <memory>
#include <optional>

#include "platform/foundation/url.h"
#include "platform/net/url_connection.h"

namespace platform {
class ReaderActivation;
}

class FlurryAdAppStoreConnectionDelegate : public platform::URLConnectionDelegate,
                                           public std::enable_shared_from_this<FlurryAdAppStoreConnectionDelegate> {
public:
    static std::shared_ptr<FlurryAdAppStoreConnectionDelegate> create();

    // Starts the load now; the connection keeps this follower alive until it ends.
    std::shared_ptr<platform::URLConnection> openReferralURL(const platform::URL& url);

    const std::optional<platform::URL>& iTunesURL() const { return iTunesURL_; }
    void setITunesURL(std::optional<platform::URL> url) { iTunesURL_ = std::move(url); }

    std::optional<platform::URLRequest> connectionWillSendRequest(platform::URLConnection& connection,
                                                                  const platform::URLRequest& request,
                                                                  const platform::URLResponse* redirectResponse) override;
    void connectionDidFinishLoading(platform::URLConnection& connection) override;

private:
    std::optional<platform::URL> iTunesURL_;
    std::shared_ptr<platform::ReaderActivation> activation_;
};
