// GlobalVariables: the configuration of the whole application, read once from the
// bundle's "global.plist" and handed, unchanged, to every reader.
//
//   platform::Value plist = GlobalVariables::getPlist();
//   std::string adType = plist["configuration"]["ad_type"].stringValue();
//
// A missing or malformed file is logged and reads as a null Value, so every key reads as
// absent (no tabs, no ads, no push registration, no intro video). Readers convert values
// with the platform's readings (boolValue, intValue); configuration_readings.h has the
// readings more than one screen shares.
//
// One per launch (a platform::Singletons member), created on first use under the
// registry's lock. getPlist() may be called from any thread: the dictionary never
// changes after loading, and a Value copy shares it.
#pragma once

#include <memory>

#include "platform/foundation/value.h"

class GlobalVariables {
public:
    // The configuration dictionary (null when the file could not be read).
    static platform::Value getPlist();

    // Loads "global.plist" from the main bundle.
    GlobalVariables();

    const platform::Value& plist() const { return plist_; }
    void setPlist(platform::Value plist) { plist_ = std::move(plist); }

private:
    platform::Value plist_;
};
