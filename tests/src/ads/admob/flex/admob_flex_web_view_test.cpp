// The web-page element of a flex ad: the data hand-over and the "ready" answer, the
// 10-second silence, the events it passes on to its page, clicks held back while a landing
// page is up, the page driving the ad's movie, and commands honoured only from the
// element's own page.
#include "platform/device/movie_player_controller.h"
#include "platform/foundation/log.h"
#include "platform/foundation/strings.h"
#include "platform/foundation/url_escape.h"
#include "platform/ui/application.h"
#include "platform/ui/screen_update.h"
#include "platform/ui/window.h"
#include "platform/ui/view_animation.h"
#include "src/ads/admob/admob_movie_view.h"
#include "src/ads/admob/flex/admob_flex_web_view.h"
#include "tests/src/ads/admob/flex/admob_flex_test.h"

namespace admob_test {
namespace {

// A page that keeps what the SDK tells it: admob.init's arguments and every event's name,
// and answers "ready" as `answer` says ("" stays silent).
std::string bridgePage(const std::string& answer) {
    std::string reply = answer.empty() ? "" : "location = 'admob://ready?success=" + answer + "';";
    return "<html><head><title>Flex page</title><script>"
           "var events = [];"
           "var admob = {"
           "  init: function(data, sdk) { window.initArgs = JSON.stringify([data, sdk]); " + reply + " },"
           "  onEvent: function(name, arg) { events.push(name); }"
           "};"
           "</script></head><body>ad</body></html>";
}

// A page that drives the ad's movie through "movie" commands, writes down the movie events
// it hears, and replays the movie when it hears it finish while `loop` is set.
constexpr const char* kMovieRemotePage =
    "<html><head><script>"
    "var heard = []; var loop = false;"
    "function movie(query) { location = 'admob://movie?' + query; }"
    "var admob = { onEvent: function(name, arg) {"
    "  if (name.indexOf('movie.') !== 0) return;"
    "  heard.push(name);"
    "  if (name === 'movie.finished' && loop) movie('action=replay');"
    "} };"
    "</script></head><body><a href=\"admob://movie?action=pause\">Pause</a></body></html>";

class FlexWebViewTest : public FlexAdTest {
protected:
    FlexWebViewTest() {
        admob.server().route("/flex/ready.html", testsupport::HTTPServerResponse::text(200, bridgePage("true"), "text/html"));
        admob.server().route("/flex/refuses.html", testsupport::HTTPServerResponse::text(200, bridgePage("false"), "text/html"));
        admob.server().route("/flex/silent.html", testsupport::HTTPServerResponse::text(200, bridgePage(""), "text/html"));
        admob.server().route("/flex/remote.html", testsupport::HTTPServerResponse::text(200, kMovieRemotePage, "text/html"));
        platform::Application::sharedApplication()->setCanOpenScheme("vnx", true);
    }
    // A flex ad of one web element (extra keys added to it).
    std::shared_ptr<AdMobFlexAd> buildPage(const std::string& keys) {
        return build(R"({"v":[{"t":"wv","f":[0,0,320,48],)" + keys + "}]}");
    }
    static std::shared_ptr<AdMobFlexWebView> pageOf(const AdMobFlexAd& flex) {
        return elements(flex).empty() ? nullptr : std::dynamic_pointer_cast<AdMobFlexWebView>(elements(flex)[0]);
    }
    std::string url(const std::string& path) const { return admob.urlFor(path); }
};

TEST_F(FlexWebViewTest, APageGivenDataGetsItWithThePublishersColoursAndLoadsTheAdWhenReady) {
    host->events.clear();
    auto flex = buildPage(R"("u":")" + url("/flex/ready.html") + R"(","d":{"headline":"Hi\u2028there","n":[1,2]})");
    auto page = pageOf(*flex);
    ASSERT_TRUE(page);
    ASSERT_TRUE(runUntilOutcome());
    EXPECT_EQ(recorder->events, std::vector<std::string>{"loaded"});
    std::string args = page->stringByEvaluatingJavaScriptFromString("initArgs");
    auto received = jsonValue(args);
    EXPECT_EQ(received[0]["headline"].description(), "Hi\u2028there") << args;
    EXPECT_EQ(received[0]["n"].count(), 2u);
    // The SDK data: the wrapper's colours as arrays of four numbers.
    EXPECT_EQ(received[1]["ptc"].description(), AdMobFlexAd::arrayWithColor(wrapper->primaryTextColor()).description());
    EXPECT_EQ(received[1]["bgc"].count(), 4u);
    // U+2028 would end the script's string literal: it goes in escaped.
    for (const auto& script : page->evaluatedScripts()) {
        if (script.starts_with("admob.init(")) {
            EXPECT_NE(script.find("Hi\\u2028there"), std::string::npos) << script;
        }
    }
    clock.advance(11);
    settle();
    EXPECT_EQ(recorder->events.size(), 1u);
}

TEST_F(FlexWebViewTest, APageAnsweringOtherwiseOrSilentFailsTheAdOnce) {
    auto refusing = buildPage(R"("u":")" + url("/flex/refuses.html") + R"(","d":{})");
    ASSERT_TRUE(runUntilOutcome());
    EXPECT_EQ(recorder->events, std::vector<std::string>{"failed"});

    recorder->events.clear();
    auto silent = buildPage(R"("u":")" + url("/flex/silent.html") + R"(","d":{})");
    auto page = pageOf(*silent);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !page->isLoading(); }, 10));
    settle();
    clock.advance(9.9);
    settle();
    EXPECT_TRUE(recorder->events.empty());
    clock.advance(0.1);
    settle();
    EXPECT_EQ(recorder->events, std::vector<std::string>{"failed"});
    // A late answer changes nothing.
    page->stringByEvaluatingJavaScriptFromString("location = 'admob://ready?success=true'");
    clock.advance(1);
    settle();
    EXPECT_EQ(recorder->events, std::vector<std::string>{"failed"});
}

