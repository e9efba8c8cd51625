/*
 * Tests the callback methods an ad page reaches through its controller's worker. It covers loading
 * audio from a loopback server into temporary "AudioFile" files, playing with progress reports,
 * pausing, volume, deletion, error logging, a page's limits and its message gate. The fixture
 * shows a recording page whose functions push "name json" strings into a script array, so each
 * test reads what the page was told through calls(). A test loads, waits for the loaded entry,
 * then plays. It moves playback forward with the test clock's advance rather than waiting.
 */
#include "src/ads/google/gad_callbacks.h"

#include <gtest/gtest.h>

#include "platform/foundation/file_system.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "src/ads/google/gad_ad_view_controller_private.h"
#include "tests/src/ads/google/google_test.h"
#include "platform/foundation/strings.h"
#include "platform/ui/page_holdings.h"
#include "platform/ui/page_message_gate.h"
#include "platform/ui/script_limits.h"
#include "tests/support/held_resources.h"
#include "tests/support/net/oversized_replies.h"
#include "tests/support/processor_time.h"
#include "tests/support/net/loopback_http_server.h"
#include "tests/support/wav_fixture.h"

namespace {

using platform::Value;
using testsupport::HTTPServerResponse;

// A page whose functions keep what they were called with.
constexpr const char* kRecordingPage =
    "<html><body><script>var calls = [];"
    "function record(name) { return function(p) { calls.push(name + ' ' + JSON.stringify(p)); }; }"
    "var loaded = record('loaded'), played = record('played'), progress = record('progress');"
    "</script></body></html>";

// A delegate that turns each page method it is handed into one string, so a test compares them as
// a list. It answers true for every method.
class PageMethods : public RecordingAdDelegate {
public:
    std::vector<std::string> methods;
    bool pageMethodWithParams(GADAdViewController&, const std::string& method, const Value& params) override {
        // Only the "x" parameter is kept, so "noted;x=5" is recorded as "noted 5" and a method
        // without "x" is recorded with an empty value.
        methods.push_back(method + " " + params["x"].stringValue());
        return true;
    }
    bool pageMethodWithError(GADAdViewController&, const std::string& method, const platform::Error& error) override {
        // The error form is recorded as "method domain description", for example "showFailed
        // GADError x".
        methods.push_back(method + " " + error.domain + " " + error.localizedDescription());
        return true;
    }
};

// Each test gets a new controller on the recording page, plus three audio routes on a loopback
// server that lives as long as the test.
class GADCallbacksTest : public GoogleAdTest {
protected:
    void SetUp() override {
        pageDelegate = std::make_shared<PageMethods>();
        ad = GADAdViewController::initWithDelegate(pageDelegate);
        view = std::dynamic_pointer_cast<GADAdView>(ad->view());
        view->loadHTMLStringBaseURL(kRecordingPage, std::nullopt);
        // Callbacks answer by calling the page's functions, so the page must have finished loading
        // and defined calls before any test runs. The wait gives up after 10 seconds without
        // failing.
        platform::RunLoop::main().runUntil([&] { return !view->webView()->isLoading(); }, 10);
        // a.wav lasts 2.0 s and b.wav 1.0 s, which the tests see as durations 2000 and 1000.
        // page.mp3 claims an audio type but sends HTML, for the bad-audio case.
        server.route("/a.wav", HTTPServerResponse::text(200, testsupport::wavBytes(2.0), "audio/wav"));
        server.route("/b.wav", HTTPServerResponse::text(200, testsupport::wavBytes(1.0), "audio/wav"));
        server.route("/page.mp3", HTTPServerResponse::text(200, "<html>not audio</html>", "audio/mpeg"));
    }

