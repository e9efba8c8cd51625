// One FlurrySession: its archive form, the recording rules and its lifecycle.
#include "src/analytics/flurry_session.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/device/device.h"
#include "platform/foundation/date_format.h"
#include "platform/foundation/format.h"
#include "platform/foundation/singletons.h"
#include "src/analytics/flurry_ad_impression.h"
#include "src/analytics/flurry_conversions.h"
#include "src/analytics/flurry_event.h"
#include "src/analytics/flurry_location.h"
#include "src/analytics/flurry_protocol_data.h"

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Page views closer together than this count once, whichever session they fall in.
constexpr double kPageViewInterval = 0.3;

// Holds one time shared by every session, so page views are spaced by the same clock across
// sessions.
struct PageViewClock {
    std::optional<platform::Date> lastPageViewTime;
};

PageViewClock& pageViewClock() {
    return *platform::Singletons::instance<PageViewClock>([] { return std::make_shared<PageViewClock>(); });
}

// Archives each error record as a four-item array in this order: date, id, message, text.
// errorsFromValue reads the same order back.
platform::Value errorsValue(const std::vector<FlurryErrorRecord>& errors) {
    platform::Array items;
    items.reserve(errors.size());
    for (const FlurryErrorRecord& e : errors)
        items.push_back(platform::Value::array({e.date, e.errorId, e.message, e.text}));
    return platform::Value(std::move(items));
}

std::vector<FlurryErrorRecord> errorsFromValue(const platform::Value& value) {
    std::vector<FlurryErrorRecord> errors;
    // A missing or non-array archive value yields no errors.
    if (!value.isArray()) return errors;
    for (const platform::Value& item : value.asArray()) {
        // Items of the wrong shape or with the wrong item types are skipped one by one, and the
        // rest are still read.
        if (!item.isArray() || item.asArray().size() != 4) continue;
        const platform::Array& a = item.asArray();
        if (!a[0].isDate() || !a[1].isString() || !a[2].isString() || !a[3].isString()) continue;
        errors.push_back({a[0].asDate(), a[1].asString(), a[2].asString(), a[3].asString()});
    }
    return errors;
}

}  // namespace

// ---- Creation and the archive form

std::shared_ptr<FlurrySession> FlurrySession::initWithAPIKeyAppVersion(std::string apiKey,
                                                                       std::optional<std::string> appVersion) {
    // The new session starts from the member defaults. Event logging and reports on close are on,
    // the event log is marked complete, and gender is -1.
    auto session = std::make_shared<FlurrySession>();
    auto device = platform::Device::currentDevice();
    session->startTime_ = platform::Date::now();
    session->apiKey_ = std::move(apiKey);
    session->appVersion_ = std::move(appVersion);
    session->locale_ = device->localeIdentifier();
    session->timeZone_ = device->timeZoneName();
    // The session is saved at once, so a run that stops right after creation still leaves it
    // behind.
    session->saveToDisk();
    return session;
}

