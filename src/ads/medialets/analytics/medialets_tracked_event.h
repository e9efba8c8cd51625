// MedialetsTrackedEvent: one tracked event as it is queued (MedialetsTrackedEventDatabase)
// and uploaded: the run it belongs to, its time, type, connection status and location,
// the ad it concerns, the caller's values, and the first-occurrence flags and counts the
// queue works out. Made by the manager from a MedialetsEvent, or rebuilt from a queue row.
//
// It converts itself to the upload forms: a Thrift Event or AdEvent record
// (thriftRepresentation) and the dictionary of the version-1 upload.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "medialets/medialets_tracking_records_types.h"
#include "platform/device/location.h"
#include "platform/foundation/date.h"
#include "platform/foundation/value.h"

class MedialetsTrackedEvent {
public:
    // A new event: the next event identifier, the run count, the application's and the
    // device's versions.
    MedialetsTrackedEvent();
    // An event read back from the queue: every value comes from the row, so it takes no
    // identifier (taking one would move the next new event's identifier on for nothing).
    struct FromQueueRow {};
    explicit MedialetsTrackedEvent(FromQueueRow) {}

    // Whole seconds since 2001-01-01, or the previous identifier + 1 when that is not
    // greater: unique and increasing within the process (and across launches, since the
    // queue seeds the previous identifier with its largest).
    static std::uint64_t nextEventID();

    // An ad identifier that is neither empty nor "(null)".
    bool isAdEvent() const;
    bool isRunEvent() const;
    bool ageGreaterThan(double seconds) const;
    // "NotConnected" 0, "CDNConnected" 2, "WiFiConnected" 3, anything else 1.
    int connStatusEnum() const;

    std::variant<medialets::Event, medialets::AdEvent> thriftRepresentation() const;
    // The version-1 upload's dictionary: long key names when "MMBroadcastType" is "v1".
    platform::Value dictionaryRepresentation() const;
    // The URLs visited (first visit order, IDs from 1, with their counts) and the page views,
    // newest first, of a breadcrumb list ({"URL", "Timestamp"} dictionaries).
    static void getVisitCountsAndBreadcrumbsFromArray(std::vector<medialets::MMAdEventURL>* visits,
                                                      std::vector<medialets::MMAdEventBreadcrumb>* breadcrumbs,
                                                      const platform::Value& history);

    std::string loggingDescription() const;
    std::string loggingAdDescription() const;
    std::string description() const;

    long long dbID = -1;
    std::uint64_t eventID = 0;
    std::uint32_t runID = 0;
    std::uint64_t runDuration = 0;
    int runNumber = 0;
    int adExit = 0;
    std::optional<platform::Date> timestamp;
    std::optional<std::string> eventType;
    std::optional<std::string> connStatus;
    std::optional<platform::Location> location;
    std::optional<std::string> adID;
    std::optional<std::string> adVersion;
    int userCount = 0;
    std::uint64_t userDuration = 0;
    platform::Value userDict;        // a dictionary, or null
    platform::Value stringValues;    // dictionaries of the event's values, or null
    platform::Value numericValues;
    platform::Value durationValues;
    platform::Value breadcrumbs;     // an array of {"URL", "Timestamp"}, or null
    bool isFirstEver = false, isFirstForHour = false, isFirstForDay = false, isFirstForMonth = false;
    int countForHour = 1, countForDay = 1, countForMonth = 1;
    std::optional<std::string> appVersion;
    std::optional<std::string> systemVersion;
    std::optional<std::string> hardwareVersion;
    std::optional<std::string> adChildAdID, adParentAdID;
    bool adIsAClone = false;
};

namespace medialets {
// A count or duration for a 16-bit wire field: clamped to the range, never wrapped.
std::int16_t clampToInt16(long long value);
}  // namespace medialets
