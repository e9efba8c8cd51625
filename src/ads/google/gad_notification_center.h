// GADNotificationCenter: the Google ad library's own notification centre, apart from the
// process's. Pages send messages by navigating to "gmsg" URLs; the link handler posts each
// one here (on a later pass, through the page's gate: platform/ui/page_message_gate.h) with
// its controller as the object, so a controller observing with itself as
// the sender filter never hears another controller's page. The other way, native events
// reach the page as calls of its receiver function.
//
//   GADNotificationCenter::defaultCenter().addObserver(worker, "resize", controller.get(), handler);
//   GADNotificationCenter::postNotificationFromURLObject(url, controller);   // gmsg://x/resize?top=100
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/notification_center.h"
#include "platform/foundation/url.h"
#include "platform/foundation/value.h"

inline constexpr const char* kGADMessageScheme = "gmsg";
inline constexpr const char* kGADNativeEventFunction = "adsense.mobileads.afmanotify.receiveMessage";

class GADNotificationCenter {
public:
    // The library's centre (one per launch; never keep the reference across a relaunch).
    static platform::NotificationCenter& defaultCenter();

    static bool isNotificationURL(const platform::URL& url);
    // The name is the path without its first character; the user info is the query split at
    // "&", each piece at its first "=" (the key as it is, the value percent-unescaped as
    // UTF-8). Pieces without "=", and pieces whose value cannot be unescaped, are skipped.
    static platform::Value userInfoFromURL(const platform::URL& url);
    static std::string notificationNameFromURL(const platform::URL& url);
    static void postNotificationFromURLObject(const platform::URL& url, std::shared_ptr<void> object);
    // The script that tells the page of a native event: fn('name', {'key':'value',...}),
    // each text a script literal.
    static std::string jsNotificationScript(const std::string& name, const platform::Value& userInfo);
};
