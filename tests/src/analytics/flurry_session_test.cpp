/*
 * Tests FlurrySession through the public API: the recording limits for events, errors and ad
 * impressions, timed events across pauses, profile values, device queries, locations, the 10,000
 * ms resume window, storing a session left behind as crashed, file names and the older file names,
 * the initial timestamp, ad impressions and error texts. Many tests check the live session and
 * then the copy decoded from its file with KeyedUnarchiver, since recording saves the session.
 * home.relaunch() marks a stop between launches; files in the home survive it.
 */
#include <gmock/gmock.h>

#include <cctype>
#include <functional>

#include "platform/foundation/date_format.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/sandbox.h"
#include "platform/ui/application.h"
#include "src/analytics/flurry_ad_impression.h"
#include "src/analytics/flurry_event.h"
#include "src/analytics/flurry_session_testing.h"
#include "tests/src/analytics/analytics_test.h"

namespace {

using platform::Value;

// A dictionary of count entries, key0 upward, each mapped to its index, for testing the parameter
// limit.
Value parameters(int count) {
    Value p = Value::dictionary();
    for (int i = 0; i < count; ++i) p.mutableDictionary().set("key" + std::to_string(i), Value(i));
    return p;
}

// The count stored for name in the session's eventCounts, or 0 when the name was never counted.
std::int64_t countOf(const FlurrySession& session, const std::string& name) {
    const Value* count = session.eventCounts().asDictionary().find(name);
    return count ? count->asInteger() : 0;
}

class FlurrySessionTest : public AnalyticsTest {};

// One row of the limits table: the recording to run, then the expected number of distinct names,
// event log size, completeness flag, count for "a", errors kept, total errors and impressions; the
// last three default to 0.
struct LimitCase {
    const char* what;
    std::function<void()> record;
    std::size_t names, logged;
    bool complete;
    std::int64_t countOfA;
    std::size_t errorsKept = 0;
    std::int32_t totalErrors = 0;
    std::size_t impressions = 0;
};

// Lets gtest print a failing case by its description.
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.what; }

// Logs n distinct names, name0 upward, to use up the distinct-name allowance.
void manyNames(int n) {
    for (int i = 0; i < n; ++i) FlurryAPI::logEvent("name" + std::to_string(i));
}

// Records `times` times, the session's saves paused for all but the last `saved` (each of
// which still writes the whole session).
void withSavesPausedBut(int saved, int times, const std::function<void()>& record) {
    flurry::testing::setSessionSavesPaused(true);
    for (int i = 0; i < times - saved; ++i) record();
    flurry::testing::setSessionSavesPaused(false);
    // Only these last records save, and each save writes the whole session, so the file ends up
    // holding everything recorded.
    for (int i = 0; i < saved; ++i) record();
}

// The recording limits. Every recorded event saves the whole session; the cases that fill a
// log pause the saves until its last two records, the one that fills it and the one past the
// limit, so a thousand growing sessions are not encoded (slow under the sanitizers).
class RecordingLimitsTest : public AnalyticsTest, public testing::WithParamInterface<LimitCase> {};

// Each case records on a fresh session, relaunches, then checks both the live session and the one
// decoded from its file against the row.
TEST_P(RecordingLimitsTest, RecordingKeepsToTheLimits) {
    const LimitCase& c = GetParam();
    auto session = start();
    std::string file = FlurrySession::currentSessionFilePath();
    c.record();
    home.relaunch();  // what was saved is what was recorded
    auto saved = platform::KeyedUnarchiver::unarchiveObjectWithFile<FlurrySession>(file);
    ASSERT_TRUE(saved);
    for (const auto& s : {session, saved}) {
        EXPECT_EQ(s->eventCounts().asDictionary().size(), c.names);
        EXPECT_EQ(s->eventLog().size(), c.logged);
        EXPECT_EQ(s->eventLogComplete(), c.complete);
        EXPECT_EQ(countOf(*s, "a"), c.countOfA);
        EXPECT_EQ(s->errors().size(), c.errorsKept);
        EXPECT_EQ(s->totalErrorCount(), c.totalErrors);
        EXPECT_EQ(s->adLog().size(), c.impressions);
    }
}

