#include "src/ads/admob/admob_web_view.h"

#include "platform/foundation/format.h"
#include "platform/ui/color.h"
#include "src/ads/admob/admob_opener.h"
#include "src/ads/admob/admob_url_download.h"

std::shared_ptr<AdMobWebView> AdMobWebView::create(platform::Rect frame) {
    auto view = std::make_shared<AdMobWebView>(frame);
    view->platform::WebView::setDelegate(std::static_pointer_cast<platform::WebViewDelegate>(view));
    return view;
}

AdMobWebView::AdMobWebView(platform::Rect frame) : platform::WebView(frame) {
    setScalesPageToFit(true);
    setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth | platform::ViewAutoresizing::FlexibleHeight |
                        platform::ViewAutoresizing::FlexibleTopMargin | platform::ViewAutoresizing::FlexibleBottomMargin);
    setOpaque(false);
    setBackgroundColor(platform::Color::blackColor());
}

AdMobWebView::~AdMobWebView() = default;

void AdMobWebView::setPubDelegate(std::weak_ptr<AdMobDelegateWrapper> delegate) {
    pubDelegate_ = std::move(delegate);
    for (auto& [link, opener] : openers_) opener->setPublisherDelegate(pubDelegate_);
}

void AdMobWebView::setTransparent(bool transparent) {
    transparent_ = transparent;
    setOpaque(!transparent);
    if (transparent) setBackgroundColor(platform::Color::clearColor());
}

void AdMobWebView::notifyHtmlOfEvent(const std::string& event) {
    stringByEvaluatingJavaScriptFromString(platform::format("admob.onEvent('%@', %@)", event, "null"));
}

std::shared_ptr<AdMobOpener> AdMobWebView::openerForLinkInitWithJSON(const std::string& link,
                                                                    const std::optional<platform::Data>& json) {
    if (auto found = openers_.find(link); found != openers_.end()) return found->second;
    auto opener = json ? AdMobOpener::initWithJSONPublisherDelegate(*json, pubDelegate_) : AdMobOpener::create();
    opener->setPublisherDelegate(pubDelegate_);
    openers_[link] = opener;
    return opener;
}

void AdMobWebView::launchApplicationThroughOpener(const std::string& url) {
    openerForLinkInitWithJSON(url, std::nullopt)->launchNewApplicationDelegate(url, pubDelegate_);
}

void AdMobWebView::mailWithSubjectBody(const std::string& subject, const std::string& body) {
    launchApplicationThroughOpener(platform::format("mailto:?subject=%@&body=%@", AdMobURLDownload::encodeURL(subject),
                                                    AdMobURLDownload::encodeURL(body)));
}

bool AdMobWebView::webViewShouldStartLoadWithRequestNavigationType(platform::WebView&, const platform::URLRequest& request,
                                                                   platform::WebViewNavigationType navigationType) {
    if (auto listener = delegate())
        if (auto answer = listener->webViewShouldStartLoadWithRequestNavigationType(*this, request, navigationType))
            return *answer;
    // The page's commands travel as "admob:" navigations; they never load.
    return request.url().scheme() != std::optional<std::string>("admob");
}

void AdMobWebView::webViewDidStartLoad(platform::WebView&) {
    if (auto listener = delegate()) listener->webViewDidStartLoad(*this);
}

void AdMobWebView::webViewDidFinishLoad(platform::WebView&) {
    if (auto listener = delegate()) listener->webViewDidFinishLoad(*this);
}

void AdMobWebView::webViewDidFailLoadWithError(platform::WebView&, const platform::Error& error) {
    if (auto listener = delegate()) listener->webViewDidFailLoadWithError(*this, error);
}
