// MedialetsEvent: the mutable event the library's callers fill (ad controllers, the
// JavaScript bridge, the in-ad browser, the ad server) before handing it to
// MedialetsAnalyticsManager::trackEventWithEventEndOfRun, which turns it into a
// MedialetsTrackedEvent row. It keeps named strings, numbers and durations, stopwatches
// by name, the breadcrumbs of the pages visited inside an ad, and the ad-view stopwatch.
//
//   auto event = std::make_shared<MedialetsEvent>(MMAdViewedKey);
//   event->setStringForKey("ad-42", MMAdIDKey);
//   event->startRecordingViewDuration();
//   ...
//   event->stopRecordingViewDuration();       // adds to "MMAdViewDuration"
//   MedialetsAnalyticsManager::sharedInstance()->trackEvent(event);
//
// Main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/date.h"
#include "platform/foundation/value.h"

// Event keys shared across the library.
inline constexpr const char* MMAdEventKey = "MMAdEvent";
inline constexpr const char* MMAdViewedKey = "MMAdViewed";
inline constexpr const char* MMAdIDKey = "MMAdID";
inline constexpr const char* MMAdExitKey = "MMAdExit";
inline constexpr const char* MMAdSlotKey = "MMAdSlot";
inline constexpr const char* MMAdVersionKey = "MMAdVersion";
inline constexpr const char* MMAdUrlStringKey = "MMAdUrlString";
inline constexpr const char* MMAdViewDurationKey = "MMAdViewDuration";
inline constexpr const char* MMAdExpandKey = "MMAdExpand";
inline constexpr const char* MMAdAppForceExpandKey = "MMAdAppForceExpand";
inline constexpr const char* MMAdCollapseKey = "MMAdCollapse";
inline constexpr const char* MMAdStartTimeKey = "MMAdStartTimeKey";
inline constexpr const char* MMAdChildAdID = "MMAdChildAdID";
inline constexpr const char* MMAdParentAdID = "MMAdParentAdID";
inline constexpr const char* MMAdClickThru_Browser = "MMAdClickThru_Browser";
inline constexpr const char* MMAdClickThru_Email = "MMAdClickThru_Email";
inline constexpr const char* MMAdClickThru_SMS = "MMAdClickThru_SMS";
inline constexpr const char* MMAdClickThru_MusicStore = "MMAdClickThru_MusicStore";
inline constexpr const char* MMAdClickThru_AppStore = "MMAdClickThru_AppStore";
inline constexpr const char* MMAdClickThru_YouTube = "MMAdClickThru_YouTube";
inline constexpr const char* MMAdClickThru_GoogleMaps = "MMAdClickThru_GoogleMaps";
inline constexpr const char* MMAdClickThru_Phone = "MMAdClickThru_Phone";
inline constexpr const char* MMAdClickThru_CustomApp = "MMAdClickThru_CustomApp";
inline constexpr const char* MMAdClickThru_ExternalApp = "MMAdClickThru_ExternalApp";
inline constexpr const char* MMUserCountKey = "MMUserCount";
inline constexpr const char* MMUserDurationKey = "MMUserDuration";
inline constexpr const char* MMAdCloneAdIDKey = "MMAdCloneAdID";
inline constexpr const char* MMRunStartEventKey = "MMRunStartEvent";
inline constexpr const char* MMInventoryTrackingForSessionKey = "MMInventoryTrackingForSession";
inline constexpr const char* MMEmbeddedBrowserClosedKey = "MMEmbeddedBrowserClosed";

// One page visited inside an ad.
struct MedialetsBreadcrumb {
    std::string url;
    double timestamp = 0;  // seconds since 2001-01-01
};

class MedialetsEvent {
public:
    explicit MedialetsEvent(std::string key);

    const std::string& eventKey() const { return eventKey_; }

    void setStringForKey(const std::string& value, const std::string& key) { strings_[key] = value; }
    void setNumberForKey(const platform::Value& number, const std::string& key) { numbers_[key] = number; }
    void setDurationForKey(double seconds, const std::string& key) { durations_[key] = platform::Value(seconds); }
    // The number + 1 (a missing one counts as 0).
    void incrementNumberForKey(const std::string& key);
    void startTimerForKey(const std::string& key);
    // The seconds since the timer's start become the duration of `key`; nothing without a start.
    void endTimerForKey(const std::string& key);
    // Numbers of the dictionary become numbers of the event; other values are skipped and logged.
    void addNumbersFromDictionary(const platform::Value& dictionary);
    void addDurationsFromDictionary(const platform::Value& dictionary) { addNumbersFromDictionary(dictionary); }
    void addStringsFromDictionary(const platform::Value& dictionary);
    // A visited page (ignored when empty).
    void trackURLEvent(const std::string& url);
    void startRecordingViewDuration();
    void stopRecordingViewDuration();

    const std::map<std::string, std::string>& strings() const { return strings_; }
    const std::map<std::string, platform::Value>& numbers() const { return numbers_; }
    const std::map<std::string, platform::Value>& durations() const { return durations_; }
    const std::vector<MedialetsBreadcrumb>& breadcrumbs() const { return breadcrumbs_; }
    std::optional<std::string> stringForKey(const std::string& key) const;
    // Whether `key` names a string, number or duration of the event, or a timer running.
    bool hasKey(const std::string& key) const;
    // The keys of its strings, numbers, durations and running timers, each counted once per kind.
    std::size_t keyCount() const { return strings_.size() + numbers_.size() + durations_.size() + timers_.size(); }
    // Null when absent.
    platform::Value numberForKey(const std::string& key) const;
    platform::Value durationForKey(const std::string& key) const;

private:
    std::string eventKey_;
    std::map<std::string, std::string> strings_;
    std::map<std::string, platform::Value> numbers_;
    std::map<std::string, platform::Value> durations_;
    std::map<std::string, platform::Date> timers_;
    std::vector<MedialetsBreadcrumb> breadcrumbs_;
    std::optional<platform::Date> adViewStartTime_;
};

// A MedialetsEvent carried in a Value (a notification's user info under "MMAdEvent").
class MedialetsEventValue : public platform::ValueObject {
public:
    explicit MedialetsEventValue(std::shared_ptr<MedialetsEvent> event) : event_(std::move(event)) {}
    std::string className() const override { return "MedialetsEvent"; }
    const std::shared_ptr<MedialetsEvent>& event() const { return event_; }

private:
    std::shared_ptr<MedialetsEvent> event_;
};