    // Counts temporary files whose names begin with "AudioFile" (rfind from position 0 is a prefix
    // test). It is 0 when the directory can't be listed.
    static std::size_t audioFiles() {
        auto files = platform::contentsOfDirectory(platform::Sandbox::temporaryDirectory());
        return files ? std::size_t(std::count_if(files->begin(), files->end(),
                                                 [](const std::string& f) { return f.rfind("AudioFile", 0) == 0; }))
                     : 0;
    }
    // An empty string means the page recorded no call.
    std::string calls() { return view->webView()->stringByEvaluatingJavaScriptFromString("calls.join('|')"); }
    // The number of entries is the number of '|' plus one, so "a|b" counts as 2. The empty check
    // stops an empty result from counting as one entry. It doesn't assert, so a timeout shows up
    // in the test's next expectation.
    void waitForCalls(std::size_t n) {
        platform::RunLoop::main().runUntil([&] {
            std::string c = calls();
            return !c.empty() && std::size_t(std::count(c.begin(), c.end(), '|')) + 1 >= n;
        }, 10);
    }
    // Calls the worker directly, without a page navigation, and returns its yes or no answer.
    bool call(const std::string& method, const Value& params) { return ad->worker().callMethodWithParams(method, params); }
    void load(const std::string& id, const std::string& path) {
        // onComplete names the recording page's loaded function, so the result appears in calls().
        call("loadAudio", Value::dictionary({{"id", id}, {"url", server.url(path)}, {"onComplete", "loaded"}}));
    }
    std::shared_ptr<platform::AudioPlayer> player(const std::string& id) {
        // Reads the callbacks' own map of loaded audio. The result is nullptr once an id is
        // deleted or was never loaded.
        const auto& entries = ad->worker().callbacks()->audioInfoByAudioId();
        auto it = entries.find(id);
        return it == entries.end() ? nullptr : it->second->audio->player();
    }

