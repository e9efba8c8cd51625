// FlurrySession: one analytics session, one run of the application in the foreground:
// its times and pauses, the last location fix, counts and logs of events, errors and ad
// impressions, and a few facts about the device and the user. Recording into it follows
// the library's limits (below) and saves the session after most changes, so a run that
// stops without ending still leaves it behind; the next start then marks it crashed and
// moves it to the stored sessions, which wait on the device until an upload succeeds.
//
// The device files, in the Library folder, carry N = flurryKeyHash(key) ("%d"):
//   ".initialTimestamp<N>.archive"  the start of the first session ever seen (a date)
//   ".flurrySent<N>.archive"        empty; there once any upload succeeded
//   ".flurryCurrent<N>.archive"     the current session
//   ".flurryStored<N>.archive"      the stored sessions (an array)
// Each also has an older name without the leading dot, which is used whenever a file by
// that name exists; nothing moves a file from one name to the other.
//
//   auto session = FlurrySession::createActiveFlurrySession(key);   // at start
//   session->recordEventWithParametersTimed("Article read", parameters, false);
//   session->saveSession();                                          // it is over
//
// Locking: one lock, sessionStoreLock(), guards the current session, the stored list,
// the four files and every session's fields. Every operation here takes it, so the
// recording on the main thread and an upload thread (which takes a snapshot under it)
// may meet safely.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/device/location.h"
#include "platform/foundation/data.h"
#include "platform/foundation/date.h"
#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/value.h"

class FlurryEvent;
class FlurryAdImpression;

inline constexpr std::size_t MAX_EVENT_PARAMETERS = 10;
inline constexpr std::size_t MAX_EVENT_COUNTS = 100;
inline constexpr std::size_t MAX_EVENT_LOG_COUNT = 1000;
inline constexpr std::size_t MAX_ERRORS = 10;
inline constexpr std::size_t MAX_IMPRESSIONS = 1000;

// One kept error: when, the error id, the message and the exception's or error's text.
struct FlurryErrorRecord {
    platform::Date date;
    std::string errorId;
    std::string message;
    std::string text;
    bool operator==(const FlurryErrorRecord&) const = default;
};

class FlurrySession : public platform::Archivable, public std::enable_shared_from_this<FlurrySession> {
public:
    // ---- The current session and the device files (class operations)

    static std::recursive_mutex& sessionStoreLock();
    static std::shared_ptr<FlurrySession> currentSession();
    // Keeps the key for the file names, marks a session left in the current-session file
    // crashed and stores it, and makes a new current session (saved at once).
    static std::shared_ptr<FlurrySession> createActiveFlurrySession(const std::string& apiKey);

    // The stored sessions; empty when the file is missing or unreadable.
    static std::vector<std::shared_ptr<FlurrySession>> savedSessions();
    static void setSavedSessions(const std::vector<std::shared_ptr<FlurrySession>>& sessions);
    static void addToSavedSessions(const std::shared_ptr<FlurrySession>& session);
    static bool sentSession();
    static void setSentSession();
    // The start of the first session ever seen, written on first use.
    static platform::Date initialTimestamp();

    static std::string initialTimestampFilePath();
    static std::string sessionSentFilePath();
    static std::string currentSessionFilePath();
    static std::string sessionsFilePath();
    static std::string oldInitialTimestampFilePath();
    static std::string oldSessionSentFilePath();
    static std::string oldCurrentSessionFilePath();
    static std::string oldSessionsFilePath();

    // The hardware, as the kernel reports it: processor clock rate (Hz), physical memory in
    // whole megabytes, and the machine name. Nothing here calls or uploads them.
    static long long deviceCPUFrequency();
    static long long deviceMemory();
    static std::string devicePlatform();

    // ---- The upload (flurry_upload_format.cpp, flurry_session_uploads.cpp)

    // The request message: the device and image-cache header, then the sessions' records
    // (at most 65,535; a session whose encoding throws is left out). `sent`, when given,
    // receives the records that went in, in order.
    static platform::Data dataForSessionsRequestAds(const std::vector<std::shared_ptr<FlurrySession>>& sessions,
                                                    bool requestAds, std::vector<platform::Data>* sent = nullptr);
    static platform::Data dataForSessions(const std::vector<std::shared_ptr<FlurrySession>>& sessions) {
        return dataForSessionsRequestAds(sessions, true);
    }
    // "IPHONE" and the device's unique identifier.
    static std::string phoneId();

    // Posts the stored sessions (and the current one, for a pause) to FlurryAPI::serverURL().
    // The start-up upload waits up to 20 s and, on success, removes from the stored list
    // the sessions it sent; the others wait 5 s and look at nothing in the reply.
    static void sendSessionsToServerForAppCircle();
    static void sendSessionsToServerForEndOfSession();
    static void sendSessionsToServerForSessionPause();
    // The web-view route is not built: this sends nothing.
    static void sendSessionsToServerForAdditionalInfo();
    static void sendSessionsToServerWithTimeoutUseWebViewRequestAdsSendCurrentSession(bool shortTimeout, bool useWebView,
                                                                                     bool requestAds,
                                                                                     bool sendCurrentSession);

