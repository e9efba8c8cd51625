/*
 * Maps an MMCachedAd to one row of SQLite values and back, in a fixed column order.
 * cachedAdColumnValues writes 40 values and adFromQueryStatement reads the same 40 in the same
 * sequence, so adding, removing or moving a column means changing both lists and the table
 * together. Missing values are written as "", 0.0 or NULL. On reading, empty or "(null)"/"null"
 * texts and near-zero timestamps become none again. Dictionaries and lists travel as old-style
 * property list text, and the image travels as PNG bytes.
 */
#include "src/ads/medialets/ads/mm_cached_ad_columns.h"

#include <cmath>
#include <limits>

#include "platform/foundation/clock.h"
#include "platform/foundation/old_style_plist.h"
#include "platform/ui/image.h"
#include "src/ads/medialets/analytics/mm_reachability.h"

namespace medialets {

namespace {

using platform::Date;
using platform::Value;

// A missing date is stored as 0.0, which optionalDate reads back as none.
double timestamp(const std::optional<Date>& date) { return date ? date->seconds : 0.0; }

std::string text(const std::optional<std::string>& value) { return value.value_or(""); }

// A dictionary column: its old-style text, or NULL for none.
SQLiteValue dictionaryColumn(const Value& dictionary) {
    // An empty or null dictionary, or one the writer cannot write, is stored as NULL.
    if (dictionary.count() == 0) return nullptr;
    auto written = propertyListDescription(dictionary);
    return written ? SQLiteValue(*written) : SQLiteValue(nullptr);
}

SQLiteValue imageColumn(const std::shared_ptr<platform::Image>& image) {
    if (!image) return nullptr;
    // The image is stored as PNG bytes, and a failed encoding stores NULL.
    auto png = platform::ImagePNGRepresentation(*image);
    return png ? SQLiteValue(std::move(*png)) : SQLiteValue(nullptr);
}

int intColumn(const SQLiteStatement& row, int column) {
    // Stored integers are 64-bit, so 3000000000 reads back as INT_MAX instead of wrapping.
    std::int64_t v = row.int64Column(column);
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return int(v);
}

// Timestamps but the fetch date are dates only when they are not (about) zero.
std::optional<Date> optionalDate(const SQLiteStatement& row, int column) {
    // Anything within 0.1 second of zero counts as "no date", matching the 0.0 written by
    // timestamp.
    double seconds = row.doubleColumn(column);
    if (std::fabs(seconds) > 0.1) return Date{seconds};
    return std::nullopt;
}

Value dictionaryFromColumnText(const std::optional<std::string>& column) {
    auto text = stringFromColumnText(column);
    if (!text) return {};
    auto value = platform::readOldStylePropertyList(*text);
    // A text that does not parse, is not a dictionary or is empty reads as a null Value, so an
    // empty dictionary never comes back as empty.
    if (!value || !value->isDictionary() || value->count() == 0) return {};
    return *value;
}

}  // namespace

std::optional<std::string> propertyListDescription(const Value& value) {
    auto written = platform::writeOldStylePropertyList(value);
    // Drops one trailing newline from the writer's output, so stored text has none.
    if (written && !written->empty() && written->back() == '\n') written->pop_back();
    return written;
}

std::string listColumnText(const Value& array) {
    // A null list is stored as "", as is a list the writer fails on.
    if (array.isNull()) return "";
    return propertyListDescription(array).value_or("");
}

Value listFromColumnText(const std::optional<std::string>& column) {
    auto text = stringFromColumnText(column);
    if (!text) return {};
    auto value = platform::readOldStylePropertyList(*text);
    // Only non-empty arrays come back, so an empty list and a null list read alike.
    if (!value || !value->isArray() || value->count() == 0) return {};
    return *value;
}

std::optional<std::string> stringFromColumnText(const std::optional<std::string>& text) {
    // The texts "(null)" and "null" are read as none too, like an empty or NULL column.
    if (!text || text->empty() || *text == "(null)" || *text == "null") return std::nullopt;
    return text;
}

std::vector<SQLiteValue> cachedAdColumnValues(const MMCachedAd& ad) {
    // A missing fetch date is stored as the time of writing, so every stored row has one.
    return {
        text(ad.adID),
        ad.fetchDate ? ad.fetchDate->seconds : Date::now().seconds,
        timestamp(ad.lastModDate),
        timestamp(ad.lastDisplayDate),
        ad.adType,
        ad.adSlotType,
        ad.clipType,
        ad.width,
        ad.height,
        ad.expandedWidth,
        ad.expandedHeight,
        imageColumn(ad.image),
        text(ad.imageName),
        text(ad.clickThroughURLString),
        dictionaryColumn(ad.htmlResources),
        dictionaryColumn(ad.otherResources),
        ad.impressions,
        ad.maxImpressions,
        ad.maxRunImpressions,
        timestamp(ad.startDate),
        timestamp(ad.endDate),
        listColumnText(ad.displayTimeSlices),
        listColumnText(ad.blockList),
        text(ad.slotTargetKey),
        listColumnText(ad.slotTargetNames),
        listColumnText(ad.slotTargetKeywords),
        text(ad.avcClassName),
        text(ad.mainFile),
        text(ad.expandedMainFile),
        text(ad.expandedTitle),
        ad.isTest,
        ad.adVersion,
        MMReachability::stringFromNetworkStatus(ad.minimumNetwork),
        ad.displaysCloseButton,
        text(ad.closeButtonLibID),
        ad.closeButtonOrientation,
        double(ad.adWeight),
        listColumnText(ad.trackingPixels),
        ad.notForAdRotation,
        ad.transparentBackground,
    };
}

std::shared_ptr<MMCachedAd> adFromQueryStatement(const SQLiteStatement& row) {
    auto ad = std::make_shared<MMCachedAd>();
    int c = 0;
    ad->adID = stringFromColumnText(row.textColumn(c++));
    // The fetch date is read as a date even at 0.0, unlike the other timestamps.
    ad->fetchDate = Date{row.doubleColumn(c++)};
    ad->lastModDate = optionalDate(row, c++);
    ad->lastDisplayDate = optionalDate(row, c++);
    ad->adType = unsigned(row.int64Column(c++));
    ad->adSlotType = intColumn(row, c++);
    ad->clipType = intColumn(row, c++);
    ad->width = intColumn(row, c++);
    ad->height = intColumn(row, c++);
    ad->expandedWidth = intColumn(row, c++);
    ad->expandedHeight = intColumn(row, c++);
    // An empty or NULL blob leaves the record without an image.
    if (auto png = row.dataColumn(c++); png && !png->empty()) ad->image = platform::Image::imageWithData(*png);
    ad->imageName = stringFromColumnText(row.textColumn(c++));
    ad->clickThroughURLString = stringFromColumnText(row.textColumn(c++));
    ad->htmlResources = dictionaryFromColumnText(row.textColumn(c++));
    ad->otherResources = dictionaryFromColumnText(row.textColumn(c++));
    ad->impressions = intColumn(row, c++);
    ad->maxImpressions = intColumn(row, c++);
    ad->maxRunImpressions = intColumn(row, c++);
    ad->startDate = optionalDate(row, c++);
    ad->endDate = optionalDate(row, c++);
    ad->displayTimeSlices = listFromColumnText(row.textColumn(c++));
    ad->blockList = listFromColumnText(row.textColumn(c++));
    ad->slotTargetKey = stringFromColumnText(row.textColumn(c++));
    ad->slotTargetNames = listFromColumnText(row.textColumn(c++));
    ad->slotTargetKeywords = listFromColumnText(row.textColumn(c++));
    ad->avcClassName = stringFromColumnText(row.textColumn(c++));
    ad->mainFile = stringFromColumnText(row.textColumn(c++));
    ad->expandedMainFile = stringFromColumnText(row.textColumn(c++));
    ad->expandedTitle = stringFromColumnText(row.textColumn(c++));
    ad->isTest = row.int64Column(c++) != 0;
    ad->adVersion = intColumn(row, c++);
    // Network status travels as its name, and a NULL column is read as "".
    ad->minimumNetwork = MMReachability::networkStatusFromString(row.textColumn(c++).value_or(""));
    ad->displaysCloseButton = row.int64Column(c++) != 0;
    ad->closeButtonLibID = stringFromColumnText(row.textColumn(c++));
    ad->closeButtonOrientation = intColumn(row, c++);
    ad->adWeight = float(row.doubleColumn(c++));
    ad->trackingPixels = listFromColumnText(row.textColumn(c++));
    ad->notForAdRotation = row.int64Column(c++) != 0;
    ad->transparentBackground = row.int64Column(c++) != 0;
    return ad;
}

}  // namespace medialets