    testsupport::LoopbackHTTPServer server;
    std::shared_ptr<PageMethods> pageDelegate;
    std::shared_ptr<GADAdViewController> ad;
    std::shared_ptr<GADAdView> view;
};

// A 2.0 s file reports duration 2000, and exactly one temporary audio file holds it.
TEST_F(GADCallbacksTest, LoadAudioCallsItsFunctionWithTheDurationAndId) {
    load("a1", "/a.wav");
    waitForCalls(1);
    EXPECT_EQ(calls(), R"(loaded {"duration":2000,"id":"a1"})");
    auto files = platform::contentsOfDirectory(platform::Sandbox::temporaryDirectory());
    ASSERT_TRUE(files);
    EXPECT_EQ(std::count_if(files->begin(), files->end(), [](const std::string& f) { return f.rfind("AudioFile", 0) == 0; }), 1);
}

// Two loads in flight at once must not share or overwrite a temporary file. deleteAudio removes
// each one's file, so the count goes from 2 to 0.
TEST_F(GADCallbacksTest, TwoLoadsAtOnceGetFilesOfTheirOwn) {
    load("a1", "/a.wav");
    load("a2", "/b.wav");
    waitForCalls(2);
    auto files = platform::contentsOfDirectory(platform::Sandbox::temporaryDirectory());
    EXPECT_EQ(std::count_if(files->begin(), files->end(), [](const std::string& f) { return f.rfind("AudioFile", 0) == 0; }), 2);
    call("deleteAudio", Value::dictionary({{"id", "a1"}}));
    call("deleteAudio", Value::dictionary({{"id", "a2"}}));
    files = platform::contentsOfDirectory(platform::Sandbox::temporaryDirectory());
    EXPECT_EQ(std::count_if(files->begin(), files->end(), [](const std::string& f) { return f.rfind("AudioFile", 0) == 0; }), 0);
}

// A call missing a required parameter, with the text the log must then contain.
struct MissingCase {
    const char* method;
    Value params;
    const char* logged;
};

class GADCallbackErrors : public GADCallbacksTest, public ::testing::WithParamInterface<MissingCase> {};

// The call must answer false and log its reason.
TEST_P(GADCallbackErrors, AreLoggedAndAnsweredNo) {
    platform::testing::LogCapture logs;
    EXPECT_FALSE(call(GetParam().method, GetParam().params));
    EXPECT_TRUE(logs.contains(GetParam().logged));
}

INSTANTIATE_TEST_SUITE_P(
    Table, GADCallbackErrors,
    ::testing::Values(MissingCase{"loadAudio", Value::dictionary({{"url", "http://127.0.0.1/a.wav"}}),
                                  "callMethod of loadAudio failed:missing audio ID"},
                      MissingCase{"loadAudio", Value::dictionary({{"id", "a"}}), "callMethod of loadAudio failed:missing url"},
                      MissingCase{"setVolume", Value::dictionary({{"id", "a"}}), "callMethod of setVolume failed:missing volume"},
                      MissingCase{"pauseAudio", Value::dictionary(), "callMethod of pauseAudio failed:missing audio ID"}));

// An unknown id is still answered yes. Its failure goes only to the onComplete function, so
// without one the page hears nothing.
TEST_F(GADCallbacksTest, PlayingAnUnknownAudioFailsOnlyThroughItsFunction) {
    EXPECT_TRUE(call("playAudio", Value::dictionary({{"id", "nope"}})));
    EXPECT_EQ(calls(), "");
    EXPECT_TRUE(call("playAudio", Value::dictionary({{"id", "nope"}, {"onComplete", "played"}})));
    EXPECT_EQ(calls(), R"(played {"id":"nope","failure":"invalid audio ID"})");
}

TEST_F(GADCallbacksTest, TheTestSwitchFailsEveryPlay) {
    load("a1", "/a.wav");
    waitForCalls(1);
    // Turned on after a successful load, the switch makes the play of a loaded audio fail with its
    // own failure text.
    ad->worker().setPlayAudioAlwaysFails(true);
    call("playAudio", Value::dictionary({{"id", "a1"}, {"onComplete", "played"}}));
    EXPECT_EQ(calls(), R"(loaded {"duration":2000,"id":"a1"}|played {"id":"a1","failure":"forced play failure"})");
}

// Trace on the 1000 ms file, starting at 250 with reports every 250. The first 0.5 s reaches 750
// and reports 500 and 750. The next 0.3 s passes the end, so the report is capped at 1000 and is
// followed by played.
TEST_F(GADCallbacksTest, ProgressIsReportedAtItsFrequencyAndTheEndIsCalled) {
    load("a1", "/b.wav");
    waitForCalls(1);
    call("playAudio", Value::dictionary({{"id", "a1"}, {"startTime", 250}, {"onComplete", "played"},
                                         {"playProgressCallback", "progress"}, {"playProgressFrequency", 250}}));
    clock.advance(0.5);
    clock.advance(0.3);
    EXPECT_EQ(calls(), R"(loaded {"duration":1000,"id":"a1"}|progress {"currentTime":500,"id":"a1"}|)"
                       R"(progress {"currentTime":750,"id":"a1"}|progress {"currentTime":1000,"id":"a1"}|)"
                       R"(played {"id":"a1"})");

    // The five entries from the first play must stay five, which means four bars.
    call("playAudio", Value::dictionary({{"id", "a1"}, {"playProgressCallback", "progress"}}));
    clock.advance(0.9);
    clock.advance(0.2);
    std::string after = calls();
    EXPECT_EQ(std::count(after.begin(), after.end(), '|'), 4);  // no progress for 0, no play function given
}

// Paused at 0.5 s, the 5 s advance passes the file's 2 s end without a played call. After
// resuming, 1.6 s more reaches 2.1 s and played is sent. The volume arrives as the string "0.25"
// and the player gets 0.25f.
TEST_F(GADCallbacksTest, PauseResumeAndVolumeReachThePlayerAndADeletedAudioIsGone) {
    load("a1", "/a.wav");
    waitForCalls(1);
    call("playAudio", Value::dictionary({{"id", "a1"}, {"onComplete", "played"}}));
    clock.advance(0.5);
    EXPECT_TRUE(call("pauseAudio", Value::dictionary({{"id", "a1"}})));
    ASSERT_TRUE(player("a1"));
    EXPECT_FALSE(player("a1")->isPlaying());
    // The player's time is in seconds (0.5), while the page's reports use milliseconds.
    EXPECT_DOUBLE_EQ(player("a1")->currentTime(), 0.5);
    clock.advance(5);
    EXPECT_EQ(calls().find("played"), std::string::npos);
    EXPECT_TRUE(call("setVolume", Value::dictionary({{"id", "a1"}, {"volume", "0.25"}})));
    EXPECT_FLOAT_EQ(player("a1")->volume(), 0.25f);
    EXPECT_TRUE(call("resumeAudio", Value::dictionary({{"id", "a1"}})));
    EXPECT_TRUE(player("a1")->isPlaying());
    clock.advance(1.6);
    EXPECT_NE(calls().find(R"(played {"id":"a1"})"), std::string::npos);

    // After deleteAudio the id is gone. A later pause still answers true but logs that the audio
    // was not found.
    call("deleteAudio", Value::dictionary({{"id", "a1"}}));
    platform::testing::LogCapture logs;
    EXPECT_TRUE(call("pauseAudio", Value::dictionary({{"id", "a1"}})));
    EXPECT_TRUE(logs.contains("audio requested for ID a1 but not found"));
}

// The playhead reports a page asked for are its work: once the page is stopped for its
// share they end at once, and the sound (paused here, so it would never finish) goes with
// the page on the next pass.
TEST_F(GADCallbacksTest, ProgressReportsEndWithTheStoppedPageThatAskedForThem) {
    // The page starts a play with progress reports and pauses it at once, so the sound never ends
    // by itself. From the third report on, the progress function never returns, which gets the
    // page stopped.
    const std::string page =
        "<html><body><script>var ticks = 0;"
        "function progress(p) { if (++ticks >= 3) for (;;) {} }"
        "function loaded(p) {"
        "  location = 'callback:/playAudio;id=a1;playProgressCallback=progress;playProgressFrequency=1';"
        "  location = 'callback:/pauseAudio;id=a1';"
        "}"
        "location = 'callback:/loadAudio;id=a1;onComplete=loaded;url=' + encodeURIComponent('" + server.url("/a.wav") + "');"
        "</script></body></html>";
    platform::testing::LogCapture logged;
    view->loadHTMLStringBaseURL(page, std::nullopt);
    // The page asks for the load itself, so the test waits for the player to appear in the
    // callbacks' map.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return player("a1") != nullptr; }, 10));
    auto audio = ad->worker().callbacks()->audioInfoByAudioId().at("a1")->audio;
    // The paused audio still reports progress. That is what lets the reports use up the page's
    // budget.
    platform::RunLoop::main().runUntil([&] { return audio->reportsProgress(); }, 10);
    ASSERT_TRUE(audio->reportsProgress());
    EXPECT_FALSE(player("a1")->isPlaying());
    // Each report from the third on spends a whole budget; a bound on the reports, not a race.
    for (int i = 0; i < 1000 && !logged.contains("JavaScript stopped in "); ++i) clock.advance(0.01);
    ASSERT_TRUE(logged.contains("JavaScript stopped in "));
    // One more advance after the stop is the next pass, which ends the reports and drops the
    // audio.
    clock.advance(0.01);
    EXPECT_FALSE(audio->reportsProgress());
    EXPECT_TRUE(ad->worker().callbacks()->audioInfoByAudioId().empty());
}

// The two loads can answer in either order, so each failure is searched for. The mislabelled HTML
// fails in the player, and the file: URL fails as a connection.
TEST_F(GADCallbacksTest, BadAudioAndOtherSchemesFailTheLoadFunction) {
    load("text", "/page.mp3");
    call("loadAudio", Value::dictionary({{"id", "local"}, {"url", "file:///etc/passwd"}, {"onComplete", "loaded"}}));
    waitForCalls(2);
    std::string c = calls();
    // The whole calls() string is printed when the check fails.
    EXPECT_NE(c.find(R"(loaded {"id":"text","failure":"audioPlayer failed"})"), std::string::npos) << c;
    EXPECT_NE(c.find(R"(loaded {"id":"local","failure":"couldn't make the connection"})"), std::string::npos) << c;
}

// Each loadAudio makes a download, a temporary file and a player: a page that asks for
// hundreds gets a few, the others' functions are told they failed, and what it got goes
// with it when it is stopped.
TEST_F(GADCallbacksTest, APageGetsAFewAudiosAndLosesThemWhenItIsStopped) {
    // 200 asks against limits of kPlayers kept players and kDownloadsAtOnce downloads.
    constexpr int kAsked = 200;
    platform::testing::LogCapture logged;
    // A baseline of open descriptors and thread processor time, so the checks below are relative
    // to it.
    const std::size_t descriptors = testsupport::openDescriptors();
    std::size_t mostDescriptors = descriptors;
    double start = testsupport::threadProcessorSeconds();
    // Asked in rounds, a stretch of the page's work each (as its timers would ask), the loop
    // turning until the page's gate has handled each round.
    constexpr int kRound = 50;
    // Four rounds of 50: 0 to 49, 50 to 99, 100 to 149 and 150 to 199.
    for (int from = 0; from < kAsked; from += kRound) {
        view->webView()->stringByEvaluatingJavaScriptFromString(
            "for (var i = " + std::to_string(from) + "; i < " + std::to_string(from + kRound) + "; ++i)"
            "  location = 'callback:/loadAudio;id=a' + i + ';onComplete=loaded;url=' + encodeURIComponent('" +
            server.url("/a.wav") + "');");
        // Samples descriptors while it waits, so the peak during the downloads is seen and not
        // only the count at the end.
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] {
            mostDescriptors = std::max(mostDescriptors, testsupport::openDescriptors());
            return view->webView()->messageGate()->waitingMessages() == 0;
        }, 60));
    }
    // calls.length counts answers exactly, where counting '|' would only count them by separator.
    auto answers = [&] { return std::atoi(view->webView()->stringByEvaluatingJavaScriptFromString("calls.length").c_str()); };
    // Unbounded, every load runs at once; a bound on the wait, not a race.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] {
        mostDescriptors = std::max(mostDescriptors, testsupport::openDescriptors());
        return answers() >= kAsked || logged.contains("JavaScript stopped in ");
    }, 60));
    double seconds = testsupport::threadProcessorSeconds() - start;
    // Printed for comparison and not checked. The expectations below do the checking.
    std::printf("%d loads: %zu descriptors at most (%zu before), %zu sound files, %.2f s of the thread\n", kAsked,
                mostDescriptors, descriptors, audioFiles(), seconds);
    EXPECT_FALSE(logged.contains("JavaScript stopped in "));
    std::string c = calls();
    // Each load over the limit answers "too many audios". With kPlayers of 4, that would be 196
    // failures and 4 loads reporting duration 2000.
    EXPECT_EQ(testsupport::linesContaining(platform::split(c, "|"), R"("failure":"too many audios")"),
              kAsked - platform::PageHoldings::kPlayers);
    EXPECT_EQ(testsupport::linesContaining(platform::split(c, "|"), R"("duration":2000)"), platform::PageHoldings::kPlayers);
    // The limit allows two descriptors per concurrent download plus 8 spare.
    EXPECT_LE(mostDescriptors, descriptors + 2 * platform::PageHoldings::kDownloadsAtOnce + 8);
    EXPECT_EQ(audioFiles(), platform::PageHoldings::kPlayers);
    // The thread's processor time for all 200 asks must stay under twice the page's script budget.
    EXPECT_LT(seconds, 2 * platform::ScriptLimits::forPages().accountSeconds);

    // Stopped for its share: its sounds, their files and players go, and nothing more runs.
    for (int i = 0; i < 20 && !logged.contains("JavaScript stopped in "); ++i)
        view->webView()->stringByEvaluatingJavaScriptFromString("for (;;) {}");
    ASSERT_TRUE(logged.contains("JavaScript stopped in "));
    double stopped = testsupport::threadProcessorSeconds();
    // With the page stopped, 5 s of clock and 0.1 s of loop must cost under 0.5 s of processor
    // time. Every file, player entry and download descriptor (within 2) must be gone.
    clock.advance(5);
    platform::RunLoop::main().runUntil([] { return false; }, 0.1);
    EXPECT_LT(testsupport::threadProcessorSeconds() - stopped, 0.5);
    EXPECT_EQ(audioFiles(), 0u);
    EXPECT_TRUE(ad->worker().callbacks()->audioInfoByAudioId().empty());
    EXPECT_LE(testsupport::openDescriptors(), descriptors + 2);
}

