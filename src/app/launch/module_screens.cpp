/*
 * Maps each module kind to a newly made root screen. The screen is returned both as a shared
 * controller and as a ModuleRootScreen pointer to the same object. That pointer stays valid only
 * while the controller is held.
 */
#include "src/app/launch/module_screens.h"

#include "src/app/screens/feed_list/feed_table_view_controller.h"
#include "src/app/screens/geo/geo_feed_table_view_controller.h"
#include "src/app/screens/message/email_view_controller.h"
#include "src/app/screens/message/send_message_view_controller.h"
#include "src/app/screens/photos/photo_thumbnail_controller.h"
#include "src/app/screens/web/webpage_view_controller.h"

ModuleScreen makeModuleRootScreen(const ModuleDescription& module, int index) {
    switch (module.kind) {
        case ModuleDescription::Kind::Album: {
            // A missing url or title becomes an empty string; album and message screens get no tab
            // index.
            auto album = std::make_shared<PhotoThumbnailController>(module.url.value_or(""), module.title.value_or(""));
            return {album, album.get()};
        }
        case ModuleDescription::Kind::Geo: {
            auto geo = GeoFeedTableViewController::create(module.url.value_or(""), module.title.value_or(""));
            geo->setTabBarIndex(index);
            return {geo, geo.get()};
        }
        case ModuleDescription::Kind::Message: {
            // E-mail goes through the SMTP client; anything else is posted to the module's url.
            if (module.sendsEmail()) {
                auto screen = std::make_shared<EmailViewController>();
                return {screen, screen.get()};
            }
            auto screen = std::make_shared<SendMessageViewController>(module.url.value_or(""));
            return {screen, screen.get()};
        }
        // Feed breaks out to the feed list built after the switch, which any other kind value also
        // reaches.
        case ModuleDescription::Kind::Feed:
            break;
    }
    // The feed list gets the tab index so that its per-tab counters are kept under it.
    auto list = std::make_shared<FeedTableViewController>(module.url.value_or(""), module.title.value_or(""));
    list->setTabBarIndex(index);
    return {list, list.get()};
}

// Each call makes a new web page screen; the delegate calls this once and keeps the result.
std::shared_ptr<platform::ViewController> makeWebpageController() { return std::make_shared<WebpageViewController>(); }
