// The manager's new-version alert: the tracking server names a newer version (and where to
// get it); one second after start-up the reader is told, once per message.
#include "platform/foundation/bundle.h"
#include "platform/foundation/format.h"
#include "platform/ui/application.h"
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"

namespace {

// The stored message is the version the server named, and haveUpdateVersion compares it with
// appVersion(), so a message equal to the running version raises no alert.
constexpr const char* kVersionMsg = "MMVersionMsg";
constexpr const char* kVersionMsgURL = "MMVersionMsgURL";

}  // namespace

void MedialetsAnalyticsManager::recordVersionMessageWithUrl(const std::string& message,
                                                            const std::optional<std::string>& url) {
    setStringForKey(message, kVersionMsg);
    if (url) setStringForKey(url, kVersionMsgURL);
}

bool MedialetsAnalyticsManager::haveUpdateVersion() const {
    auto message = stringForKey(kVersionMsg);
    // True only when a message is stored and differs from the running version; for example a
    // stored "2.1" against a running "2.0" gives true.
    return message && message != appVersion();
}

std::string MedialetsAnalyticsManager::updateVersionMessage() const {
    return platform::format(
        "Version %@ of this application is now available from the App Store. Would you like to update now?",
        stringForKey(kVersionMsg).value_or(""));
}

void MedialetsAnalyticsManager::displayVersionMessageIfAppropriate() {
    if (!haveUpdateVersion()) return;
    std::string title = platform::format(
        "%@ Version Alert", platform::Bundle::mainBundle()->objectForInfoDictionaryKey("CFBundleName").stringValue());
    // With an address stored, the manager is the delegate and OK is button index 1. Without one
    // there is no delegate and only a Dismiss button.
    if (keyExists(kVersionMsgURL))
        versionAlert_ = std::make_shared<platform::AlertView>(title, updateVersionMessage(), weak_from_this(), "Cancel",
                                                              std::vector<std::string>{"OK"});
    else
        versionAlert_ = std::make_shared<platform::AlertView>(title, updateVersionMessage(),
                                                              std::weak_ptr<platform::AlertViewDelegate>(), "Dismiss",
                                                              std::vector<std::string>{});
    versionAlert_->show();
}

void MedialetsAnalyticsManager::alertViewClickedButtonAtIndex(platform::AlertView&, long buttonIndex) {
    // The message is removed on any button, so each message is shown once. Cancel (index 0)
    // returns before the address is read or removed.
    removeObjectForKey(kVersionMsg);
    if (buttonIndex < 1) return;
    // The address is read before its key goes, so OK opens what the server sent.
    auto url = stringForKey(kVersionMsgURL);
    removeObjectForKey(kVersionMsgURL);
    if (url) platform::Application::sharedApplication()->openURLFromOwnControl(*url);
}