// A page's callbacks pass its gate with its messages: so many in one stretch and no more,
// in the order sent behind a waiting message, and none once the page is stopped.
TEST_F(GADCallbacksTest, APagesCallbacksPassItsGate) {
    platform::testing::LogCapture logged;
    auto& web = *view->webView();
    // 200 callbacks in one script run. Only kMessagesPerStretch of them pass, in order, so the
    // last one delivered is index kMessagesPerStretch - 1. The rest are logged as too many.
    web.stringByEvaluatingJavaScriptFromString("for (var i = 0; i < 200; ++i) location = 'callback:/noted;x=' + i;");
    platform::RunLoop::main().runUntil([] { return false; }, 0.05);
    EXPECT_EQ(pageDelegate->methods.size(), platform::PageMessageGate::kMessagesPerStretch);
    EXPECT_EQ(pageDelegate->methods.back(), "noted " + std::to_string(platform::PageMessageGate::kMessagesPerStretch - 1));
    EXPECT_TRUE(logged.contains("too many at once"));

    // Behind a page message, which waits for the loop; then the page spins until it is stopped.
    pageDelegate->methods.clear();
    // The resize message must wait for the loop, and the 8 callbacks queue behind it. The page is
    // stopped before the loop runs, so none of the 8 is ever delivered.
    web.stringByEvaluatingJavaScriptFromString("location = 'gmsg://x/resize?top=0';"
                                               "for (var i = 0; i < 8; ++i) location = 'callback:/noted;x=' + i;");
    for (int i = 0; i < 20 && !logged.contains("JavaScript stopped in "); ++i)
        web.stringByEvaluatingJavaScriptFromString("for (;;) {}");
    ASSERT_TRUE(logged.contains("JavaScript stopped in "));
    platform::RunLoop::main().runUntil([] { return false; }, 0.05);
    EXPECT_TRUE(pageDelegate->methods.empty());
}

