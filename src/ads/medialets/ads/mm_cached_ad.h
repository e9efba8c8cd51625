// MMCachedAd: one ad of the ad cache in memory: its identity and version, its files in its
// cache folder, its kind, slot and size, its display rules (dates, daily time slices,
// impression limits, network requirement, keyword targeting and blocking, rotation weight)
// and its close-button choice.
//
// A record is built from an ad control dictionary (what the ad server sends for each ad,
// or the "resourceDict" of a bundle's Info.plist), changed by later control dictionaries,
// stored in and read back from the ad cache (mm_cached_ad_database.h), and asked by the ad
// server whether it may be shown in a slot now.
//
//   auto ad = MMCachedAd::initWithDictionary(control);
//   if (!ad->blockedByStartEndDates() && ad->matchesSlotName("home")) ...
//
// Control values may have made a trip through stored text, so numbers, rectangles and sizes
// are read with the platform's readings of strings too ("{{0, 0}, {320, 50}}").
//
// Records are plain values shared with std::shared_ptr. Main thread only (the keyword rules
// compile patterns, the network rule asks MMReachability).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/date.h"
#include "platform/foundation/value.h"

namespace platform {
class Image;
class WebView;
}  // namespace platform

class MMCachedAd {
public:
    // The defaults (commonInit).
    MMCachedAd();

    static std::shared_ptr<MMCachedAd> initWithDictionary(const platform::Value& dictionary);
    MMCachedAd& updateWithDictionary(const platform::Value& dictionary);

    // An ID names the ad's folder, so it must be one path component: not empty, not starting
    // with ".", without "/" or NUL, and none of the files of the ad or close-button database
    // that share the folder. Close-button skin names follow the same rule.
    static bool isValidAdID(const std::optional<std::string>& adID);

    // The ad's folder in the cache folder and its two main files; nullopt when the ID is not
    // valid or the file would lie outside the ad's folder.
    std::optional<std::string> path() const;
    std::optional<std::string> mainFilePath() const;
    std::optional<std::string> expandedMainFilePath() const;
    // Something (file or folder) exists at path().
    bool availableInCacheFolder() const;

    // ---- Display rules
    // Only with a run limit of 1 or more: this run's impressions have reached it.
    bool blockedByRunImpressions() const;
    // The same rule against a count already read.
    bool blockedByRunImpressions(int runImpressions) const { return maxRunImpressions >= 1 && runImpressions >= maxRunImpressions; }
    // Now is before startDate or after endDate; a missing date is no bound.
    bool blockedByStartEndDates() const;
    // MMReachability's status is below minimumNetwork.
    bool blockedByNetworkRequirements() const;
    // Slices given and now (seconds since local midnight) inside none of them, ends included.
    bool blockedByTimeSlices() const;
    // A slot block keyword matched by a target-keyword pattern, or a slot keyword matched by a
    // block-list pattern.
    bool blockedByBlockKeywords(const platform::Value& blockKeywords, const platform::Value& keywords) const;
    bool matchesSlotName(const std::optional<std::string>& name) const;
    bool matchesSlotTargetKey(const std::optional<std::string>& key) const;
    bool matchesSlotTargetKeywords(const platform::Value& keywords) const;
    bool hasSlotTargetKeywords() const;
    // An unanchored, case-sensitive extended POSIX search; an invalid pattern is logged and
    // matches nothing.
    static bool stringMatchesWithPattern(const std::string& string, const std::string& pattern);
    // Hours, minutes and seconds of the date in the device's time zone, as seconds.
    static int secondsSinceStartOfDay(platform::Date date);

    // ---- Recording (written through to the ad cache at once)
    void recordImpression();
    void recordSelection();

    // ---- Conversions
    static std::optional<platform::Date> dateFromObject(const platform::Value& value,
                                                        std::optional<platform::Date> defaultDate);
    static std::optional<platform::Date> dateFromTimeIntervalNumber(const platform::Value& number,
                                                                    std::optional<platform::Date> defaultDate);
    static std::optional<platform::Date> dateFromTimeIntervalString(const std::optional<std::string>& text,
                                                                    std::optional<platform::Date> defaultDate);
    // "yyyy-MM-dd HH:mm:ss" in the device's time zone; an unreadable text gives none.
    static std::optional<platform::Date> dateFromISO8601String(const std::string& text,
                                                               std::optional<platform::Date> defaultDate);
    // "Vertical" 0, "Horizonal" 1 (so spelled), anything else 2.
    static int closebuttonOrientationStringtoInt(const std::string& text);
    // Strings lower-cased, other items copied; null stays null.
    static platform::Value lowercaseArray(const platform::Value& array);

    std::string loggingDescription() const;
    std::string description() const { return loggingDescription(); }
    platform::Value dictionaryRepresentation() const { return platform::Value::dictionary(); }

    // ---- Fields (nullopt, a null Value or a null pointer stand for "none")
    std::optional<std::string> adID;
    int adVersion = 0;
    std::optional<std::string> mainFile;
    std::optional<std::string> expandedMainFile;
    std::optional<std::string> expandedTitle;
    std::optional<platform::Date> fetchDate;
    std::optional<platform::Date> lastModDate;
    std::optional<platform::Date> lastDisplayDate;
    unsigned adType = 0;
    int adSlotType = 0;
    int adSlotOrientation = 0;  // no key sets it and it is not stored
    int clipType = 0;
    int width = 0, height = 0;
    int expandedWidth = 0, expandedHeight = 0;
    std::optional<std::string> clickThroughURLString;
    int impressions = 0;
    int maxImpressions = 2147483647;
    int maxRunImpressions = 2147483647;
    std::optional<platform::Date> startDate;
    std::optional<platform::Date> endDate;
    platform::Value displayTimeSlices;  // array of {"startTime", "endTime"} in seconds since local midnight
    int minimumNetwork = 0;             // MMReachability's status values
    platform::Value blockList;          // array of keyword patterns
    std::optional<std::string> slotTargetKey;
    platform::Value slotTargetNames;     // array of lower-case slot names
    platform::Value slotTargetKeywords;  // array of keyword patterns
    std::optional<std::string> avcClassName;
    bool isTest = false;
    bool displaysCloseButton = false;
    std::optional<std::string> closeButtonLibID;
    int closeButtonOrientation = 0;  // 0 vertical, 1 horizontal, 2 other
    float adWeight = 1.0f;
    platform::Value trackingPixels;
    bool notForAdRotation = false;
    bool transparentBackground = false;
    std::uint32_t randomValue = 0;
    platform::Value htmlResources;   // dictionary
    platform::Value otherResources;  // dictionary
    std::shared_ptr<platform::Image> image;
    std::optional<std::string> imageName;
    // Carried with the record but never read or written by it.
    std::optional<std::string> MMAdParentAdID;
    std::optional<std::string> MMAdChildAdID;
    std::weak_ptr<platform::WebView> currentWebView;

private:
    void applyImageKeys(const platform::Value& dictionary);
};
