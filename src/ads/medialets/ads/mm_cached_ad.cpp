/*
 * Turns ad control dictionaries into MMCachedAd records and answers the ad server's questions
 * about whether a record may be shown now. initWithDictionary builds a full record in which
 * missing keys take defaults, and updateWithDictionary changes only the keys a later dictionary
 * holds. The path methods place the ad's files under the cached-ads folder, keyed by a checked ID.
 * The display rules read the record's fields, the clock, MMReachability and the ad cache's run
 * counts. The recording methods change the record in memory and write it through to the cache at
 * once.
 */
#include "src/ads/medialets/ads/mm_cached_ad.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/foundation/clock.h"
#include "platform/foundation/date_format.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/random.h"
#include "platform/foundation/strings.h"
#include "platform/ui/geometry_text.h"
#include "platform/ui/image.h"
#include "src/ads/medialets/ads/cs_regex.h"
#include "src/ads/medialets/ads/medialets_ad_server.h"
#include "src/ads/medialets/ads/mm_cached_ad_database.h"
#include "src/ads/medialets/ads/mm_cached_close_button_database.h"
#include "src/ads/medialets/ads/mm_folder_path.h"
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"
#include "src/ads/medialets/analytics/mm_reachability.h"

using platform::Date;
using platform::Value;