// Missing string keys give "" for apiKey, locale and timeZone. Missing appVersion, userID and
// dates stay absent, and missing logs become empty.
FlurrySession::FlurrySession(platform::KeyedUnarchiver& coder)
    : startTime_(coder.decodeDateForKey("startTime")),
      endTime_(coder.decodeDateForKey("endTime")),
      pauseTime_(coder.decodeDateForKey("pauseTime")),
      totalPauseIntervalMillis_(coder.decodeInt64ForKey("pauseIntervalMillis")),
      latitude_(coder.decodeDoubleForKey("latitude")),
      longitude_(coder.decodeDoubleForKey("longitude")),
      accuracy_(coder.decodeFloatForKey("accuracy")),
      crashed_(coder.decodeBoolForKey("crashed")),
      apiKey_(coder.decodeStringForKey("apiKey").value_or("")),
      appVersion_(coder.decodeStringForKey("appVersion")),
      userID_(coder.decodeStringForKey("userID")),
      eventCounts_(coder.decodeDictionaryForKey("eventCounts")),
      eventLog_(coder.decodeArrayOfObjectsOfClassForKey<FlurryEvent>("eventLog")
                    .value_or(std::vector<std::shared_ptr<FlurryEvent>>{})),
      eventLogComplete_(coder.decodeBoolForKey("eventLogComplete")),
      errors_(errorsFromValue(coder.decodeArrayForKey("errors"))),
      totalErrorCount_(coder.decodeInt32ForKey("totalErrorCount")),
      adLog_(coder.decodeArrayOfObjectsOfClassForKey<FlurryAdImpression>("adLog")
                 .value_or(std::vector<std::shared_ptr<FlurryAdImpression>>{})),
      // Not archived: a decoded session has both switches off.
      eventLoggingEnabled_(false),
      sessionReportsOnCloseEnabled_(false),
      pageViewCount_(coder.decodeInt32ForKey("pageViewCount")),
      locale_(coder.decodeStringForKey("locale").value_or("")),
      timeZone_(coder.decodeStringForKey("timeZone").value_or("")),
      internetAvailable_(coder.decodeBoolForKey("internetAvailable")),
      gender_(coder.decodeInt32ForKey("gender")),
      age_(coder.decodeDateForKey("age")) {
    // recordEventWithParametersTimed calls mutableDictionary on this value, so a missing or
    // wrong-typed archive value is replaced with an empty dictionary.
    if (!eventCounts_.isDictionary()) eventCounts_ = platform::Value::dictionary();
}

// The lock is recursive, so archiving can run from code that already holds it, such as saveToDisk
// inside a recording call.
void FlurrySession::encodeWithCoder(platform::KeyedArchiver& coder) const {
    Lock lock(sessionStoreLock());
    // Absent dates, appVersion, userID and age are left out of the archive, so decoding them gives
    // absent values again.
    if (startTime_) coder.encodeObjectForKey(*startTime_, "startTime");
    if (endTime_) coder.encodeObjectForKey(*endTime_, "endTime");
    if (pauseTime_) coder.encodeObjectForKey(*pauseTime_, "pauseTime");
    coder.encodeInt64ForKey(totalPauseIntervalMillis_, "pauseIntervalMillis");
    coder.encodeObjectForKey(eventCounts_, "eventCounts");
    coder.encodeArrayOfObjectsForKey(eventLog_, "eventLog");
    coder.encodeBoolForKey(eventLogComplete_, "eventLogComplete");
    coder.encodeObjectForKey(errorsValue(errors_), "errors");
    coder.encodeInt32ForKey(totalErrorCount_, "totalErrorCount");
    coder.encodeArrayOfObjectsForKey(adLog_, "adLog");
    coder.encodeDoubleForKey(latitude_, "latitude");
    coder.encodeDoubleForKey(longitude_, "longitude");
    coder.encodeFloatForKey(accuracy_, "accuracy");
    coder.encodeBoolForKey(crashed_, "crashed");
    coder.encodeObjectForKey(apiKey_, "apiKey");
    if (appVersion_) coder.encodeObjectForKey(*appVersion_, "appVersion");
    if (userID_) coder.encodeObjectForKey(*userID_, "userID");
    coder.encodeInt32ForKey(pageViewCount_, "pageViewCount");
    coder.encodeObjectForKey(locale_, "locale");
    coder.encodeObjectForKey(timeZone_, "timeZone");
    coder.encodeBoolForKey(internetAvailable_, "internetAvailable");
    if (age_) coder.encodeObjectForKey(*age_, "age");
    coder.encodeInt32ForKey(gender_, "gender");
}

// ---- Recording

