// The root screen of each module kind, as the launch creates it:
//
//   "album"    PhotoThumbnailController      initWithFeedURL:title:
//   "georss"   GeoFeedTableViewController    initWithFeed:title:, then setTabBarIndex:
//   "message"  EmailViewController ("email" method) or SendMessageViewController
//   anything else: FeedTableViewController   initWithFeed:title:, then setTabBarIndex:
//
// Main thread only.
#pragma once

#include <memory>

#include "platform/ui/view_controller.h"
#include "src/app/configuration/module_description.h"
#include "src/app/launch/module_root_screen.h"

struct ModuleScreen {
    std::shared_ptr<platform::ViewController> controller;
    ModuleRootScreen* root = nullptr;  // the same object, as a root screen (never null)
};

// The root screen of the module at `index` (0-based, configuration order).
ModuleScreen makeModuleRootScreen(const ModuleDescription& module, int index);

// The one shared web page screen (WebpageViewController).
std::shared_ptr<platform::ViewController> makeWebpageController();
