/*
 * Reads and writes a hook record by key, so the parser's hook table can be archived and restored.
 */
#include "src/analytics/ads/flurry_ad_hook.h"

#include "src/analytics/ads/flurry_ad_theme.h"

// A missing name decodes as the empty fallback name, and the ids are cut to 8 bits, so a stored
// 300 comes back as 44.
FlurryAdHook::FlurryAdHook(platform::KeyedUnarchiver& coder)
    : name(coder.decodeStringForKey("name").value_or("")),
      adBlockId(std::uint8_t(coder.decodeInt32ForKey("adBlockId"))),
      themeId(std::uint8_t(coder.decodeInt32ForKey("themeId"))),
      adTheme(coder.decodeObjectOfClassForKey<FlurryAdTheme>("adTheme")) {
    if (coder.containsValueForKey("clickAction")) clickAction = coder.decodeInt64ForKey("clickAction");
}

void FlurryAdHook::encodeWithCoder(platform::KeyedArchiver& coder) const {
    coder.encodeObjectForKey(name, "name");
    coder.encodeInt32ForKey(adBlockId, "adBlockId");
    coder.encodeInt32ForKey(themeId, "themeId");
    // Only a set value is written, so an absent clickAction decodes back as absent.
    if (clickAction) coder.encodeInt64ForKey(*clickAction, "clickAction");
    if (adTheme) coder.encodeObjectForKey(adTheme, "adTheme");
}

VNX_REGISTER_ARCHIVABLE(FlurryAdHook, "FlurryAdHook");