// More than 10 parameters or an empty name drop the event and mark the log incomplete. A 101st
// distinct name is neither counted nor logged, while a name already known still counts. The 1001st
// event is counted but not logged. With logging off, counts grow, the log stays empty and is
// incomplete. An 11th error is counted but not kept, and impressions stop at 1000.
INSTANTIATE_TEST_SUITE_P(
    Limits, RecordingLimitsTest,
    testing::Values(
        LimitCase{"10 parameters", [] { FlurryAPI::logEventWithParameters("a", parameters(10)); }, 1, 1, true, 1},
        LimitCase{"11 parameters", [] { FlurryAPI::logEventWithParameters("a", parameters(11)); }, 0, 0, false, 0},
        LimitCase{"an empty name", [] { FlurryAPI::logEvent(""); }, 0, 0, false, 0},
        LimitCase{"the 101st name", [] { manyNames(100); FlurryAPI::logEvent("a"); }, 100, 100, false, 0},
        LimitCase{"a known name after 100", [] { FlurryAPI::logEvent("a"); manyNames(99); FlurryAPI::logEvent("a"); },
                  100, 101, true, 2},
        LimitCase{"the 1001st event", [] { withSavesPausedBut(2, 1001, [] { FlurryAPI::logEvent("a"); }); }, 1, 1000,
                  false, 1001},
        LimitCase{"logging disabled", [] { FlurryAPI::setEventLoggingEnabled(false); FlurryAPI::logEvent("a"); }, 1, 0,
                  false, 1},
        LimitCase{"the 11th error",
                  [] { for (int i = 0; i < 11; ++i) FlurryAPI::logErrorMessageException("id", "message", nullptr); },
                  0, 0, true, 0, 10, 11},
        LimitCase{"impressions past 1000",
                  [] { withSavesPausedBut(2, 1001, [] { FlurryAdImpression::initWithHook("hook"); }); }, 0, 0, true, 0, 0, 0,
                  1000}),
    [](const testing::TestParamInfo<LimitCase>& info) {
        // Keeps only letters and digits, since gtest allows nothing else but underscores in
        // parameter names.
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
        return name;
    });

// The hand-ended event keeps its 2 s end; the automatic one is ended at each pause and its end
// moves to the session end; the untimed one is never ended. Its final 9000 ms is 2 + 3 + 4 s from
// its start to the second pause.
TEST_F(FlurrySessionTest, HandEndedTimedEventsKeepTheirEndWhileAutomaticOnesMoveAtEachEnd) {
    auto session = start();
    FlurryAPI::logEventTimed("by hand", true);
    FlurryAPI::logEventTimed("automatic", true);
    FlurryAPI::logEvent("untimed");
    clock.advance(2);
    FlurryAPI::endTimedEvent("by hand");
    platform::Date handEnd = platform::Date::now();
    auto events = session->eventLog();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]->duration(), 2000);
    EXPECT_EQ(events[1]->duration(), 0) << "not ended yet";
    EXPECT_EQ(events[2]->duration(), 0) << "untimed";

    for (double later : {3.0, 4.0}) {
        clock.advance(later);
        FlurryAPI::pauseSession();  // ends the session without removing it
        EXPECT_EQ(events[0]->ended(), handEnd);
        EXPECT_FALSE(events[0]->automaticallyEnded());
        EXPECT_EQ(events[1]->ended(), session->endTime());
        EXPECT_TRUE(events[1]->automaticallyEnded());
        EXPECT_FALSE(events[2]->ended());
        FlurryAPI::resumeSession();
    }
    EXPECT_EQ(events[1]->duration(), 9000);
}

TEST_F(FlurrySessionTest, AgeIsTheStartOfTheBirthYearInTheDevicesTimeZone) {
    // 2026-01-01 00:00 UTC is still 2025 eight hours west.
    platform::DateFormatter::setDefaultTimeZone("GMT-08:00");
    // setAge turns an age into the start of the birth year, now minus that many years in the
    // device's time zone.
    auto session = start();
    const double kStartOf2024 = 1704096000.0;  // 2024-01-01 08:00 UTC
    const double kStartOf1875 = -2997878400.0;  // 1875-01-01 08:00 UTC
    struct Case {
        long age;
        std::optional<double> expected;  // after the earlier cases
    } cases[] = {{0, std::nullopt}, {1, kStartOf2024}, {151, kStartOf2024}, {150, kStartOf1875}, {-3, kStartOf1875}};
    for (const Case& c : cases) {
        FlurryAPI::setAge(c.age);
        auto age = session->age();
        ASSERT_EQ(age.has_value(), c.expected.has_value()) << c.age;
        if (age) {
            EXPECT_EQ(age->seconds, *c.expected) << c.age;
        }
    }
    // 150 years back survives the device file.
    FlurryAPI::logEvent("save");
    // logEvent saved the session, so its file now holds the age.
    auto saved = platform::KeyedUnarchiver::unarchiveObjectWithFile<FlurrySession>(FlurrySession::currentSessionFilePath());
    ASSERT_TRUE(saved && saved->age());
    EXPECT_EQ(saved->age()->seconds, kStartOf1875);
}

