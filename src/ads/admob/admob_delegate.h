// AdMobDelegate: what a host application answers to its AdMob banner. The host implements
// the operations it has; the library reaches them only through the banner's
// AdMobDelegateWrapper (admob_delegate_wrapper.h), which picks the current form, falls
// back to the deprecated one with a logged notice, and supplies defaults.
//
// Whether an operation is implemented changes what the library does, so every default
// body answers "not implemented": questions answer std::nullopt, events answer false. An
// implementation answers a value, or true for an event it handled.
//
//   class Strip : public AdMobDelegate {
//       std::optional<std::string> publisherIdForAd(const std::shared_ptr<AdMobView>&) override { return tag; }
//       std::optional<std::shared_ptr<platform::ViewController>> currentViewControllerForAd(
//           const std::shared_ptr<AdMobView>&) override { return owner; }
//       bool didReceiveAd(const std::shared_ptr<AdMobView>&) override { makeRoom(); return true; }
//   };
//
// Called on the main thread only. The banner holds its delegate weakly.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/date.h"
#include "platform/ui/color.h"

namespace platform {
class ViewController;
}
class AdMobView;

class AdMobDelegate {
public:
    using ViewControllerAnswer = std::optional<std::shared_ptr<platform::ViewController>>;
    using AdView = std::shared_ptr<AdMobView>;  // the banner; null once it is gone

    virtual ~AdMobDelegate() = default;

    // ---- Required (a delegate without them gets the wrapper's logged defaults)
    virtual std::optional<std::string> publisherIdForAd(const AdView&) { return std::nullopt; }
    virtual ViewControllerAnswer currentViewControllerForAd(const AdView&) { return std::nullopt; }

    // ---- Events, current forms
    virtual bool didReceiveAd(const AdView&) { return false; }
    virtual bool didFailToReceiveAd(const AdView&) { return false; }
    virtual bool didReceiveRefreshedAd(const AdView&) { return false; }
    virtual bool didFailToReceiveRefreshedAd(const AdView&) { return false; }
    virtual bool willPresentFullScreenModalFromAd(const AdView&) { return false; }
    virtual bool didPresentFullScreenModalFromAd(const AdView&) { return false; }
    virtual bool willDismissFullScreenModalFromAd(const AdView&) { return false; }
    virtual bool didDismissFullScreenModalFromAd(const AdView&) { return false; }
    virtual bool applicationWillTerminateFromAd(const AdView&) { return false; }

    // ---- Appearance and test mode, current forms
    virtual std::optional<platform::Color> adBackgroundColorForAd(const AdView&) { return std::nullopt; }
    virtual std::optional<platform::Color> primaryTextColorForAd(const AdView&) { return std::nullopt; }
    virtual std::optional<platform::Color> secondaryTextColorForAd(const AdView&) { return std::nullopt; }
    virtual std::optional<std::string> testAdActionForAd(const AdView&) { return std::nullopt; }

    // ---- Targeting (no argument)
    virtual std::optional<std::vector<std::string>> testDevices() { return std::nullopt; }
    virtual std::optional<double> locationLatitude() { return std::nullopt; }
    virtual std::optional<double> locationLongitude() { return std::nullopt; }
    virtual std::optional<platform::Date> locationTimestamp() { return std::nullopt; }
    virtual std::optional<std::string> postalCode() { return std::nullopt; }
    virtual std::optional<std::string> areaCode() { return std::nullopt; }
    virtual std::optional<platform::Date> dateOfBirth() { return std::nullopt; }
    virtual std::optional<std::string> gender() { return std::nullopt; }
    virtual std::optional<std::string> keywords() { return std::nullopt; }
    virtual std::optional<std::string> searchString() { return std::nullopt; }

    // ---- Deprecated no-argument forms, used (with a notice) when the current one is missing
    virtual std::optional<std::string> publisherId() { return std::nullopt; }
    virtual ViewControllerAnswer currentViewController() { return std::nullopt; }
    virtual bool willPresentFullScreenModal() { return false; }
    virtual bool didPresentFullScreenModal() { return false; }
    virtual bool willDismissFullScreenModal() { return false; }
    virtual bool didDismissFullScreenModal() { return false; }
    virtual bool applicationWillTerminateFromAd() { return false; }
    virtual std::optional<platform::Color> adBackgroundColor() { return std::nullopt; }
    virtual std::optional<platform::Color> primaryTextColor() { return std::nullopt; }
    virtual std::optional<platform::Color> secondaryTextColor() { return std::nullopt; }
    virtual std::optional<std::string> testAdAction() { return std::nullopt; }
    // Retired location questions: only whether they are implemented is looked at (a notice).
    virtual bool implementsLocation() const { return false; }
    virtual bool implementsMayAskForLocation() const { return false; }

    // ---- Outside the protocol: the full URL of the ad request endpoint
    virtual std::optional<std::string> adserverEndpoint() { return std::nullopt; }
};