    // ---- One session

    // initWithAPIKey:appVersion: the values at creation, then saveToDisk.
    static std::shared_ptr<FlurrySession> initWithAPIKeyAppVersion(std::string apiKey,
                                                                   std::optional<std::string> appVersion);
    explicit FlurrySession(platform::KeyedUnarchiver& coder);
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;

    // Writes this session over the current-session file.
    void saveToDisk() const;
    // Joins the stored sessions, deletes the current-session file and leaves no current session.
    void saveSession();

    // Recording (see the library's limits above).
    void recordEventWithParametersTimed(const std::string& name, const platform::Value& parameters, bool timed);
    void endTimedEvent(const std::string& name);
    void endTimedEvents();
    void recordErrorMessageExceptionString(const std::string& errorId, const std::string& message,
                                           const std::string& text);
    void recordAdImpression(const std::shared_ptr<FlurryAdImpression>& impression);
    void maybeIncrementPageView();

    // The session's lifecycle.
    void pauseSession();
    void resumeSession();
    void endSessionAndSendRemoveCurrentSession(bool send, bool removeCurrentSession);
    void endSession() { endSessionAndSendRemoveCurrentSession(true, true); }

    // Profile values; none of these saves.
    void setAge(long age);
    void setGender(const std::optional<std::string>& gender);
    void setUserID(std::optional<std::string> userID);
    void setAppVersion(std::optional<std::string> appVersion);
    void setEventLoggingEnabled(bool enabled);
    void setSessionReportsOnCloseEnabled(bool enabled);
    // Keeps the fix's coordinate and accuracy, then saves.
    void setLocation(const platform::Location& location);

    // The upload record.
    platform::Data data() const;
    void appendData(platform::Data& out) const;
    // The most bytes the record can take (what appendData makes room for).
    std::size_t encodedSizeBound() const;

    // Milliseconds from start to end; -1 while there is no end.
    std::int64_t sessionLength() const;
    std::int64_t timeIntervalSinceSessionStart(platform::Date date) const;

    // Accessors (each under the lock; the containers are copies).
    std::optional<platform::Date> startTime() const;
    std::optional<platform::Date> endTime() const;
    std::optional<platform::Date> pauseTime() const;
    std::int64_t totalPauseIntervalMillis() const;
    double latitude() const;
    double longitude() const;
    float accuracy() const;
    bool crashed() const;
    void setCrashed(bool crashed);
    std::string apiKey() const;
    std::optional<std::string> appVersion() const;
    std::string userID() const;  // "" while none
    platform::Value eventCounts() const;
    std::vector<std::shared_ptr<FlurryEvent>> eventLog() const;
    bool eventLogComplete() const;
    std::vector<FlurryErrorRecord> errors() const;
    std::int32_t totalErrorCount() const;
    std::vector<std::shared_ptr<FlurryAdImpression>> adLog() const;
    bool eventLoggingEnabled() const;
    bool sessionReportsOnCloseEnabled() const;
    std::int32_t pageViewCount() const;
    void setPageViewCount(std::int32_t count);
    std::string locale() const;
    std::string timeZone() const;
    bool internetAvailable() const;
    void setInternetAvailable(bool available);
    std::int32_t gender() const;
    std::optional<platform::Date> age() const;

    FlurrySession() = default;  // empty; sessions are made by initWithAPIKeyAppVersion or decoded

private:
    void setLocationFromFix(const platform::Location& location);

    std::optional<platform::Date> startTime_;
    std::optional<platform::Date> endTime_;
    std::optional<platform::Date> pauseTime_;
    std::int64_t totalPauseIntervalMillis_ = 0;
    double latitude_ = 0;
    double longitude_ = 0;
    float accuracy_ = 0;
    bool crashed_ = false;
    std::string apiKey_;
    std::optional<std::string> appVersion_;
    std::optional<std::string> userID_;
    platform::Value eventCounts_ = platform::Value::dictionary();
    std::vector<std::shared_ptr<FlurryEvent>> eventLog_;
    bool eventLogComplete_ = true;
    std::vector<FlurryErrorRecord> errors_;
    std::int32_t totalErrorCount_ = 0;
    std::vector<std::shared_ptr<FlurryAdImpression>> adLog_;
    bool eventLoggingEnabled_ = true;
    bool sessionReportsOnCloseEnabled_ = true;
    std::int32_t pageViewCount_ = 0;
    std::string locale_;
    std::string timeZone_;
    bool internetAvailable_ = true;
    std::int32_t gender_ = -1;
    std::optional<platform::Date> age_;
};
