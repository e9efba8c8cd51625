// AdMobWebView: the link rules (where a followed link goes), leaving the application, and
// the mail road.
#include <algorithm>
#include <array>

#include "platform/foundation/format.h"
#include "platform/foundation/link_hosts.h"
#include "platform/foundation/log.h"
#include "platform/foundation/log_excerpt.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/strings.h"
#include "platform/foundation/url_escape.h"
#include "src/ads/admob/admob_modal_view_controller.h"
#include "src/ads/admob/admob_opener.h"
#include "src/ads/admob/admob_url_download.h"
#include "src/ads/admob/admob_video_view_controller.h"
#include "src/ads/admob/admob_web_view.h"

namespace {

// Lowercased path extensions that hand a web link to the movie player when the newer movie API is
// absent.
constexpr std::array kMovieExtensions = {"mp4", "mov", "qt", "mqv", "m4v", "3gp", "3gpp", "3g2", "3gp2"};

// A watch or embed page of the video-sharing site (with or without "www.").
bool isVideoSiteLink(const platform::URL& url) {
    // Host and setting are both lowercased, so case never matters; a URL without a host compares
    // as empty.
    std::string host = platform::lowercase(url.host().value_or(""));
    std::string site = platform::lowercase(platform::Settings::value(platform::kVideoSiteHostSetting));
    if (host != site && host != "www." + site) return false;
    std::string path = url.path();
    // Prefix tests only: "/watchlist" counts as well, while other pages of the site are treated as
    // ordinary web links.
    return path.starts_with("/watch") || path.starts_with("/v/");
}

// The comma-separated addresses of a mail field.
std::vector<std::string> addressList(const platform::Value& field) {
    std::vector<std::string> addresses;
    const platform::ValueString* text = field.stringIf();
    if (!text) return addresses;
    // Parts are not trimmed, so "a, b" keeps " b". Empty parts from "a,,b" or a trailing comma are
    // dropped, and a field that is not text gives an empty list.
    for (const auto& part : platform::split(*text, ","))
        if (!part.empty()) addresses.push_back(part);
    return addresses;
}

}  // namespace

// Returns true only for "about" links and plain web links the view should load itself. Every other
// link is handled here or refused and gives false. A "file" link is refused outright. A mailto
// link without the compose class falls through, and so do video-site links, store links and other
// schemes; all of them leave the application through an opener.
bool AdMobWebView::launchWithOpenerOrReturnYESForBrowser(const platform::URL& url) {
    std::string scheme = platform::lowercase(url.scheme().value_or(""));
    if (scheme == "file") return false;
    if (scheme == "about") return true;
    if (scheme == "mailto" && mailComposeControllerExists()) {
        std::string rest = url.resourceSpecifier();
        auto question = rest.find('?');
        std::string head = rest.substr(0, question);
        std::string address =
            platform::stringByReplacingPercentEscapesUsingEncoding(head, platform::StringEncoding::UTF8).value_or(head);
        platform::Value fields = question == std::string::npos
                                     ? platform::Value::dictionary()
                                     : AdMobURLDownload::dictionaryFromQueryString(rest.substr(question + 1));
        presentMailSheet(address, fields);
        return false;
    }
    if ((scheme == "http" || scheme == "https") && !isVideoSiteLink(url) && !AdMobOpener::isITunesURL(url)) {
        // With the newer movie API the web view plays movies itself, so every such link loads in
        // place.
        if (AdMobVideoViewController::hasNewMovieAPI()) return true;
        std::string extension = platform::lowercase(url.pathExtension());
        if (std::find(kMovieExtensions.begin(), kMovieExtensions.end(), extension) == kMovieExtensions.end()) return true;
        // If the opener was refused, nothing plays, but false still keeps the link from loading.
        if (auto opener = openerForLinkInitWithJSON(url.absoluteString(), std::nullopt))
            opener->displayMovieDelegate(url.absoluteString(), pubDelegate_);
        return false;
    }
    launchApplicationThroughOpener(url.absoluteString());
    return false;
}

void AdMobWebView::launchApplicationThroughOpener(const std::string& url) {
    // A link out of the application passes the page's gate first: the reader's tap only,
    // bounded in size before any copy of it is made.
    messageGate()->leaveApp(url, [&] {
        if (auto opener = openerForLinkInitWithJSON(url, std::nullopt)) opener->launchNewApplicationDelegate(url, pubDelegate_);
    });
}

