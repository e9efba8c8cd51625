/*
 * Builds close-button skin records from two dictionary shapes and locates a skin's folder in the
 * close-button cache. Stored dictionaries use the field names and are read through the fields()
 * table. That table pairs each name with a pointer to either a text member or a number member, so
 * one loop fills all 23. A skin's own property list uses different keys and is read by explicit
 * lookups. The date helpers turn numbers or texts into dates.
 */
#include "src/ads/medialets/ads/mm_cached_close_button.h"

#include "platform/foundation/date_format.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/format.h"
#include "platform/foundation/strings.h"
#include "src/ads/medialets/ads/medialets_ad_server.h"
#include "src/ads/medialets/ads/mm_cached_ad.h"

using platform::Value;
using Self = MMCachedCloseButton;

const std::array<Self::Field, 23>& MMCachedCloseButton::fields() {
    // Each entry sets exactly one of the two member pointers, and initWithDictionary picks the
    // text or number branch from that. Adding a field means changing the 23 here and in the
    // header.
    static const std::array<Field, 23> all{{
        {"closebuttonName", &Self::closebuttonName, nullptr},
        {"horizonalImageName", &Self::horizonalImageName, nullptr},
        {"horizonalHitImageName", &Self::horizonalHitImageName, nullptr},
        {"horizonalCornerPlacement", nullptr, &Self::horizonalCornerPlacement},
        {"horizonalWidth", nullptr, &Self::horizonalWidth},
        {"horizonalHeight", nullptr, &Self::horizonalHeight},
        {"horizonalCornerOffsetX", nullptr, &Self::horizonalCornerOffsetX},
        {"horizonalCornerOffsetY", nullptr, &Self::horizonalCornerOffsetY},
        {"horizonalHitX1", nullptr, &Self::horizonalHitX1},
        {"horizonalHitY1", nullptr, &Self::horizonalHitY1},
        {"horizonalHitX2", nullptr, &Self::horizonalHitX2},
        {"horizonalHitY2", nullptr, &Self::horizonalHitY2},
        {"verticalImageName", &Self::verticalImageName, nullptr},
        {"verticalHitImageName", &Self::verticalHitImageName, nullptr},
        {"verticalCornerPlacement", nullptr, &Self::verticalCornerPlacement},
        {"verticalWidth", nullptr, &Self::verticalWidth},
        {"verticalHeight", nullptr, &Self::verticalHeight},
        {"verticalCornerOffsetX", nullptr, &Self::verticalCornerOffsetX},
        {"verticalCornerOffsetY", nullptr, &Self::verticalCornerOffsetY},
        {"verticalHitX1", nullptr, &Self::verticalHitX1},
        {"verticalHitY1", nullptr, &Self::verticalHitY1},
        {"verticalHitX2", nullptr, &Self::verticalHitX2},
        {"verticalHitY2", nullptr, &Self::verticalHitY2},
    }};
    return all;
}

namespace {

std::optional<std::string> textOf(const Value& value) {
    if (value.isNull()) return std::nullopt;
    // A null value is kept as "no text" instead of being turned into a string.
    return value.stringValue();
}

}  // namespace

MMCachedCloseButton MMCachedCloseButton::initWithDictionary(const Value& dictionary) {
    MMCachedCloseButton skin;
    for (const Field& field : fields()) {
        const Value& value = dictionary[field.name];
        // A non-null text pointer marks a text field. Every other entry is read as a number
        // through intValue.
        if (field.text)
            skin.*field.text = textOf(value);
        else
            skin.*field.number = value.intValue();
    }
    return skin;
}