void FlurrySession::recordEventWithParametersTimed(const std::string& name, const platform::Value& parameters,
                                                   bool timed) {
    Lock lock(sessionStoreLock());
    // A parameters value that is not a dictionary counts as zero parameters.
    std::size_t parameterCount = parameters.isDictionary() ? parameters.asDictionary().size() : 0;
    // An empty name or more than 10 parameters is neither counted nor logged. For example, 11
    // parameters skips straight to marking the log incomplete.
    if (!name.empty() && parameterCount <= MAX_EVENT_PARAMETERS) {
        platform::Dictionary& counts = eventCounts_.mutableDictionary();
        platform::Value* count = counts.find(name);
        // A name already in the counts is always bumped. A new name enters only while fewer than
        // 100 names are held.
        if (count || counts.size() < MAX_EVENT_COUNTS) {
            counts.set(name, platform::Value(count ? count->longLongValue() + 1 : 1));
            // A counted event is logged only while logging is on and the log holds fewer than 1000
            // events.
            if (eventLog_.size() < MAX_EVENT_LOG_COUNT && eventLoggingEnabled_) {
                eventLog_.push_back(std::make_shared<FlurryEvent>(name, timed, parameters));
                saveToDisk();
                return;
            }
        }
    }
    // Any event that did not reach the log lands here, including ones that were counted, so
    // eventLogComplete_ tells the reader the log is partial.
    eventLogComplete_ = false;
    saveToDisk();
}

void FlurrySession::endTimedEvent(const std::string& name) {
    Lock lock(sessionStoreLock());
    platform::Date now = platform::Date::now();
    // Every matching unterminated event gets the same end, not only the latest one. Nothing is
    // saved here.
    for (const auto& event : eventLog_)
        if (event->isUnterminated() && event->name() == name) event->setEnded(now);
}

void FlurrySession::endTimedEvents() {
    Lock lock(sessionStoreLock());
    for (const auto& event : eventLog_) {
        // Timed events that were already ended automatically are ended again at endTime_, so an
        // earlier automatic end moves to this end.
        if (event->isUnterminated() || (event->timed() && event->automaticallyEnded())) {
            event->setEnded(endTime_);
            event->setAutomaticallyEnded(true);
        }
    }
}

void FlurrySession::recordErrorMessageExceptionString(const std::string& errorId, const std::string& message,
                                                      const std::string& text) {
    Lock lock(sessionStoreLock());
    // The total counts every error and stops at the int32 maximum instead of wrapping.
    if (totalErrorCount_ < std::numeric_limits<std::int32_t>::max()) ++totalErrorCount_;
    // Only the first 10 errors are kept in full. For example, the 11th error raises the total to
    // 11 but adds no record.
    if (errors_.size() < MAX_ERRORS) errors_.push_back({platform::Date::now(), errorId, message, text});
    saveToDisk();
}

void FlurrySession::recordAdImpression(const std::shared_ptr<FlurryAdImpression>& impression) {
    Lock lock(sessionStoreLock());
    // A null impression, or a log already at 1000, returns before saving.
    if (!impression || adLog_.size() >= MAX_IMPRESSIONS) return;
    // std::find compares the shared_ptrs themselves, so only the very same object matches. A match
    // is kept once rather than added again.
    auto same = std::find(adLog_.begin(), adLog_.end(), impression);
    if (same != adLog_.end()) *same = impression;
    else adLog_.push_back(impression);
    saveToDisk();
}

void FlurrySession::maybeIncrementPageView() {
    Lock lock(sessionStoreLock());
    platform::Date now = platform::Date::now();
    auto& last = pageViewClock().lastPageViewTime;
    // Views 0.3 s apart or closer count once. Only a counted view moves the clock: views at 0, 0.2
    // and 0.4 s count at 0 and at 0.4 s. Nothing is saved.
    if (last && now.timeIntervalSince(*last) <= kPageViewInterval) return;
    if (pageViewCount_ < std::numeric_limits<std::int32_t>::max()) ++pageViewCount_;
    last = now;
}

// ---- Lifecycle

void FlurrySession::pauseSession() {
    Lock lock(sessionStoreLock());
    // A second pause overwrites the first, so resuming counts only from the latest pause.
    pauseTime_ = platform::Date::now();
    saveToDisk();
}