TEST_F(FlurrySessionTest, ProfileValues) {
    auto session = start();
    EXPECT_EQ(session->userID(), "") << "none yet";
    EXPECT_EQ(session->sessionLength(), -1) << "never ended or paused";
    struct Case {
        std::optional<std::string> gender;
        std::int32_t expected;
    } genders[] = {{"m", 1}, {"f", 0}, {"M", -1}, {std::nullopt, -1}, {"x", -1}};
    for (const auto& g : genders) {
        FlurryAPI::setGender(g.gender);
        EXPECT_EQ(session->gender(), g.expected) << g.gender.value_or("nil");
    }
    FlurryAPI::setUserID("reader-7");
    FlurryAPI::setAppVersion("2.5");
    EXPECT_EQ(session->userID(), "reader-7");
    EXPECT_EQ(session->appVersion(), "2.5");
    EXPECT_EQ(session->apiKey(), kKey);
    clock.advance(1.5);
    FlurryAPI::pauseSession();
    // sessionLength stays −1 until the session is ended or paused; a pause 1.5 s after start gives
    // 1500.
    EXPECT_EQ(session->sessionLength(), 1500);
}

TEST_F(FlurrySessionTest, DeviceQueriesReportTheKernelsFigures) {
    // devicePlatform reports the host's device_machine value; memory must be positive, and CPU
    // frequency may be zero.
    platform::Settings::setHostValue("device_machine", "iPhone1,2");
    EXPECT_EQ(FlurrySession::devicePlatform(), "iPhone1,2");
    EXPECT_GT(FlurrySession::deviceMemory(), 0);
    EXPECT_GE(FlurrySession::deviceCPUFrequency(), 0);
}

TEST_F(FlurrySessionTest, ALocationFixKeepsItsCoordinateAndHalfTheSummedAccuracies) {
    auto session = start();
    // The accuracy is half the summed accuracies; the expected 7 is half of 10 plus 4, so the −4
    // enters by its size.
    FlurryAPI::setLocation(platform::Location({52.5, 13.25}, 30, 10, -4, platform::Date::now()));
    EXPECT_EQ(session->latitude(), 52.5);
    EXPECT_EQ(session->longitude(), 13.25);
    EXPECT_EQ(session->accuracy(), 7.0f);
    // A sum of 1e300 overflows the float accuracy to infinity instead of clamping.
    FlurryAPI::setLocation(platform::Location({0, 0}, 0, 1e300, 0, platform::Date::now()));
    EXPECT_TRUE(std::isinf(session->accuracy())) << "past the float range";
}

TEST_F(FlurrySessionTest, BecomingActiveWithin10000MillisecondsResumesTheSameSession) {
    struct Case {
        double away;
        bool sameSession;
    } cases[] = {{10.0, true}, {10.0011, false}};  // 10,000 ms, then 10,001 ms
    // Each case ends with terminate and a relaunch, so the next start begins a new run.
    for (const Case& c : cases) {
        auto app = platform::Application::sharedApplication();
        auto session = start();
        auto storedBefore = FlurrySession::savedSessions().size();
        app->becomeActive();  // the first activation after launch: nothing changes
        EXPECT_EQ(FlurrySession::currentSession(), session);
        app->resignActive();
        EXPECT_TRUE(session->pauseTime());
        EXPECT_TRUE(session->endTime()) << "the pause ends it";
        clock.advance(c.away);
        app->becomeActive();
        if (c.sameSession) {
            EXPECT_EQ(FlurrySession::currentSession(), session);
            EXPECT_FALSE(session->pauseTime());
            // The 10 s away is added to the session's paused time.
            EXPECT_EQ(session->totalPauseIntervalMillis(), 10000);
            EXPECT_EQ(FlurrySession::savedSessions().size(), storedBefore);
        } else {
            EXPECT_NE(FlurrySession::currentSession(), session);
            ASSERT_EQ(FlurrySession::savedSessions().size(), storedBefore + 1);
            // The stored session is the paused one, saved as ended normally, not crashed.
            EXPECT_EQ(FlurrySession::savedSessions().back()->startTime(), session->startTime());
            EXPECT_FALSE(FlurrySession::savedSessions().back()->crashed());
        }
        app->terminate();
        EXPECT_FALSE(FlurrySession::currentSession());
        home.relaunch();
    }
}