TEST_F(FlexWebViewTest, PagesWithoutDataAreReadyWhenLoadedOrAsHTMLWhenTheirLoadStarts) {
    auto byURL = buildPage(R"("u":")" + url("/flex/silent.html") + R"(")");
    ASSERT_TRUE(runUntilOutcome());
    EXPECT_EQ(recorder->events, std::vector<std::string>{"loaded"});
    EXPECT_FALSE(pageOf(*byURL)->isLoading());

    recorder->events.clear();
    auto byHTML = buildPage(R"("html":"<p>hello</p>","base":")" + url("/flex/") + R"(","d":{"a":1})");
    ASSERT_TRUE(runUntilOutcome());
    EXPECT_EQ(recorder->events, std::vector<std::string>{"loaded"});

    recorder->events.clear();
    EXPECT_TRUE(elements(*buildPage(R"("u":5,"html":7)")).empty());
    auto refused = buildPage(R"("u":"file:///etc/hosts")");
    ASSERT_TRUE(runUntilOutcome());
    EXPECT_EQ(recorder->events, std::vector<std::string>{"failed"});
}

TEST_F(FlexWebViewTest, ThePageHearsTheAdsEventsAndHoldsClicksWhileALandingPageIsUp) {
    auto flex = buildPage(R"("u":")" + url("/flex/silent.html") + R"(")");
    ASSERT_TRUE(runUntilOutcome());
    auto page = pageOf(*flex);
    auto window = std::make_shared<platform::Window>();
    window->makeKeyAndVisible();
    window->addSubview(flex->containerView());
    platform::updateScreen();
    flex->willPresentFullScreenModal();
    EXPECT_TRUE(page->preventClicks());
    auto application = platform::Application::sharedApplication();
    std::size_t opened = application->openedURLs().size();
    // The reader taps the ad's link, which asks to leave for another app.
    page->clickLink("admob://launch?url=" + platform::escapedURLComponent("vnx://held"));
    settle();
    EXPECT_EQ(application->openedURLs().size(), opened);
    flex->didPresentFullScreenModal();
    flex->willDismissFullScreenModal();
    flex->didDismissFullScreenModal();
    EXPECT_FALSE(page->preventClicks());
    page->clickLink("admob://launch?url=" + platform::escapedURLComponent("vnx://free"));
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return application->openedURLs().size() > opened; }, 10));
    EXPECT_EQ(application->openedURLs().back(), "vnx://free");
    flex->applicationWillTerminate();
    EXPECT_TRUE(page->preventClicks());
    EXPECT_EQ(page->stringByEvaluatingJavaScriptFromString("events.join(',')"),
              "loaded,onScreen,landingPageWillAppear,landingPageDidAppear,landingPageWillDisappear,"
              "landingPageDidDisappear,applicationWillTerminate");
}

