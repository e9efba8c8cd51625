// Readings of the configuration ("global.plist", see global_variables.h) that several
// parts of the application share. Each takes the configuration dictionary, so a caller
// reads getPlist() when it needs a value and keeps no copy.
//
// Values of the wrong type are not rejected: they are read with the platform's boolean
// and number readings of strings and numbers ("YES", "1", 1 and true are all true; "25"
// is 25).
//
// Any thread.
#pragma once

#include <optional>

#include "platform/foundation/value.h"
#include "platform/ui/color.h"

// Most entries kept per feed after a merge: `configuration`.`max_stories`; absent, 0,
// negative or not a number means 100.
int maxStories(const platform::Value& plist);

// Whether a feed or entry screen creates its ad strip: unless `configuration`.`ad_type` or
// `configuration`.`ad_tag` is an empty string. A missing key does not suppress it.
bool adStripWanted(const platform::Value& plist);

// `configuration`.`header_image` is present, whatever its value.
bool headerImageWanted(const platform::Value& plist);

// The colour of three channels `<prefix>red`, `<prefix>green`, `<prefix>blue` of
// `configuration` (0..255 each), only when all three are present.
std::optional<platform::Color> configuredColorIfComplete(const platform::Value& plist, const char* prefix);

// `application`.`show_intro_video` read as a boolean (absent: NO).
bool showIntroVideo(const platform::Value& plist);

// Both push-service keys (`application`.`urbanairship_app_key` and `_secret`) are present.
bool hasPushServiceKeys(const platform::Value& plist);

// `configuration`.`ad_type` is the string "medialets".
bool usesMedialets(const platform::Value& plist);
