// AdMobClickToCallAlert: asks the user before an ad's phone call ("Call 5551234?", with
// Cancel and Call) and starts the call: the acquisition URL is fired, then the "tel:" URL
// is opened outside the application (once that request is out, as every launch waits for
// the opener downloads in flight).
//
//   if (auto alert = AdMobClickToCallAlert::create("tel://5551234", prompt, acquisition, wrapper))
//       alert->show();     // without `prompt` the call starts at once and nothing is shown
//
// A shown alert is kept alive by the application until a button is tapped. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/alert_view.h"

class AdMobDelegateWrapper;
class AdMobOpener;

class AdMobClickToCallAlert : public platform::AlertView, public platform::AlertViewDelegate {
public:
    // Null (and a log line) when there is no phone URL or it holds no number.
    static std::shared_ptr<AdMobClickToCallAlert> create(const std::optional<std::string>& phoneNumberURL, bool prompt,
                                                         std::optional<std::string> acquisitionURL,
                                                         std::weak_ptr<AdMobDelegateWrapper> publisherDelegate);
    ~AdMobClickToCallAlert() override;

    // The number the alert names: the URL's text without "tel:" and "//".
    static std::string phoneNumberFromURL(const std::string& url);

    // With `prompt` the alert shows; without it the call starts at once.
    void show();
    void startClickToCall();

    void alertViewClickedButtonAtIndex(platform::AlertView& alertView, long buttonIndex) override;

private:
    AdMobClickToCallAlert(std::string title, std::string phoneNumberURL, bool prompt, std::optional<std::string> acquisitionURL,
                          std::weak_ptr<AdMobDelegateWrapper> publisherDelegate);

    std::string phoneNumberURL_;
    std::optional<std::string> acquisitionURL_;
    bool prompt_;
    std::shared_ptr<AdMobOpener> opener_;
    std::weak_ptr<AdMobDelegateWrapper> publisherDelegate_;
};
