// MMSlotData: one row of the ad cache's slot-locating table: the slot that an ad web view
// holds, the ad in it and the slot's keywords. A plain record; any thread.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/value.h"

struct MMSlotData {
    std::optional<std::string> currentWebView;  // the identifier of the web view that holds the slot
    int requests = 0;
    std::optional<std::string> adID;  // the ad now in the slot
    int adSlotType = 0;
    platform::Value blockList;           // array of strings
    platform::Value slotTargetKeywords;  // array of strings
    std::optional<std::string> adSlotID;  // the slot's name
    int adSlotWidth = 0;
    int adSlotHeight = 0;
};