// Run once for a reply that never ends and once for a reply that announces a size over the limit.
class GADAudioOverLimit : public GADCallbacksTest, public ::testing::WithParamInterface<OversizedReply> {};

// A download over the limit is cut off and reported as a lost connection that names its URL. Its
// partial temporary file is removed.
TEST_P(GADAudioOverLimit, FailsTheLoadFunctionAsALostConnectionAndLeavesNoFile) {
    server.route("/big.mp3", GetParam().response);
    load("big", "/big.mp3");
    waitForCalls(1);
    EXPECT_EQ(calls(), "loaded {\"id\":\"big\",\"failure\":\"Connection failed! Error - The network connection was lost. " +
                           server.url("/big.mp3") + "\"}");
    auto files = platform::contentsOfDirectory(platform::Sandbox::temporaryDirectory());
    ASSERT_TRUE(files);
    EXPECT_EQ(std::count_if(files->begin(), files->end(), [](const std::string& f) { return f.rfind("AudioFile", 0) == 0; }), 0);
}

INSTANTIATE_TEST_SUITE_P(Replies, GADAudioOverLimit, ::testing::Values(endlessReply(), announcedReply()), oversizedReplyName);

// loadSucceeded and loadFailed go to the delegate's success and failure lists. loadFailed without
// a message becomes GADError "unknown error". showFailed and any unknown name reach the
// page-method functions above.
TEST_F(GADCallbacksTest, OtherMethodsReachTheDelegateThroughTheFixedTable) {
    EXPECT_TRUE(call("loadSucceeded", Value::dictionary({{"a", "1"}})));
    ASSERT_EQ(pageDelegate->successes.size(), 1u);
    EXPECT_EQ(pageDelegate->successes[0], Value::dictionary({{"a", "1"}}));

    EXPECT_TRUE(call("loadFailed", Value::dictionary()));
    ASSERT_EQ(pageDelegate->failures.size(), 1u);
    EXPECT_EQ(pageDelegate->failures[0].domain, "GADError");
    EXPECT_EQ(pageDelegate->failures[0].localizedDescription(), "unknown error");

    EXPECT_TRUE(call("showFailed", Value::dictionary({{"message", "x"}})));
    EXPECT_TRUE(call("anythingElse", Value::dictionary({{"x", "y"}})));
    EXPECT_EQ(pageDelegate->methods, (std::vector<std::string>{"showFailed GADError x", "anythingElse y"}));
}

}  // namespace