namespace {

// A null value gives nullopt, and any other kind goes through stringValue().
std::optional<std::string> optionalString(const Value& value) {
    if (value.isNull()) return std::nullopt;
    return value.stringValue();
}

// Control values of a dictionary kind; anything else reads as none.
Value dictionaryOrNone(const Value& value) { return value.isDictionary() ? value : Value(); }
// A control value of another kind, such as a string where an array belongs, becomes a null Value,
// so later count() and isArray() checks see none.
Value arrayOrNone(const Value& value) { return value.isArray() ? value : Value(); }

// A size in points truncated to a whole int, however large or broken the number.
int truncatedPoints(double points) {
    // NaN or infinity gives 0, and values past the int range clamp to its ends. Otherwise the
    // value truncates toward zero: 320.7 gives 320 and -0.5 gives 0.
    if (!std::isfinite(points)) return 0;
    if (points >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (points <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return int(points);
}

// "viewFrame" and "viewSize": their text form, or a {width, height} dictionary's numbers.
platform::Size sizeOfRectangle(const Value& value) {
    // Text such as "{{0, 0}, {320, 50}}" goes through the platform rectangle reader, and only its
    // size (320 x 50) is kept. A dictionary is read by its "width" and "height" numbers.
    if (const platform::ValueString* text = value.stringIf()) return platform::rectFromString(*text).size;
    return {value["width"].doubleValue(), value["height"].doubleValue()};
}

platform::Size sizeOfSize(const Value& value) {
    // The same, for the size text form "{320, 50}".
    if (const platform::ValueString* text = value.stringIf()) return platform::sizeFromString(*text);
    return {value["width"].doubleValue(), value["height"].doubleValue()};
}

// Turns a missing text or date into a null Value for the %@ slots of the log formats.
Value describe(const std::optional<std::string>& text) { return text ? Value(*text) : Value(); }
Value describe(const std::optional<Date>& date) { return date ? Value(*date) : Value(); }

// The view-controller class named, or the default for the main file when that is empty.
std::optional<std::string> controllerClassName(const Value& value, const std::optional<std::string>& mainFile) {
    // A null or empty name both fall back to the server default, and a missing main file is passed
    // as "".
    std::optional<std::string> name = optionalString(value);
    if (!name || name->empty()) return MedialetsAdServer::defaultAvcClassNameForMainFile(mainFile.value_or(""));
    return name;
}

}  // namespace

// An empty record allows any date (from the distant past to the distant future), and each record
// draws its own random value.
MMCachedAd::MMCachedAd()
    : fetchDate(Date::distantPast()),
      lastModDate(Date::distantPast()),
      lastDisplayDate(Date::distantPast()),
      startDate(Date::distantPast()),
      endDate(Date::distantFuture()),
      randomValue(platform::randomUInt32()) {}

// Reads every key as if absent ones meant "none" or the field default. For example, with no
// "startDate" or "endDate" the dates become nullopt, which the date rule treats as no bound.
std::shared_ptr<MMCachedAd> MMCachedAd::initWithDictionary(const Value& d) {
    auto ad = std::make_shared<MMCachedAd>();
    ad->adID = optionalString(d["adID"]);
    ad->adVersion = d["adVersion"].intValue();
    ad->mainFile = optionalString(d["mainFile"]);
    ad->expandedMainFile = optionalString(d["expandedMainFile"]);
    ad->expandedTitle = optionalString(d["expandedTitle"]);
    // A missing or unreadable fetch date becomes the moment of reading, while a missing
    // last-modified date stays none.
    ad->fetchDate = dateFromObject(d["fetchDate"], Date::now());
    ad->lastModDate = dateFromObject(d["lastModDate"], std::nullopt);
    ad->adType = unsigned(d["adType"].intValue());
    ad->adSlotType = d["adSlotType"].intValue();
    ad->clipType = d["clipType"].intValue();

    // The slot type's frame size is the base. A "viewFrame" wins over a "viewSize", and each
    // single "width" or "height" then overrides its own side: "viewFrame" "{{0, 0}, {320, 50}}"
    // with "width" 300 gives 300 x 50.
    platform::Size size = MedialetsAdServer::frameSizeForSlotType(ad->adSlotType);
    if (!d["viewFrame"].isNull())
        size = sizeOfRectangle(d["viewFrame"]);
    else if (!d["viewSize"].isNull())
        size = sizeOfSize(d["viewSize"]);
    if (!d["width"].isNull()) size.width = d["width"].doubleValue();
    if (!d["height"].isNull()) size.height = d["height"].doubleValue();
    // Sizes are doubles until here, so a broken or huge number cannot overflow the int fields.
    ad->width = truncatedPoints(size.width);
    ad->height = truncatedPoints(size.height);

    ad->expandedWidth = d["expandedWidth"].intValue();
    ad->expandedHeight = d["expandedHeight"].intValue();
    ad->applyImageKeys(d);
    ad->clickThroughURLString = optionalString(d["clickThroughURLString"]);
    ad->htmlResources = dictionaryOrNone(d["htmlResources"]);
    ad->otherResources = dictionaryOrNone(d["otherResources"]);
    // A fresh record always starts at zero impressions, and any "impressions" key in the
    // dictionary is not read here.
    ad->impressions = 0;
    if (!d["maxImpressions"].isNull()) ad->maxImpressions = d["maxImpressions"].intValue();
    if (!d["maxRunImpressions"].isNull()) ad->maxRunImpressions = d["maxRunImpressions"].intValue();
    ad->startDate = dateFromObject(d["startDate"], std::nullopt);
    ad->endDate = dateFromObject(d["endDate"], std::nullopt);
    ad->displayTimeSlices = arrayOrNone(d["displayTimeSlices"]);
    // Block and target lists are stored lower-cased, so names match the lower-cased slot name in
    // matchesSlotName.
    ad->blockList = lowercaseArray(d["blockList"]);
    ad->slotTargetKey = optionalString(d["slotTargetKey"]);
    ad->slotTargetNames = lowercaseArray(d["slotTargetNames"]);
    ad->slotTargetKeywords = lowercaseArray(d["slotTargetKeywords"]);
    // Runs after mainFile is set, because the default class name depends on it.
    ad->avcClassName = controllerClassName(d["avcClassName"], ad->mainFile);
    if (!d["isTest"].isNull()) ad->isTest = d["isTest"].boolValue();
    // A missing "minNetwork" gives status 0.
    ad->minimumNetwork = d["minNetwork"].isNull() ? 0 : MMReachability::networkStatusFromString(d["minNetwork"].stringValue());
    if (!d["displaysCloseButton"].isNull()) ad->displaysCloseButton = d["displaysCloseButton"].boolValue();
    if (!d["closeButtonLibID"].isNull()) ad->closeButtonLibID = d["closeButtonLibID"].stringValue();
    // Text is mapped to 0, 1 or 2 by closebuttonOrientationStringtoInt.
    if (!d["closeButtonOrientation"].isNull())
        ad->closeButtonOrientation = closebuttonOrientationStringtoInt(d["closeButtonOrientation"].stringValue());
    if (!d["adWeight"].isNull()) ad->adWeight = d["adWeight"].floatValue();
    if (!d["trackingPixels"].isNull()) ad->trackingPixels = d["trackingPixels"];
    if (!d["notForAdRotation"].isNull()) ad->notForAdRotation = d["notForAdRotation"].boolValue();
    if (!d["transparentView"].isNull()) ad->transparentBackground = d["transparentView"].boolValue();
    return ad;
}

// Changes only the fields whose key is present and not null, and returns the record for chaining.
MMCachedAd& MMCachedAd::updateWithDictionary(const Value& d) {
    auto present = [&d](const char* key) { return !d[key].isNull(); };
    if (present("adVersion")) adVersion = d["adVersion"].intValue();
    if (present("mainFile")) mainFile = d["mainFile"].stringValue();
    if (present("expandedMainFile")) expandedMainFile = d["expandedMainFile"].stringValue();
    if (present("expandedTitle")) expandedTitle = d["expandedTitle"].stringValue();
    if (present("fetchDate")) fetchDate = dateFromObject(d["fetchDate"], Date::now());
    if (present("lastModDate")) lastModDate = dateFromObject(d["lastModDate"], std::nullopt);
    if (present("adType")) adType = unsigned(d["adType"].intValue());
    if (present("adSlotType")) adSlotType = d["adSlotType"].intValue();
    if (present("clipType")) clipType = d["clipType"].intValue();
    // The steps run in order: "viewFrame", then "viewSize", then single "width" and "height". Each
    // present key overwrites the one before, so with all four present the last two decide.
    if (present("viewFrame")) {
        platform::Size size = sizeOfRectangle(d["viewFrame"]);
        width = truncatedPoints(size.width);
        height = truncatedPoints(size.height);
    }
    if (present("viewSize")) {
        platform::Size size = sizeOfSize(d["viewSize"]);
        width = truncatedPoints(size.width);
        height = truncatedPoints(size.height);
    }
    if (present("width")) width = d["width"].intValue();
    if (present("height")) height = d["height"].intValue();
    if (present("expandedWidth")) expandedWidth = d["expandedWidth"].intValue();
    if (present("expandedHeight")) expandedHeight = d["expandedHeight"].intValue();
    // With no "image" key, an image already held is kept, and "imageData" or "imageName" can then
    // no longer replace it.
    applyImageKeys(d);
    if (present("clickThroughURLString")) clickThroughURLString = d["clickThroughURLString"].stringValue();
    if (present("htmlResources")) htmlResources = dictionaryOrNone(d["htmlResources"]);
    if (present("otherResources")) otherResources = dictionaryOrNone(d["otherResources"]);
    if (present("impressions")) impressions = d["impressions"].intValue();
    if (present("maxImpressions")) maxImpressions = d["maxImpressions"].intValue();
    if (present("maxRunImpressions")) maxRunImpressions = d["maxRunImpressions"].intValue();
    // A null or missing date keeps the current one, and a number replaces it. A text is read by
    // dateFromISO8601String, which ignores the default, so an unreadable text clears the date.
    startDate = dateFromObject(d["startDate"], startDate);
    endDate = dateFromObject(d["endDate"], endDate);
    if (present("displayTimes")) displayTimeSlices = arrayOrNone(d["displayTimes"]);
    if (present("blockList")) blockList = arrayOrNone(d["blockList"]);
    if (present("slotTargetKey")) slotTargetKey = d["slotTargetKey"].stringValue();
    if (present("slotTargetNames")) slotTargetNames = lowercaseArray(d["slotTargetNames"]);
    if (present("slotTargetKeywords")) slotTargetKeywords = arrayOrNone(d["slotTargetKeywords"]);
    // Runs on every update: when the dictionary holds no non-empty "avcClassName", the name is
    // reset to the default for the current mainFile, and a name set earlier is not kept.
    avcClassName = controllerClassName(d["avcClassName"], mainFile);
    if (present("isTest")) isTest = d["isTest"].boolValue();
    if (present("minNetwork")) minimumNetwork = MMReachability::networkStatusFromString(d["minNetwork"].stringValue());
    if (present("displaysCloseButton")) displaysCloseButton = d["displaysCloseButton"].boolValue();
    if (present("closeButtonLibID")) closeButtonLibID = d["closeButtonLibID"].stringValue();
    if (present("closeButtonOrientation")) closeButtonOrientation = d["closeButtonOrientation"].intValue();
    if (present("adWeight")) adWeight = d["adWeight"].floatValue();
    if (present("trackingPixels")) trackingPixels = d["trackingPixels"];
    if (present("notForAdRotation")) notForAdRotation = d["notForAdRotation"].boolValue();
    if (present("transparentView")) transparentBackground = d["transparentView"].boolValue();
    return *this;
}

// Image sources rank as bytes under "image", then bytes under "imageData", then a named image, and
// each is tried only while no image is held.
void MMCachedAd::applyImageKeys(const Value& d) {
    // A present "image" that is not data clears the image, which leaves room for the later
    // sources.
    if (!d["image"].isNull()) {
        const platform::Data* bytes = d["image"].dataIf();
        image = bytes ? platform::Image::imageWithData(*bytes) : nullptr;
    }
    if (!image) {
        if (const platform::Data* bytes = d["imageData"].dataIf()) image = platform::Image::imageWithData(*bytes);
    }
    if (!d["imageName"].isNull()) {
        imageName = d["imageName"].stringValue();
        if (!image && !imageName->empty()) image = platform::Image::imageNamed(*imageName);
    }
}

// Examples: ".hidden", "a/b" and "" are refused, while "12345" passes unless it is the name of one
// of the two database files.
bool MMCachedAd::isValidAdID(const std::optional<std::string>& adID) {
    if (!adID || adID->empty() || adID->front() == '.') return false;
    if (adID->find('/') != std::string::npos || adID->find('\0') != std::string::npos) return false;
    // Both caches keep their database files beside the folders named by IDs and skin names.
    return !MMSQLite3DB::isFileOfDatabase(*adID, MMCachedAdDatabase::DBName) &&
           !MMSQLite3DB::isFileOfDatabase(*adID, MMCachedCloseButtonDatabase::DBName);
}


// The folder is the cached-ads folder joined with the ID. No folder is formed without a valid ID,
// and the file paths below rely on this.
std::optional<std::string> MMCachedAd::path() const {
    if (!isValidAdID(adID)) return std::nullopt;
    return platform::joinPath(MedialetsAdServer::cachedAdsFolderPath(), *adID);
}

// A missing main file is passed as "", which leaves the check of the result to pathInsideFolder.
std::optional<std::string> MMCachedAd::mainFilePath() const {
    auto folder = path();
    if (!folder) return std::nullopt;
    return pathInsideFolder(*folder, mainFile.value_or(""));
}

std::optional<std::string> MMCachedAd::expandedMainFilePath() const {
    auto folder = path();
    if (!folder) return std::nullopt;
    return pathInsideFolder(*folder, expandedMainFile.value_or(""));
}

bool MMCachedAd::availableInCacheFolder() const {
    auto folder = path();
    return folder && platform::fileExists(*folder);
}

// ---- Display rules

bool MMCachedAd::blockedByRunImpressions() const {
    // A limit below 1 means no run limit, and returns before the database is queried. The default
    // limit of 2147483647 still queries it.
    if (maxRunImpressions < 1) return false;
    return blockedByRunImpressions(MMCachedAdDatabase::sharedInstance()->runImpressionsForAdID(adID.value_or("")));
}

bool MMCachedAd::blockedByStartEndDates() const {
    Date now = Date::now();
    return (startDate && now < *startDate) || (endDate && now > *endDate);
}

bool MMCachedAd::blockedByNetworkRequirements() const {
    return MMReachability::sharedReachability()->internetConnectionStatus() < minimumNetwork;
}

bool MMCachedAd::blockedByTimeSlices() const {
    // With no slices the ad may run at any time. Otherwise one slice containing now is enough.
    if (displayTimeSlices.count() == 0) return false;
    int now = secondsSinceStartOfDay(Date::now());
    for (const Value& slice : displayTimeSlices.asArray()) {
        int start = slice["startTime"].isNull() ? 0 : slice["startTime"].intValue();
        // A slice without "startTime" starts at midnight (0) and one without "endTime" ends at
        // 86400. For example, {startTime 3600, endTime 7200} allows 5400 (01:30) but blocks 10800
        // (03:00).
        int end = slice["endTime"].isNull() ? 86400 : slice["endTime"].intValue();
        if (start <= now && now <= end) return false;
    }
    return true;
}

namespace {

// Some word of `words` is matched by some pattern of `patterns` (both non-empty arrays).
bool someWordMatchesSomePattern(const Value& words, const Value& patterns) {
    // Returns false as soon as either side is empty or not an array, so a missing list never
    // blocks or targets. Otherwise it returns true on the first matching pair.
    if (words.count() == 0 || patterns.count() == 0 || !words.isArray() || !patterns.isArray()) return false;
    for (const Value& word : words.asArray())
        for (const Value& pattern : patterns.asArray())
            if (MMCachedAd::stringMatchesWithPattern(word.stringValue(), pattern.stringValue())) return true;
    return false;
}

}  // namespace

bool MMCachedAd::blockedByBlockKeywords(const Value& blockKeywords, const Value& keywords) const {
    return someWordMatchesSomePattern(blockKeywords, slotTargetKeywords) ||
           someWordMatchesSomePattern(keywords, blockList);
}

bool MMCachedAd::matchesSlotName(const std::optional<std::string>& name) const {
    // Without a slot name, or without target names, the ad fits every slot. Otherwise the
    // lower-cased name must equal one target exactly, so "Home" matches ["home"].
    if (!name || name->empty() || slotTargetNames.count() == 0 || !slotTargetNames.isArray()) return true;
    const std::string lowered = platform::lowercase(*name);
    for (const Value& target : slotTargetNames.asArray())
        if (target.stringValue() == lowered) return true;
    return false;
}

bool MMCachedAd::matchesSlotTargetKey(const std::optional<std::string>& key) const {
    // Unlike slot names, a missing key on either side is no match. Otherwise the two keys are
    // compared ignoring case.
    if (!key || key->empty() || !slotTargetKey || slotTargetKey->empty()) return false;
    return platform::equalsIgnoringCase(*key, *slotTargetKey);
}

bool MMCachedAd::matchesSlotTargetKeywords(const Value& keywords) const {
    return someWordMatchesSomePattern(keywords, slotTargetKeywords);
}

bool MMCachedAd::hasSlotTargetKeywords() const { return slotTargetKeywords.count() > 0; }

bool MMCachedAd::stringMatchesWithPattern(const std::string& string, const std::string& pattern) {
    try {
        // Pattern errors from matchedByPattern surface as platform::Exception and are turned into
        // a logged non-match.
        return matchedByPattern(string, pattern);
    } catch (const platform::Exception& e) {
        MedialetsLogging::logInternal("%@", e.reason());
        return false;
    }
}

int MMCachedAd::secondsSinceStartOfDay(Date date) {
    // "H:m:s" gives unpadded fields, so 09:05:03 formats as "9:5:3" and adds up to 9*3600+5*60+3 =
    // 32703. Results run from 0 to 86399.
    platform::DateFormatter formatter("H:m:s", "en_US_POSIX", platform::DateFormatter::defaultTimeZone());
    std::string text = formatter.stringFromDate(date);
    int hour = 0, minute = 0, second = 0;
    // A text that does not read as three numbers gives midnight (0).
    if (std::sscanf(text.c_str(), "%d:%d:%d", &hour, &minute, &second) != 3) return 0;
    return hour * 3600 + minute * 60 + second;
}

// ---- Recording

void MMCachedAd::recordImpression() {
    // The count changes in memory first and is saved only when the ad server can be created.
    impressions += 1;
    MedialetsLogging::logDebug("Impression Update for Ad:%@ Count:%d", describe(adID), impressions);
    if (auto server = MedialetsAdServer::create()) server->saveImpressionDataForAd(*this);
}

void MMCachedAd::recordSelection() {
    // The selection time is stamped now and written through to the ad cache.
    lastDisplayDate = Date::now();
    MMCachedAdDatabase::sharedInstance()->saveSelectionDateForAd(*this);
}

// ---- Conversions

std::optional<Date> MMCachedAd::dateFromObject(const Value& value, std::optional<Date> defaultDate) {
    // Numbers are seconds and strings are "yyyy-MM-dd HH:mm:ss". Any other kind, including null,
    // gives the default.
    if (value.isNumber()) return dateFromTimeIntervalNumber(value, defaultDate);
    if (const platform::ValueString* text = value.stringIf()) return dateFromISO8601String(*text, defaultDate);
    return defaultDate;
}

std::optional<Date> MMCachedAd::dateFromTimeIntervalNumber(const Value& number, std::optional<Date> defaultDate) {
    if (number.isNull()) return defaultDate;
    // Double precision: a float moves a present-day date by up to a minute.
    return Date{number.doubleValue()};
}

std::optional<Date> MMCachedAd::dateFromTimeIntervalString(const std::optional<std::string>& text,
                                                           std::optional<Date> defaultDate) {
    if (!text) return defaultDate;
    // The text is read by the platform's string-to-double reading and taken as seconds.
    return Date{platform::stringDoubleValue(*text)};
}

std::optional<Date> MMCachedAd::dateFromISO8601String(const std::string& text, std::optional<Date>) {
    platform::DateFormatter formatter("yyyy-MM-dd HH:mm:ss", "en_US_POSIX", platform::DateFormatter::defaultTimeZone());
    // The default is not used: a text the formatter cannot read gives whatever the formatter
    // returns.
    return formatter.dateFromString(text);
}

int MMCachedAd::closebuttonOrientationStringtoInt(const std::string& text) {
    if (text == "Vertical") return 0;
    if (text == "Horizonal") return 1;
    return 2;
}

Value MMCachedAd::lowercaseArray(const Value& array) {
    // Anything but an array, null included, gives a null Value.
    if (!array.isArray()) return {};
    platform::Array lowered;
    lowered.reserve(array.count());
    for (const Value& item : array.asArray())
        lowered.push_back(item.isString() ? Value(platform::lowercase(item.asString())) : item);
    return Value::array(std::move(lowered));
}

std::string MMCachedAd::loggingDescription() const {
    // Optionals go through describe so that missing values print as null. isTest picks "Test" or
    // "Live" for the leading slot.
    return platform::format(
        "Ad (%@) - adID: %@, fetchDate: %@, lastModDate: %@, lastDisplayDate: %@, adType: %d, adSlotType: %d, "
        "clipType: %d, height: %d, width: %d, image: %@, clickThroughURLString: %@, otherResources: %@, impressions: "
        "%d, maxImpressions: %d, maxRunImpressions: %d, startDate: %@, endDate: %@, displayTimeSlices: %@, blockList: "
        "%@, slotTargetKey: %@, slotTargetKeywords: %@, avcClassName: %@, closeButtonLibID %@, "
        "closeButtonOrientation %d, adWeight %f trackingPixels %@ notForAdRotation %d transparentBackground %d",
        isTest ? "Test" : "Live", describe(adID), describe(fetchDate), describe(lastModDate), describe(lastDisplayDate),
        adType, adSlotType, clipType, height, width, image, describe(clickThroughURLString), otherResources,
        impressions, maxImpressions, maxRunImpressions, describe(startDate), describe(endDate), displayTimeSlices,
        blockList, describe(slotTargetKey), slotTargetKeywords, describe(avcClassName), describe(closeButtonLibID),
        closeButtonOrientation, adWeight, trackingPixels, notForAdRotation, transparentBackground);
}
