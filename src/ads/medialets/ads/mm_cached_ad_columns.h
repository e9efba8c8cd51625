// The cachedAds row of the ad cache: its columns in the file format's order, and the
// conversions of a record to bound values and of a result row back to a record. The
// database's statements are all built from this one list, so the insert, the update and
// the full-row query can never disagree on a column.
//
// Main thread only (records are read with the platform's image decoder and date rules).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "src/ads/medialets/ads/mm_cached_ad.h"
#include "src/ads/medialets/analytics/sqlite_statement.h"

namespace medialets {

inline constexpr std::array<const char*, 40> kCachedAdColumns{
    "adID",          "fetchTimestamp",     "lastModTimestamp",     "lastDisplayTimestamp", "adType",
    "adSlotType",    "adClipType",         "width",                "height",               "expandedWidth",
    "expandedHeight", "image",             "imageName",            "clickThroughURLString", "htmlResources",
    "otherResources", "impressions",       "maxImpressions",       "maxRunImpressions",    "startTimestamp",
    "endTimestamp",  "displayTimeSlices",  "blockList",            "slotTargetKey",        "slotTargetNames",
    "slotTargetKeywords", "avcClassName",  "mainFile",             "expandedMainFile",     "expandedTitle",
    "isTest",        "adVersion",          "minimumNetwork",       "displaysCloseButton",  "closeButtonLibID",
    "closeButtonOrientation", "adWeight",  "trackingPixels",       "notForAdRotation",     "transparentBackground"};

// The record's values for kCachedAdColumns, in order (a missing fetch date is now).
std::vector<SQLiteValue> cachedAdColumnValues(const MMCachedAd& ad);
// The record of a row of the full-row query (the columns of kCachedAdColumns, in order).
std::shared_ptr<MMCachedAd> adFromQueryStatement(const SQLiteStatement& row);

// A list's or dictionary's description as stored: old-style property-list text without
// the file's closing newline; nullopt when the value cannot be written (it holds a null).
std::optional<std::string> propertyListDescription(const platform::Value& value);
// A list column's text: the array's old-style property-list text, or "" for none.
std::string listColumnText(const platform::Value& array);
// A list column read back: kept only when it is an array with at least one item ("(null)"
// is none, not a list of the word null).
platform::Value listFromColumnText(const std::optional<std::string>& text);
// A text column read back: "", "(null)" and "null" are none.
std::optional<std::string> stringFromColumnText(const std::optional<std::string>& text);

}  // namespace medialets
