/*
 * Builds a click-to-call alert from a "tel:" URL and runs the call, either after the user confirms
 * or at once. create rejects a missing, unparseable or numberless URL, builds the title from the
 * localized "Call %@?" format, and makes the alert its own delegate. startClickToCall fires the
 * acquisition URL, if there is one, before asking a newly created AdMobOpener to launch the phone
 * URL. The opener is kept in opener_ and cut off from the publisher's delegate when the alert is
 * destroyed.
 */
#include "src/ads/admob/admob_click_to_call_alert.h"

#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/strings.h"
#include "platform/foundation/url.h"
#include "src/ads/admob/admob_localizer.h"
#include "src/ads/admob/admob_opener.h"

std::shared_ptr<AdMobClickToCallAlert> AdMobClickToCallAlert::create(const std::optional<std::string>& phoneNumberURL,
                                                                     bool prompt, std::optional<std::string> acquisitionURL,
                                                                     std::weak_ptr<AdMobDelegateWrapper> publisherDelegate) {
    // A phone URL that is absent, or that the platform cannot parse, ends creation with a log
    // line.
    auto url = phoneNumberURL ? platform::URL::URLWithString(*phoneNumberURL) : std::nullopt;
    if (!url) {
        platform::log("<AdMob> No phone number in click response.");
        return nullptr;
    }
    std::string number = phoneNumberFromURL(url->absoluteString());
    if (number.empty()) {
        platform::log("<AdMob> Empty phone number in click response.");
        return nullptr;
    }
    auto localizer = AdMobLocalizer::sharedLocalizer();
    // The title's format comes from a downloaded strings file: format() reads any conversion in it
    // (a missing argument as an empty one) and bounds the fields of the call, so the title grows
    // no faster than the file.
    std::string title = platform::format(localizer->localizedStringForKey("Call %@?"), number);
    // The constructor is private, so create is the only way to build an alert, and every alert
    // that create returns has a number in its title.
    std::shared_ptr<AdMobClickToCallAlert> alert(
        new AdMobClickToCallAlert(std::move(title), url->absoluteString(), prompt, std::move(acquisitionURL), std::move(publisherDelegate)));
    // The alert handles its own button taps through alertViewClickedButtonAtIndex.
    alert->setDelegate(platform::pointerCast<platform::AlertViewDelegate>(alert));
    return alert;
}

AdMobClickToCallAlert::AdMobClickToCallAlert(std::string title, std::string phoneNumberURL, bool prompt,
                                             std::optional<std::string> acquisitionURL,
                                             std::weak_ptr<AdMobDelegateWrapper> publisherDelegate)
    : platform::AlertView(std::move(title), "", {}, AdMobLocalizer::sharedLocalizer()->localizedStringForKey("Cancel"),
                          {AdMobLocalizer::sharedLocalizer()->localizedStringForKey("Call")}),
      phoneNumberURL_(std::move(phoneNumberURL)),
      acquisitionURL_(std::move(acquisitionURL)),
      prompt_(prompt),
      publisherDelegate_(std::move(publisherDelegate)) {}

AdMobClickToCallAlert::~AdMobClickToCallAlert() {
    // Clears the opener's publisher delegate, so that after the alert is gone the opener no longer
    // reports to that delegate.
    if (opener_) opener_->setPublisherDelegate({});
}

std::string AdMobClickToCallAlert::phoneNumberFromURL(const std::string& url) {
    return platform::replaceOccurrences(platform::replaceOccurrences(url, "tel:", ""), "//", "");
}

void AdMobClickToCallAlert::show() {
    if (prompt_)
        platform::AlertView::show();
    else
        startClickToCall();
}

void AdMobClickToCallAlert::alertViewClickedButtonAtIndex(platform::AlertView&, long buttonIndex) {
    // The alert has only Cancel and Call, so any index other than Cancel's means Call.
    if (buttonIndex != cancelButtonIndex()) startClickToCall();
}

void AdMobClickToCallAlert::startClickToCall() {
    // The acquisition URL is fired before the opener launches the phone URL.
    if (acquisitionURL_) AdMobOpener::fireAccountingURL(acquisitionURL_);
    opener_ = AdMobOpener::create();
    opener_->launchNewApplicationDelegate(phoneNumberURL_, publisherDelegate_);
}