MMCachedCloseButton MMCachedCloseButton::fromSkinPropertyList(const std::string& name, const Value& plist) {
    MMCachedCloseButton skin;
    skin.closebuttonName = name;
    // The skin files' own keys, misspellings and the blank after "verticalAdAsset" included.
    const std::pair<const char*, int Self::*> numbers[] = {
        {"horizonalWidth", &Self::horizonalWidth},
        {"horizonalHeight", &Self::horizonalHeight},
        {"horizonalCornerOffsetX", &Self::horizonalCornerOffsetX},
        {"horizonalCornerOffsetY", &Self::horizonalCornerOffsetY},
        {"horizonalHitX1", &Self::horizonalHitX1},
        {"horizonalHitY1", &Self::horizonalHitY1},
        {"horizonalHitX2", &Self::horizonalHitX2},
        {"horizonalHitY2", &Self::horizonalHitY2},
        {"verticalWidth", &Self::verticalWidth},
        {"verticalHeight", &Self::verticalHeight},
        {"verticalCornerOffsetX", &Self::verticalCornerOffsetX},
        {"verticalCornerOffsetY", &Self::verticalCornerOffsetY},
        {"verticallHitX1", &Self::verticalHitX1},
        {"verticallHitY1", &Self::verticalHitY1},
        {"verticallHitX2", &Self::verticalHitX2},
        {"verticallHitY2", &Self::verticalHitY2},
    };
    // The vertical hit keys are looked up with a doubled "l", so a list that spells them
    // "verticalHit..." leaves those four fields as intValue of a missing key.
    for (const auto& [key, field] : numbers) skin.*field = plist[key].intValue();
    skin.horizonalImageName = textOf(plist["horizonalAdAsset"]);
    skin.horizonalHitImageName = textOf(plist["horizonalHitAsset"]);
    skin.verticalImageName = textOf(plist["verticalAdAsset "]);
    skin.verticalHitImageName = textOf(plist["verticalHitAsset"]);
    // Only one corner key is read, and its placement is copied to both orientations. A missing key
    // gives UpperRight through closebuttonCornerPlacement.
    int corner = closebuttonCornerPlacement(textOf(plist["horizonalcornerplacement"]));
    skin.horizonalCornerPlacement = corner;
    skin.verticalCornerPlacement = corner;
    return skin;
}

int MMCachedCloseButton::closebuttonCornerPlacement(const std::optional<std::string>& corner) {
    // Comparisons are exact and case-sensitive. For example, "MMCloseButtonLowerLeft" or
    // "mmclosebuttonupperright" gives OtherCorner (3).
    if (!corner || *corner == "MMCloseButtonUpperRight") return UpperRight;
    if (*corner == "MMCloseButtonLowerRight") return LowerRight;
    if (*corner == "MMCloseButtonUpperLeft") return UpperLeft;
    return OtherCorner;
}

std::optional<std::string> MMCachedCloseButton::path() const {
    // The name check runs first, so the name is dereferenced only after it has passed.
    if (!MMCachedAd::isValidAdID(closebuttonName)) return std::nullopt;
    return platform::joinPath(MedialetsAdServer::cachedCloseButtonsFolderPath(), *closebuttonName);
}

bool MMCachedCloseButton::availableInCacheFolder() const {
    auto folder = path();
    // Tests only that the folder exists, not that the plist or images are inside it.
    return folder && platform::fileExists(*folder);
}

std::string MMCachedCloseButton::loggingDescription() const {
    // With no name the description prints a null value.
    return platform::format("Close button (%@)", closebuttonName ? Value(*closebuttonName) : Value());
}

std::optional<platform::Date> MMCachedCloseButton::dateFromObject(const Value& value,
                                                                  std::optional<platform::Date> defaultDate) {
    // Numbers are tested before texts. A number never reaches the null branch of
    // dateFromTimeIntervalNumber.
    if (value.isNumber()) return dateFromTimeIntervalNumber(value, defaultDate);
    // A text the formatter cannot read gives nullopt, not defaultDate, because the string helper
    // ignores the default.
    if (const platform::ValueString* text = value.stringIf()) return dateFromISO8601String(*text, defaultDate);
    return defaultDate;
}

std::optional<platform::Date> MMCachedCloseButton::dateFromISO8601String(const std::optional<std::string>& text,
                                                                         std::optional<platform::Date>) {
    if (!text) return platform::Date::now();
    // The fixed en_US_POSIX locale keeps the parse independent of the user's region and calendar
    // settings. Only the date part is read, in the default time zone.
    platform::DateFormatter formatter("yyyy-MM-dd", "en_US_POSIX", platform::DateFormatter::defaultTimeZone());
    return formatter.dateFromString(*text);
}

std::optional<platform::Date> MMCachedCloseButton::dateFromTimeIntervalString(const std::optional<std::string>& text,
                                                                              std::optional<platform::Date>) {
    if (!text) return platform::Date::now();
    // The text is read as seconds through stringDoubleValue. The default date is ignored, as in
    // the other helpers.
    return platform::Date{platform::stringDoubleValue(*text)};
}

std::optional<platform::Date> MMCachedCloseButton::dateFromTimeIntervalNumber(const Value& number,
                                                                              std::optional<platform::Date>) {
    if (number.isNull()) return platform::Date::now();
    // The number's value, taken as a double, becomes the date's seconds.
    return platform::Date{number.doubleValue()};
}

// Delegates to the ad record, so a skin list and an ad list are lower-cased by the same rule.
Value MMCachedCloseButton::lowercaseArray(const Value& array) { return MMCachedAd::lowercaseArray(array); }
