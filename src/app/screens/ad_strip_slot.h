// AdStripSlot: how a feed or entry screen gets the ad strip at its bottom. The strip
// (AdsViewController) belongs to the ad part of the application, which installs its factory
// at start-up; until one is installed a screen that asks for a strip gets none and lays
// itself out as without ads.
//
//   adsView_ = AdStripSlot::make("Detail_View", weak_from_this());   // initWithIdentifier:id:
//   if (adsView_ && adsView_->adLoaded()) ...                         // room for the strip
//   view()->addSubview(adsView_->stripView());
//
// The strip holds its owner weakly and calls adReceivedCallback() when an ad arrived.
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/view.h"

// What a screen that hosts an ad strip answers.
class AdStripOwner {
public:
    virtual ~AdStripOwner() = default;
    // An ad arrived: the owner makes room for the strip.
    virtual void adReceivedCallback() = 0;
};

// What a screen reads of its strip.
class AdStrip {
public:
    virtual ~AdStrip() = default;
    virtual std::shared_ptr<platform::View> stripView() = 0;
    // An ad is known to be showing.
    virtual bool adLoaded() const = 0;
};

class AdStripSlot {
public:
    using Factory = std::function<std::shared_ptr<AdStrip>(const std::string& identifier, std::weak_ptr<AdStripOwner> owner)>;

    // Installed by the ad part; an empty factory removes it.
    static void setFactory(Factory factory);
    // Null while no factory is installed.
    static std::shared_ptr<AdStrip> make(const std::string& identifier, std::weak_ptr<AdStripOwner> owner);
};
