// ShareScreens: how the entry page and the web page screen get the share screen for a
// Twitter post (service type 0) or a Facebook stream post (service type 1). The share
// screen belongs to the sharing part of the application; the launch installs its factory
// with the services it serves. A service without a screen is not offered by the screens'
// action sheets at all.
//
//   if (ShareScreens::available(ShareServiceType::Twitter)) {
//       auto screen = ShareScreens::make(request);   // ShareViewController initWithServiceType:…
//       page->presentModalViewControllerAnimated(screen, true);
//   }
//
// A screen creates each share screen once, on first use, and keeps it. The request holds
// the Facebook application key and secret: it is never logged.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/view_controller.h"

enum class ShareServiceType { Twitter = 0, Facebook = 1 };

struct ShareScreenRequest {
    ShareServiceType serviceType = ShareServiceType::Twitter;
    std::string title;
    std::string url;
    // Facebook only (initWithServiceType:title:url:apiKey:apiSecret:templateId: with no
    // template id; then its thumbnailURL, description and an empty messageView text).
    std::string apiKey;
    std::string apiSecret;
    std::optional<std::string> thumbnailURL;
    std::string description;
    // The configuration's "is_corvalo_publish" and the app-building service's site (the
    // setting "corvalo_site_url"), for the attachment's "Brought to you by".
    bool isCorvaloPublish = false;
    std::string corvaloSiteURL;
};

class ShareScreens {
public:
    using Factory = std::function<std::shared_ptr<platform::ViewController>(const ShareScreenRequest& request)>;

    // Installed at launch for the services it can make screens for; an empty factory
    // removes it.
    static void setFactory(Factory factory,
                           std::vector<ShareServiceType> services = {ShareServiceType::Twitter, ShareServiceType::Facebook});
    static bool available(ShareServiceType service);
    // Null when no factory is installed or it made nothing.
    static std::shared_ptr<platform::ViewController> make(const ShareScreenRequest& request);
};
