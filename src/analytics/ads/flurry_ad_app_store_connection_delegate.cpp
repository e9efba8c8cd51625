#include "src/analytics/ads/flurry_ad_app_store_connection_delegate.h"

#include "platform/ui/application.h"
#include "platform/ui/reader_tap.h"

std::shared_ptr<FlurryAdAppStoreConnectionDelegate> FlurryAdAppStoreConnectionDelegate::create() {
    return std::make_shared<FlurryAdAppStoreConnectionDelegate>();
}

std::shared_ptr<platform::URLConnection> FlurryAdAppStoreConnectionDelegate::openReferralURL(const platform::URL& url) {
    activation_ = platform::ReaderActivation::current();
    return platform::URLConnection::connectionWithRequest(platform::URLRequest(url), shared_from_this());
}

std::optional<platform::URLRequest> FlurryAdAppStoreConnectionDelegate::connectionWillSendRequest(
    platform::URLConnection&, const platform::URLRequest& request, const platform::URLResponse* redirectResponse) {
    if (redirectResponse)
        iTunesURL_ = redirectResponse->url();
    else
        iTunesURL_.reset();
    return request;
}

void FlurryAdAppStoreConnectionDelegate::connectionDidFinishLoading(platform::URLConnection&) {
    if (!iTunesURL_) return;
    // The store opens on the tap that asked for it, if it still lives: a referral that
    // redirects for longer than that opens nothing.
    platform::ReaderActivation::Scope tap(activation_);
    platform::Application::sharedApplication()->openURL(iTunesURL_->absoluteString());
}
