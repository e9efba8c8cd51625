// AdMobWebView: navigation decisions and the commands a page sends as "admob:" URLs.
#include "platform/foundation/log.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/strings.h"
#include "src/ads/admob/admob_modal_view_controller.h"
#include "src/ads/admob/admob_opener.h"
#include "src/ads/admob/admob_url_download.h"
#include "src/ads/admob/admob_web_view.h"

bool AdMobWebView::webViewShouldStartLoadWithRequestNavigationType(platform::WebView&, const platform::URLRequest& request,
                                                                   platform::WebViewNavigationType navigationType) {
    // A listener's answer other than nullopt wins over everything, admob: commands included.
    if (auto listener = delegate())
        if (auto answer = listener->webViewShouldStartLoadWithRequestNavigationType(*this, request, navigationType))
            return *answer;
    const platform::URL& url = request.url();
    if (platform::lowercase(url.scheme().value_or("")) == "admob") {
        // The page's commands never load. Each passes the page's gate and is read only once
        // let in; the view may go while one runs.
        messageGate()->deliver(url.absoluteString(), [weak = std::weak_ptr<platform::View>(selfView()), url] {
            auto self = platform::pointerCast<AdMobWebView>(weak.lock());
            if (!self) return;
            self->handleBridgeCommand(platform::lowercase(url.host().value_or("")),
                                      AdMobURLDownload::dictionaryFromQueryString(url.query()), url.absoluteString());
        });
        return false;
    }
    // Every other URL goes through the link rules, whose answer decides whether it loads here.
    return launchWithOpenerOrReturnYESForBrowser(url);
}

bool AdMobWebView::commandIsFromOwnPage(const std::string& command) const {
    if (isShowingOwnPage()) return true;
    auto page = documentURL();
    // A page given as HTML has no document address and is logged as "(no address)".
    platform::log("<AdMob> Refused the command \"%@\" from a page that is not the ad's: %@", command,
                  page ? page->absoluteString() : std::string("(no address)"));
    return false;
}

void AdMobWebView::handleBridgeCommand(const std::string& command, const platform::Value& arguments,
                                       const std::string& commandURL) {
    if (command == "launch") {
        // "launch" checks only acceptsClicks, while "open" also requires the ad's own page.
        if (acceptsClicks()) runLaunchCommand(arguments, commandURL);
    } else if (command == "open") {
        if (acceptsClicks() && commandIsFromOwnPage(command)) runOpenCommand(arguments, commandURL);
    } else if (command == "closecanvas") {
        // Without a landing page controller "closecanvas" does nothing.
        if (auto page = admobViewController()) page->relinquishScreen();
    }
    // "log" is accepted and shows nothing; other commands are ignored.
}

void AdMobWebView::runLaunchCommand(const platform::Value& arguments, const std::string& commandURL) {
    const platform::ValueString* target = arguments["url"].stringIf();
    auto url = target ? platform::URL::URLWithString(*target) : std::nullopt;
    // A "url" that is missing, not a string or does not parse does nothing.
    if (!url) return;
    // The link rules run first; only a URL they would load in this view opens the in-app browser,
    // through the opener cached under the command URL.
    if (!launchWithOpenerOrReturnYESForBrowser(*url)) return;
    if (auto opener = openerForLinkInitWithJSON(commandURL, std::nullopt))
        opener->displayBrowserDelegate(url->absoluteString(), pubDelegate_);
}

void AdMobWebView::runOpenCommand(const platform::Value& arguments, const std::string& commandURL) {
    const platform::ValueString* expression = arguments["vars"].stringIf();
    if (!expression) return;
    // "vars" is a script expression evaluated in the page, and its result text becomes the
    // opener's JSON.
    std::string json = stringByEvaluatingJavaScriptFromString(*expression);
    // The opener is looked up by command URL first, so a repeated command reuses the cached opener
    // and the JSON it was first made from.
    auto opener = openerForLinkInitWithJSON(commandURL, platform::dataFromString(json));
    if (!opener) return;
    // An action that leaves the application is a link out of it: the reader's tap only.
    if (!opener->actionLeavesApplication())
        opener->open();
    else if (!opener->urlArray().empty())
        messageGate()->leaveApp(opener->urlArray().front(), [&] { opener->open(); });
}