void FlurrySession::resumeSession() {
    Lock lock(sessionStoreLock());
    // A resume without a pause changes nothing and does not save.
    if (!pauseTime_) return;
    std::int64_t paused = FlurryProtocolData::timeIntervalFromTo(pauseTime_, platform::Date::now());
    // Adding in double and then saturating keeps the running total from wrapping. For example,
    // 1500 + 2000 gives 3500.
    totalPauseIntervalMillis_ = flurry::saturatingInt64(double(totalPauseIntervalMillis_) + double(paused));
    pauseTime_.reset();
    saveToDisk();
}

void FlurrySession::endSessionAndSendRemoveCurrentSession(bool send, bool removeCurrentSession) {
    bool sendNow = false;
    {
        Lock lock(sessionStoreLock());
        endTime_ = platform::Date::now();
        endTimedEvents();
        if (auto fix = FlurryLocation::sharedInstance()->location()) setLocationFromFix(*fix);
        // The switch is not archived, so a decoded session never sends from here.
        sendNow = sessionReportsOnCloseEnabled_ && send;
    }
    // The upload takes its snapshot under the lock but waits for its reply without it, so
    // an upload thread at its snapshot or success step is not held up to 5 s behind it.
    if (sendNow) sendSessionsToServerForEndOfSession();
    // When removeCurrentSession is false, nothing here saves. The end time and the ended events
    // then reach the current-session file only at a later save.
    if (removeCurrentSession) {
        Lock lock(sessionStoreLock());
        saveSession();
    }
}

// ---- Profile values

void FlurrySession::setAge(long age) {
    // Ages outside 1 to 150 leave age_ unchanged.
    if (age < 1 || age > 150) return;
    // The start of the birth year in the device's time zone, as the year's text reads back.
    platform::DateFormatter years("yyyy");
    // The year is formatted and parsed outside the lock, and only the assignment below takes the
    // lock.
    long thisYear = std::atol(years.stringFromDate(platform::Date::now()).c_str());
    // The year text is this year's number minus the age. For example, age 30 gives the year 30
    // before this one, which the formatter reads back as that year's start.
    auto start = years.dateFromString(platform::format("%d", thisYear - age));
    Lock lock(sessionStoreLock());
    age_ = start;
}

void FlurrySession::setGender(const std::optional<std::string>& gender) {
    Lock lock(sessionStoreLock());
    // Only the exact, case-sensitive texts "m" (1) and "f" (0) match. An absent value, "M" or any
    // other text gives -1.
    gender_ = gender == "m" ? 1 : gender == "f" ? 0 : -1;
}

void FlurrySession::setUserID(std::optional<std::string> userID) {
    Lock lock(sessionStoreLock());
    userID_ = std::move(userID);
}

void FlurrySession::setAppVersion(std::optional<std::string> appVersion) {
    Lock lock(sessionStoreLock());
    appVersion_ = std::move(appVersion);
}

void FlurrySession::setEventLoggingEnabled(bool enabled) {
    Lock lock(sessionStoreLock());
    eventLoggingEnabled_ = enabled;
}

void FlurrySession::setSessionReportsOnCloseEnabled(bool enabled) {
    Lock lock(sessionStoreLock());
    sessionReportsOnCloseEnabled_ = enabled;
}

void FlurrySession::setLocation(const platform::Location& location) {
    Lock lock(sessionStoreLock());
    setLocationFromFix(location);
    saveToDisk();
}

// The caller must hold sessionStoreLock(), as both callers do. This function does not save.
void FlurrySession::setLocationFromFix(const platform::Location& fix) {
    latitude_ = fix.coordinate().latitude;
    longitude_ = fix.coordinate().longitude;
    // The magnitudes are averaged, so a negative accuracy counts by its size. For example,
    // horizontal 10 and vertical -4 give (10 + 4) / 2 = 7.
    accuracy_ = flurry::narrowedToFloat((std::fabs(fix.horizontalAccuracy()) + std::fabs(fix.verticalAccuracy())) * 0.5);
}