std::shared_ptr<AdMobOpener> AdMobWebView::openerForLinkInitWithJSON(const std::string& link,
                                                                    const std::optional<platform::Data>& json) {
    // One opener per link string: a repeat returns the kept one and ignores the new `json`.
    if (auto found = openers_.find(link); found != openers_.end()) return found->second.opener;
    std::shared_ptr<platform::PageHoldings::Holding> holding;
    // Without current page holdings, the opener is kept with no holding and forgetOpener never
    // drops it.
    if (auto holdings = platform::PageHoldings::current()) {
        auto weak = std::weak_ptr<platform::View>(selfView());
        // The release callback holds the view weakly, so it keeps nothing alive and does nothing
        // once the view is gone.
        holding = holdings->hold(platform::PageHoldings::Kind::Opener, [weak, link] {
            if (auto view = platform::pointerCast<AdMobWebView>(weak.lock())) view->forgetOpener(link);
        });
        if (!holding) {
            platform::log("<AdMob> Refused the command %@: the page has opened enough", platform::logExcerpt(link));
            return nullptr;
        }
    }
    auto opener = json ? AdMobOpener::initWithJSONPublisherDelegate(*json, pubDelegate_) : AdMobOpener::create();
    // Both construction paths end with the same publisher delegate.
    opener->setPublisherDelegate(pubDelegate_);
    openers_[link] = KeptOpener{opener, std::move(holding)};
    return opener;
}

void AdMobWebView::forgetOpener(const std::string& link) {
    auto found = openers_.find(link);
    // Only an entry whose holding exists and reports itself dropped is removed.
    if (found == openers_.end() || !found->second.holding || !found->second.holding->isDropped()) return;
    // Moved out before the erase, so the opener outlives its map entry until stopDownloads
    // returns.
    auto opener = std::move(found->second.opener);
    openers_.erase(found);
    opener->stopDownloads();
}

// ---- mail

void AdMobWebView::presentMailSheet(const std::string& address, const platform::Value& fields) {
    auto page = admobViewController();
    // With no page to present from, the mail link is dropped; the caller has already returned
    // false.
    if (!page) return;
    auto sheet = std::make_shared<platform::MailComposeViewController>();
    sheet->setMailComposeDelegate(platform::pointerCast<AdMobWebView>(selfView()));
    // An address-less link such as "mailto:?subject=x" leaves the To list empty.
    if (!address.empty()) sheet->setToRecipients({address});
    sheet->setCcRecipients(addressList(fields["cc"]));
    sheet->setBccRecipients(addressList(fields["bcc"]));
    if (const platform::ValueString* subject = fields["subject"].stringIf()) sheet->setSubject(*subject);
    if (const platform::ValueString* body = fields["body"].stringIf()) sheet->setMessageBodyIsHTML(*body, false);
    page->presentModalViewControllerAnimated(sheet, true);
}

void AdMobWebView::mailWithSubjectBody(const std::string& subject, const std::string& body) {
    auto page = admobViewController();
    // Falls back to a mailto link through the opener when the compose class is missing, the device
    // can't send mail, or there is no page.
    if (mailComposeControllerExists() && platform::MailComposeViewController::canSendMail() && page) {
        auto sheet = std::make_shared<platform::MailComposeViewController>();
        sheet->setMailComposeDelegate(platform::pointerCast<AdMobWebView>(selfView()));
        sheet->setSubject(subject);
        sheet->setMessageBodyIsHTML(body, false);
        page->presentModalViewControllerAnimated(sheet, true);
        return;
    }
    launchMailAppOnDeviceBody(subject, body);
}

void AdMobWebView::launchMailAppOnDeviceBody(const std::string& subject, const std::string& body) {
    // Encoding keeps an "&" or "=" inside the subject or body from splitting the query; the link
    // then passes the same gate as any link out.
    launchApplicationThroughOpener(platform::format("mailto:?subject=%@&body=%@", AdMobURLDownload::encodeURL(subject),
                                                    AdMobURLDownload::encodeURL(body)));
}

void AdMobWebView::mailComposeControllerDidFinishWithResultError(platform::MailComposeViewController& controller,
                                                                 platform::MailComposeResult, const platform::Error*) {
    // Result and error are ignored. The sheet is dismissed through its presenter when it has one,
    // otherwise by asking the sheet itself.
    if (auto presenter = controller.parentViewController()) presenter->dismissModalViewControllerAnimated(true);
    else controller.dismissModalViewControllerAnimated(true);
}