TEST_F(FlexWebViewTest, OpenRunsAClickActionOnlyFromTheAdsOwnPage) {
    testsupport::LoopbackHTTPServer elsewhere;
    elsewhere.route("/other.html", testsupport::HTTPServerResponse::text(200, bridgePage(""), "text/html"));
    auto flex = buildPage(R"("u":")" + url("/flex/silent.html") + R"(")");
    ASSERT_TRUE(runUntilOutcome());
    auto page = pageOf(*flex);
    auto application = platform::Application::sharedApplication();
    std::size_t opened = application->openedURLs().size();
    const std::string open =
        "location = 'admob://open?vars=' + encodeURIComponent('JSON.stringify({a:\"app\",u:\"vnx://from-ad\"})')";

    // The reader taps the ad's link, which asks to leave for another app.
    page->clickLink("admob://open?vars=" + platform::escapedURLComponent("JSON.stringify({a:\"app\",u:\"vnx://from-ad\"})"));
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return application->openedURLs().size() > opened; }, 10));
    EXPECT_EQ(application->openedURLs().back(), "vnx://from-ad");

    // A script sends the view to a page elsewhere, which then asks the same.
    page->stringByEvaluatingJavaScriptFromString("location = '" + elsewhere.url("/other.html") + "'");
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return !page->isLoading() && page->documentURL() == platform::URL::URLWithString(elsewhere.url("/other.html")); },
        10));
    platform::testing::LogCapture log;
    opened = application->openedURLs().size();
    page->stringByEvaluatingJavaScriptFromString(open);
    page->stringByEvaluatingJavaScriptFromString("location = 'admob://ready?success=false'");
    settle();
    EXPECT_EQ(application->openedURLs().size(), opened);
    EXPECT_TRUE(log.contains("Refused the command \"open\"")) << platform::join(log.lines(), "\n");
    EXPECT_TRUE(log.contains("Refused the command \"ready\""));
    EXPECT_EQ(recorder->events, std::vector<std::string>{"loaded"});
}