// A relaunch without ending leaves the session in its current file and stores nothing. The next
// start moves it into the saved sessions marked crashed, with event logging and reports on close
// off and its counts kept, while the new session is not crashed.
TEST_F(FlurrySessionTest, ASessionLeftInTheCurrentFileIsStoredCrashedAtTheNextStart) {
    auto session = start();
    FlurryAPI::logEvent("read");
    home.relaunch();  // the run stopped without ending its session
    EXPECT_TRUE(FlurrySession::savedSessions().empty());
    auto next = start();
    auto stored = FlurrySession::savedSessions();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored[0]->crashed());
    EXPECT_FALSE(stored[0]->eventLoggingEnabled());
    EXPECT_FALSE(stored[0]->sessionReportsOnCloseEnabled());
    EXPECT_EQ(stored[0]->startTime(), session->startTime());
    EXPECT_EQ(countOf(*stored[0], "read"), 1);
    EXPECT_FALSE(next->crashed());
    EXPECT_TRUE(next->eventLoggingEnabled());
}

TEST_F(FlurrySessionTest, AnUndecodableCurrentFileIsNoSession) {
    start();
    std::string file = FlurrySession::currentSessionFilePath();
    home.relaunch();
    // The next start finds a current file it cannot decode and stores nothing from it.
    ASSERT_TRUE(platform::writeFileAtomically(file, "not an archive"));
    start();
    EXPECT_TRUE(FlurrySession::savedSessions().empty());
}

TEST_F(FlurrySessionTest, StartTimesKeepTheirSubMillisecondPartsOnTheDevice) {
    // An offset below a millisecond, which must come back from the file unchanged.
    clock.advance(0.0004567);
    auto session = start();
    std::string file = FlurrySession::currentSessionFilePath();
    home.relaunch();
    auto saved = platform::KeyedUnarchiver::unarchiveObjectWithFile<FlurrySession>(file);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->startTime(), session->startTime());
    EXPECT_GT(saved->startTime()->seconds, 1767225600.0004);
}

TEST_F(FlurrySessionTest, FileNamesCarryTheKeysStableHash) {
    // All four file names carry the same key-derived number, and the current-session file exists
    // as soon as a session starts.
    start();
    std::string library = platform::Sandbox::libraryDirectory();
    EXPECT_EQ(FlurrySession::currentSessionFilePath(), library + "/.flurryCurrent884681921.archive");
    EXPECT_EQ(FlurrySession::sessionsFilePath(), library + "/.flurryStored884681921.archive");
    EXPECT_EQ(FlurrySession::sessionSentFilePath(), library + "/.flurrySent884681921.archive");
    EXPECT_EQ(FlurrySession::initialTimestampFilePath(), library + "/.initialTimestamp884681921.archive");
    EXPECT_TRUE(platform::fileExists(FlurrySession::currentSessionFilePath()));
}

TEST_F(FlurrySessionTest, TheOlderUndottedFilesWinWheneverTheyExist) {
    // While the old stored-sessions file exists it is read and written in place of the dotted one;
    // once it is removed, the dotted name is used again and holds nothing.
    auto session = start();
    std::string old = FlurrySession::oldSessionsFilePath();
    {
        platform::KeyedArchiver archiver;
        archiver.encodeArrayOfObjectsForKey(std::vector<std::shared_ptr<FlurrySession>>{session},
                                            platform::KeyedArchiver::kRootKey);
        ASSERT_TRUE(platform::writeFileAtomically(old, *archiver.encodedData()));
    }
    EXPECT_EQ(FlurrySession::sessionsFilePath(), old);
    EXPECT_EQ(FlurrySession::savedSessions().size(), 1u);
    FlurrySession::addToSavedSessions(session);
    EXPECT_EQ(FlurrySession::savedSessions().size(), 2u);
    EXPECT_FALSE(platform::fileExists(platform::Sandbox::libraryDirectory() + "/.flurryStored884681921.archive"));

    platform::removeItem(old);
    EXPECT_NE(FlurrySession::sessionsFilePath(), old);
    EXPECT_TRUE(FlurrySession::savedSessions().empty());

    // The same for the current session and the initial timestamp.
    ASSERT_TRUE(platform::writeFileAtomically(FlurrySession::oldCurrentSessionFilePath(), ""));
    EXPECT_EQ(FlurrySession::currentSessionFilePath(), FlurrySession::oldCurrentSessionFilePath());
    FlurryAPI::logEvent("a");
    EXPECT_TRUE(platform::KeyedUnarchiver::unarchiveObjectWithFile<FlurrySession>(FlurrySession::oldCurrentSessionFilePath()));
}

