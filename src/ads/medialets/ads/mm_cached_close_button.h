// MMCachedCloseButton: one close-button skin of the close-button cache: the images and
// geometry of the button for the horizontal and the vertical orientation (the field names
// begin "horizonal", as the stored format spells them). A skin's folder in the cache
// holds "<name>.plist" and the images; its row in MMCloseButtonCache.sql holds the fields.
//
//   auto skin = MMCachedCloseButton::fromSkinPropertyList("PageCurlCornerCloseAd1", plist);
//   MMCachedCloseButtonDatabase::sharedInstance()->insertCachedCloseButton(skin);
//
// A plain record; main thread only (path() reads the sandbox).
#pragma once

#include <array>
#include <optional>
#include <string>

#include "platform/foundation/date.h"
#include "platform/foundation/value.h"

struct MMCachedCloseButton {
    // Corner codes.
    enum Corner : int { UpperRight = 0, LowerRight = 1, UpperLeft = 2, OtherCorner = 3 };

    std::optional<std::string> closebuttonName;
    std::optional<std::string> horizonalImageName;
    std::optional<std::string> horizonalHitImageName;
    int horizonalCornerPlacement = 0;
    int horizonalWidth = 0, horizonalHeight = 0;
    int horizonalCornerOffsetX = 0, horizonalCornerOffsetY = 0;
    int horizonalHitX1 = 0, horizonalHitY1 = 0, horizonalHitX2 = 0, horizonalHitY2 = 0;
    std::optional<std::string> verticalImageName;
    std::optional<std::string> verticalHitImageName;
    int verticalCornerPlacement = 0;
    int verticalWidth = 0, verticalHeight = 0;
    int verticalCornerOffsetX = 0, verticalCornerOffsetY = 0;
    int verticalHitX1 = 0, verticalHitY1 = 0, verticalHitX2 = 0, verticalHitY2 = 0;

    // The 23 fields in the stored order: each is a text or a number.
    struct Field {
        const char* name;
        std::optional<std::string> MMCachedCloseButton::*text;
        int MMCachedCloseButton::*number;
    };
    static const std::array<Field, 23>& fields();

    // A dictionary whose keys are the field names (numbers by their int value).
    static MMCachedCloseButton initWithDictionary(const platform::Value& dictionary);
    // A skin's property list ("<name>.plist"), whose keys differ from the field names.
    static MMCachedCloseButton fromSkinPropertyList(const std::string& name, const platform::Value& plist);
    // "MMCloseButtonUpperRight" 0, "MMCloseButtonLowerRight" 1, "MMCloseButtonUpperLeft" 2,
    // anything else 3; none is the upper right.
    static int closebuttonCornerPlacement(const std::optional<std::string>& corner);

    // The skin's folder in the cache; nullopt for a name that is not one path component.
    std::optional<std::string> path() const;
    bool availableInCacheFolder() const;

    std::string loggingDescription() const;
    std::string description() const { return loggingDescription(); }
    platform::Value dictionaryRepresentation() const { return platform::Value::dictionary(); }

    // ---- Conversions
    // A number is seconds since 1970, a text a "yyyy-MM-dd" date; anything else, none
    // included, gives `defaultDate`.
    static std::optional<platform::Date> dateFromObject(const platform::Value& value,
                                                        std::optional<platform::Date> defaultDate);
    // The helpers below take the current date for a missing value (not the default).
    // "yyyy-MM-dd" in the device's time zone; an unreadable text gives none.
    static std::optional<platform::Date> dateFromISO8601String(const std::optional<std::string>& text,
                                                               std::optional<platform::Date> defaultDate);
    static std::optional<platform::Date> dateFromTimeIntervalString(const std::optional<std::string>& text,
                                                                    std::optional<platform::Date> defaultDate);
    static std::optional<platform::Date> dateFromTimeIntervalNumber(const platform::Value& number,
                                                                    std::optional<platform::Date> defaultDate);
    // Strings lower-cased, other items kept (the ad record's rule).
    static platform::Value lowercaseArray(const platform::Value& array);
};
