/*
 * Implements the website view controller's facade. Every instance method forwards to the worker
 * that initWithAdViewController creates together with the facade. The two static helpers classify
 * URLs for that worker: isClickToXURL checks a URL against six prefixes built from platform
 * settings, and hasClickToXExtension looks for media extensions anywhere in the URL.
 */
#include "src/ads/google/gad_website_view_controller.h"

#include <array>

#include "platform/foundation/link_hosts.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/strings.h"
#include "src/ads/google/gad_website_view_controller_private.h"

namespace {

// The list is rebuilt from the settings on each call, so a changed host setting counts from the
// next check on.
std::array<std::string, 6> clickToXURLs() {
    const std::string store = platform::Settings::value(platform::kAppStoreHostSetting);
    const std::string video = platform::Settings::value(platform::kVideoSiteHostSetting);
    return {"http://" + store + "/", "itms-apps://" + store + "/",
            "http://" + platform::Settings::value(platform::kMapsHostSetting) + "/",
            "http://" + video + "/", "http://www." + video + "/", "tel:"};
}

constexpr std::array<const char*, 7> kClickToXExtensions = {".mp4", ".3gp", ".3g2", ".mov", ".amr", ".mp3", ".wav"};

}  // namespace

std::shared_ptr<GADWebsiteViewController> GADWebsiteViewController::initWithAdViewController(
    std::weak_ptr<GADAdViewController> adViewController) {
    auto controller = std::make_shared<GADWebsiteViewController>();
    // The worker keeps only a weak pointer to the facade, so the facade must already be owned by a
    // shared_ptr when the worker is made, as make_shared above ensures.
    controller->worker_ = std::make_shared<GADWebsiteViewControllerPrivate>(controller, std::move(adViewController));
    return controller;
}

GADWebsiteViewController::~GADWebsiteViewController() = default;

void GADWebsiteViewController::loadView() { worker_->loadView(); }
void GADWebsiteViewController::loadURL(const platform::URLRequest& request) { worker_->loadURL(request); }
void GADWebsiteViewController::setCanBreakOutToSafari(bool on) { worker_->setCanBreakOutToSafari(on); }
bool GADWebsiteViewController::canBreakOutToSafari() const { return worker_->canBreakOutToSafari(); }
void GADWebsiteViewController::goBack() { worker_->goBack(); }
bool GADWebsiteViewController::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) {
    return worker_->shouldAutorotateToInterfaceOrientation(orientation);
}

bool GADWebsiteViewController::isClickToXURL(const std::string& url, bool shouldMatchPrefix) {
    for (const std::string& entry : clickToXURLs())
        if (shouldMatchPrefix ? platform::hasPrefix(url, entry) : url.find(entry) != std::string::npos) return true;
    return false;
}

bool GADWebsiteViewController::hasClickToXExtension(const std::string& url) {
    for (const char* extension : kClickToXExtensions)
        if (url.find(extension) != std::string::npos) return true;
    return false;
}