// The initial timestamp is written from the first session's start and a later launch 100 s on does
// not replace it; setSentSession may be called twice.
TEST_F(FlurrySessionTest, TheInitialTimestampIsTheFirstSessionsStartForEver) {
    auto first = start();
    EXPECT_FALSE(FlurrySession::sentSession());
    EXPECT_EQ(FlurrySession::initialTimestamp(), first->startTime());
    clock.advance(100);
    home.relaunch();
    start();
    EXPECT_EQ(FlurrySession::initialTimestamp(), first->startTime());
    FlurrySession::setSentSession();
    FlurrySession::setSentSession();
    EXPECT_TRUE(FlurrySession::sentSession());

    // A stored value that is not a date makes initialTimestamp fall back to the current session's
    // start.
    ASSERT_TRUE(platform::KeyedArchiver::archiveRootObjectToFile(Value("not a date"), FlurrySession::initialTimestampFilePath()));
    EXPECT_EQ(FlurrySession::initialTimestamp(), FlurrySession::currentSession()->startTime());
}

// Both updates change the one impression already in the log rather than adding entries; its offset
// is the 2.5 s from session start to creation, in ms.
TEST_F(FlurrySessionTest, AnImpressionUpdatedTwiceIsOneEntry) {
    auto session = start();
    clock.advance(2.5);
    auto impression = FlurryAdImpression::initWithHook("banner");
    impression->updateWithAdIdCanvasIdCookie(Value(17), Value(4), platform::Data{1, 2, 3});
    impression->updateWithResult(Value(2));
    auto log = session->adLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], impression);
    EXPECT_EQ(impression->timeIntervalSinceSessionStart(), 2500);

    // No explicit save comes before this read: the file already holds the updated impression, and
    // every field must come back from it.
    auto saved = platform::KeyedUnarchiver::unarchiveObjectWithFile<FlurrySession>(FlurrySession::currentSessionFilePath());
    ASSERT_TRUE(saved && saved->adLog().size() == 1u);
    const FlurryAdImpression& back = *saved->adLog()[0];
    EXPECT_EQ(back.timeIntervalSinceSessionStart(), 2500);
    EXPECT_EQ(back.hook(), "banner");
    EXPECT_EQ(back.adId(), Value(17));
    EXPECT_EQ(back.canvasId(), Value(4));
    EXPECT_EQ(back.adCookie(), (platform::Data{1, 2, 3}));
    EXPECT_EQ(back.adResult(), Value(2));
}

// An exception becomes "name: reason" and an error "description: failure reason"; a null exception
// or error gives "nil", and a missing failure reason prints as "(null)".
TEST_F(FlurrySessionTest, ErrorsKeepTheirTexts) {
    auto session = start();
    platform::Exception exception("NSRangeException", "index 3 beyond bounds");
    platform::Error error("NSCocoaErrorDomain", 4,
                          Value::dictionary({{"NSLocalizedDescription", "The file is gone."},
                                             {"NSLocalizedFailureReason", "It was deleted."}}));
    platform::Error bare("NSCocoaErrorDomain", 5, Value::dictionary({{"NSLocalizedDescription", "Broken."}}));
    FlurryAPI::logErrorMessageException("e1", "m1", &exception);
    FlurryAPI::logErrorMessageException("e2", "m2", nullptr);
    FlurryAPI::logErrorMessageError("e3", "m3", &error);
    FlurryAPI::logErrorMessageError("e4", "m4", nullptr);
    FlurryAPI::logErrorMessageError("e5", "m5", &bare);
    auto errors = session->errors();
    ASSERT_EQ(errors.size(), 5u);
    EXPECT_EQ(errors[0].text, "NSRangeException: index 3 beyond bounds");
    EXPECT_EQ(errors[1].text, "nil");
    EXPECT_EQ(errors[2].text, "The file is gone.: It was deleted.");
    EXPECT_EQ(errors[3].text, "nil");
    EXPECT_EQ(errors[4].text, "Broken.: (null)");
    EXPECT_EQ(errors[2].errorId, "e3");
    EXPECT_EQ(errors[2].message, "m3");
}

}  // namespace
