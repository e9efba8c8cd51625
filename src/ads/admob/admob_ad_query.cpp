// AdMobAd: the parameters of the ad request, in the order the server reads them.
#include <algorithm>

#include "platform/device/device.h"
#include "platform/foundation/class_registry.h"
#include "platform/foundation/format.h"
#include "platform/ui/application.h"
#include "src/ads/admob/admob_ad.h"
#include "src/ads/admob/admob_app_data.h"
#include "src/ads/admob/admob_delegate_wrapper.h"
#include "src/ads/admob/admob_video_view_controller.h"
#include "src/ads/admob/admob_last_click.h"
#include "src/ads/admob/admob_localizer.h"
#include "src/ads/admob/admob_request_stats.h"
#include "src/ads/admob/admob_servers.h"
#include "src/ads/admob/admob_url_download.h"

namespace {

const char* adTypeName(int format) {
    switch (format) {
    case kAdMobFormatFullScreen: return "full_screen";
    case kAdMobFormatView: return "view";
    default: return "bar";
    }
}

bool statusBarIsLandscape() {
    auto orientation = platform::Application::sharedApplication()->statusBarOrientation();
    return orientation == platform::InterfaceOrientation::LandscapeLeft ||
           orientation == platform::InterfaceOrientation::LandscapeRight;
}

}  // namespace

// Each call counts one request in the shared stats, so building the parameters twice counts twice.
// With withLastClick, the stored last click is consumed and sent as pub_data[sc].
platform::Value AdMobAd::buildParamsWithLastClickInfo(bool withLastClick) {
    auto wrapper = delegate();
    platform::Value params = platform::Value::dictionary();
    // Without a delegate wrapper the publisher id is the empty string, and the test, demographic,
    // search and keyword parameters are left out.
    params.set("s", wrapper ? wrapper->publisherId() : std::string());
    params.set("f", "jsonp");
    params.set("v", kAdMobRequestVersion);
    params.set("ex", "1");
    params.set("client_sdk", "1");
    params.set("ad_type", adTypeName(format_));
    if (format_ == kAdMobFormatFullScreen) params.set("event", platform::format("%i", event_));
    // "%.3g" keeps three significant digits: a 320×48 size gives "320x48", but a width of 1024
    // prints as "1.02e+03".
    if (format_ == kAdMobFormatView) params.set("dim", platform::format("%.3gx%.3g", size_.width, size_.height));
    params.set("audio", platform::format("%i", AdMobVideoViewController::audioRoute()));
    params.set("so", statusBarIsLandscape() ? "l" : "p");
    // Flags report whether these classes exist in the host app.
    if (platform::ClassRegistry::classExists("ARRollerView")) params.set("pub_data[ar]", "1");
    if (platform::ClassRegistry::classExists("TapjoyConnect")) params.set("pub_data[tj]", "1");
    if (withLastClick)
        if (auto lastClick = AdMobLastClick::takeRequestParameter()) params.set("pub_data[sc]", *lastClick);
    if (auto isu = AdMobURLDownload::hashedISU()) params.set("isu", *isu);

    auto appData = AdMobAppData::sharedAppData();
    if (appData->bundleDisplayName()) params.set("pub_data[display_name]", *appData->bundleDisplayName());
    if (appData->bundleName()) params.set("pub_data[name]", *appData->bundleName());
    if (appData->bundleIdentifier()) params.set("pub_data[identifier]", *appData->bundleIdentifier());

    bool testMode = false;
    // devices is set only when the wrapper exists, so testMode can be true only with a wrapper,
    // and the dereference of wrapper below is reached only then.
    if (auto devices = wrapper ? wrapper->testDevices() : std::nullopt) {
        std::string device = platform::Device::currentDevice()->uniqueIdentifier();
        testMode = std::find(devices->begin(), devices->end(), device) != devices->end();
    }
    // Test mode requires the current device's identifier to be in the wrapper's test-device list.
    if (testMode) {
        params.set("m", "test");
        if (auto action = wrapper->testAdAction()) params.set("test_action", *action);
    }
    if (wrapper) {
        platform::Value demographics = wrapper->userDemographicInfo();
        // Demographic pairs are copied as given and overwrite any parameter already set under the
        // same key.
        for (const auto& [key, value] : demographics.asDictionary()) params.set(key, value);
    }
    params.set("l", AdMobLocalizer::sharedLocalizer()->preferredLanguage());
    if (wrapper) {
        if (auto search = wrapper->searchString()) params.set("search", *search);
        if (auto keywords = wrapper->keywords()) params.set("k", *keywords);
    }
    // The count includes this request, so stats go out from the second request on; for example,
    // the third request sends stats[reqs]=3 with the seconds since the first.
    AdMobRequestStats::Count count = AdMobRequestStats::shared()->countRequest();
    if (count.requests > 1) {
        params.set("stats[reqs]", platform::format("%i", count.requests));
        params.set("stats[time]", platform::format("%f", count.secondsSinceFirst));
    }
    return params;
}
