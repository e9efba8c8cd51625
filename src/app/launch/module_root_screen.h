// ModuleRootScreen: what the launch asks of a tab's root screen besides being a view
// controller: the header picture to show behind its navigation bar, and the tab's index
// (feed and geo screens keep their per-tab counters under it).
//
// Every root screen the launch builds derives from it (the feed, album, geo and message
// screens through their common base). Main thread only.
#pragma once

#include <memory>

#include "platform/ui/image.h"

class ModuleRootScreen {
public:
    virtual ~ModuleRootScreen() = default;
    virtual void setHeaderImage(std::shared_ptr<platform::Image> image) = 0;
    virtual void setTabBarIndex(int index) {}
};