TEST_F(FlexWebViewTest, ThePagesScriptDrivesTheAdsMovieAndHearsWhatItDoes) {
    using platform::MoviePlaybackState;
    using Events = std::vector<std::string>;
    auto flex = build(R"({"v":[{"t":"m","u":"http://127.0.0.1:9/first.mp4","f":[0,0,320,40]},)"
                      R"({"t":"wv","f":[0,40,320,8],"u":")" + url("/flex/remote.html") + R"("}]})");
    auto movie = flex->movieView();
    ASSERT_TRUE(movie);
    auto page = std::dynamic_pointer_cast<AdMobFlexWebView>(elements(*flex)[1]);
    ASSERT_TRUE(page);
    auto& player = *movie->moviePlayer();
    player.setLoadState(platform::kMovieLoadStatePlayable);  // the movie is the ad's other asset
    ASSERT_TRUE(runUntilOutcome());
    ASSERT_EQ(recorder->events, Events{"loaded"});
    auto heard = [&] {
        std::string joined = page->stringByEvaluatingJavaScriptFromString("heard.splice(0).join(',')");
        return joined.empty() ? Events{} : platform::split(joined, ",");
    };
    const std::string second = "http://127.0.0.1:9/second.mp4";
    // The page's query asking for the second movie (`extra` before its address).
    auto newMovie = [&](const std::string& extra) {
        return "'action=new" + extra + "&url=' + encodeURIComponent('" + second + "')";
    };

    struct Step {
        std::string query;  // the page's script expression
        MoviePlaybackState state;
        Events events;
    };
    const Step steps[] = {
        {"'action=play'", MoviePlaybackState::Playing, {"movie.started", "movie.playing"}},
        {"'action=pause'", MoviePlaybackState::Paused, {"movie.paused"}},
        {"'action=play'", MoviePlaybackState::Playing, {"movie.started", "movie.playing"}},
        {"'action=stop'", MoviePlaybackState::Stopped, {"movie.stopped", "movie.finished"}},
        {"'action=replay'", MoviePlaybackState::Playing, {"movie.started", "movie.playing"}},
        {"'action=seek'", MoviePlaybackState::Playing, {}},  // not a movie command
        {"'action=new'", MoviePlaybackState::Playing, {}},   // no movie to play
        {newMovie(""), MoviePlaybackState::Playing, {"movie.stopped", "movie.finished", "movie.started", "movie.playing"}},
        {"'action=remove'", MoviePlaybackState::Stopped, {"movie.stopped", "movie.finished"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.query);
        page->stringByEvaluatingJavaScriptFromString("movie(" + step.query + ")");
        EXPECT_EQ(player.playbackState(), step.state);
        EXPECT_EQ(heard(), step.events);
    }
    EXPECT_EQ(player.initialPlaybackTime(), -1.0);  // the replay went back to the start
    EXPECT_EQ(player.contentURL()->absoluteString(), second);
    // Removed: the element fades away and stops taking touches.
    EXPECT_EQ(movie->alpha(), 0);
    clock.advance(0.5);
    settle();
    EXPECT_FALSE(movie->isUserInteractionEnabled());

    // Played again before the fade is over, it stays.
    page->stringByEvaluatingJavaScriptFromString("movie('action=play'); movie('action=remove'); movie('action=play')");
    clock.advance(0.5);
    settle();
    EXPECT_EQ(movie->alpha(), 1);
    EXPECT_TRUE(movie->isUserInteractionEnabled());
    heard();

    // A new movie to be removed at its end, asked for while another plays: the element shows
    // and takes touches while it plays, and goes away only when its own movie is over.
    platform::testing::clearRecordedAnimations();
    page->stringByEvaluatingJavaScriptFromString("movie(" + newMovie("&remove=1") + ")");
    EXPECT_EQ(heard(), (Events{"movie.stopped", "movie.finished", "movie.started", "movie.playing"}));
    clock.advance(0.5);
    settle();
    EXPECT_EQ(movie->alpha(), 1);
    EXPECT_TRUE(movie->isUserInteractionEnabled());
    EXPECT_TRUE(player.finishPlayback());
    EXPECT_EQ(heard(), (Events{"movie.stopped", "movie.finished"}));
    auto fades = platform::testing::recordedAnimations();
    ASSERT_EQ(fades.size(), 1u);
    EXPECT_EQ(fades[0]->name, "AdMobFadeMovieAway");

    // The page's own answer to an event, given while it is being told: the player's notice of
    // the end that follows is not the end of the replay. Then a tap on the page's link.
    page->stringByEvaluatingJavaScriptFromString("loop = true; movie(" + newMovie("") + ")");
    heard();
    EXPECT_TRUE(player.finishPlayback());
    EXPECT_EQ(heard(), (Events{"movie.stopped", "movie.finished", "movie.started", "movie.playing"}));
    EXPECT_EQ(player.playbackState(), MoviePlaybackState::Playing);
    EXPECT_FALSE(page->clickLink("admob://movie?action=pause"));  // a command, not a page to load
    EXPECT_EQ(player.playbackState(), MoviePlaybackState::Paused);
    EXPECT_EQ(heard(), Events{"movie.paused"});

    // Once the view shows a page from elsewhere, its commands move nothing.
    testsupport::LoopbackHTTPServer elsewhere;
    elsewhere.route("/other.html", testsupport::HTTPServerResponse::text(200, kMovieRemotePage, "text/html"));
    page->stringByEvaluatingJavaScriptFromString("location = '" + elsewhere.url("/other.html") + "'");
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return !page->isLoading() && page->documentURL() == platform::URL::URLWithString(elsewhere.url("/other.html")); },
        10));
    platform::testing::LogCapture log;
    page->stringByEvaluatingJavaScriptFromString("movie('action=play')");
    EXPECT_EQ(player.playbackState(), MoviePlaybackState::Paused);
    EXPECT_TRUE(log.contains("Refused the command \"movie\"")) << platform::join(log.lines(), "\n");
}

}  // namespace
}  // namespace admob_test