// ---- Derived values and accessors

std::int64_t FlurrySession::sessionLength() const {
    Lock lock(sessionStoreLock());
    // With an end but no start, timeIntervalFromTo gives 0 rather than -1.
    return endTime_ ? FlurryProtocolData::timeIntervalFromTo(startTime_, endTime_) : -1;
}

std::int64_t FlurrySession::timeIntervalSinceSessionStart(platform::Date date) const {
    Lock lock(sessionStoreLock());
    // While the session has no start, the result is 0.
    return FlurryProtocolData::timeIntervalFromTo(startTime_, date);
}

// Each getter takes the lock and returns by value, so callers get copies of the containers. userID
// gives "" while there is none.
#define VNX_SESSION_GETTER(Type, name, field) \
    Type FlurrySession::name() const {        \
        Lock lock(sessionStoreLock());        \
        return field;                         \
    }
VNX_SESSION_GETTER(std::optional<platform::Date>, startTime, startTime_)
VNX_SESSION_GETTER(std::optional<platform::Date>, endTime, endTime_)
VNX_SESSION_GETTER(std::optional<platform::Date>, pauseTime, pauseTime_)
VNX_SESSION_GETTER(std::int64_t, totalPauseIntervalMillis, totalPauseIntervalMillis_)
VNX_SESSION_GETTER(double, latitude, latitude_)
VNX_SESSION_GETTER(double, longitude, longitude_)
VNX_SESSION_GETTER(float, accuracy, accuracy_)
VNX_SESSION_GETTER(bool, crashed, crashed_)
VNX_SESSION_GETTER(std::string, apiKey, apiKey_)
VNX_SESSION_GETTER(std::optional<std::string>, appVersion, appVersion_)
VNX_SESSION_GETTER(std::string, userID, userID_.value_or(""))
VNX_SESSION_GETTER(platform::Value, eventCounts, eventCounts_)
VNX_SESSION_GETTER(std::vector<std::shared_ptr<FlurryEvent>>, eventLog, eventLog_)
VNX_SESSION_GETTER(bool, eventLogComplete, eventLogComplete_)
VNX_SESSION_GETTER(std::vector<FlurryErrorRecord>, errors, errors_)
VNX_SESSION_GETTER(std::int32_t, totalErrorCount, totalErrorCount_)
VNX_SESSION_GETTER(std::vector<std::shared_ptr<FlurryAdImpression>>, adLog, adLog_)
VNX_SESSION_GETTER(bool, eventLoggingEnabled, eventLoggingEnabled_)
VNX_SESSION_GETTER(bool, sessionReportsOnCloseEnabled, sessionReportsOnCloseEnabled_)
VNX_SESSION_GETTER(std::int32_t, pageViewCount, pageViewCount_)
VNX_SESSION_GETTER(std::string, locale, locale_)
VNX_SESSION_GETTER(std::string, timeZone, timeZone_)
VNX_SESSION_GETTER(bool, internetAvailable, internetAvailable_)
VNX_SESSION_GETTER(std::int32_t, gender, gender_)
VNX_SESSION_GETTER(std::optional<platform::Date>, age, age_)
#undef VNX_SESSION_GETTER

void FlurrySession::setCrashed(bool crashed) {
    // This setter and the other two below do not save.
    Lock lock(sessionStoreLock());
    crashed_ = crashed;
}

void FlurrySession::setPageViewCount(std::int32_t count) {
    Lock lock(sessionStoreLock());
    pageViewCount_ = count;
}

void FlurrySession::setInternetAvailable(bool available) {
    Lock lock(sessionStoreLock());
    internetAvailable_ = available;
}

VNX_REGISTER_ARCHIVABLE(FlurrySession, "FlurrySession");
