#include "src/analytics/ads/flurry_ad_app_store_connection_delegate.h"

#include "platform/ui/application.h"

std::shared_ptr<FlurryAdAppStoreConnectionDelegate> FlurryAdAppStoreConnectionDelegate::create() {
    return std::make_shared<FlurryAdAppStoreConnectionDelegate>();
}

std::shared_ptr<platform::URLConnection> FlurryAdAppStoreConnectionDelegate::openReferralURL(const platform::URL& url) {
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
    if (iTunesURL_) platform::Application::sharedApplication()->openURL(iTunesURL_->absoluteString());
}
