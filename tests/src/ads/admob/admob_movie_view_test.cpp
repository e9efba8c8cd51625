// The movie element of a flex ad: the player's states as movie events heard by the ad's
// pages, the start reported once per play, the end, readiness, the fade when removed on
// completion, and the touches it records.
#include "platform/device/movie_player_controller.h"
#include "platform/foundation/singletons.h"
#include "platform/ui/screen_update.h"
#include "platform/ui/touch.h"
#include "platform/ui/touch_driver.h"
#include "platform/ui/view_animation.h"
#include "platform/ui/window.h"
#include "src/ads/admob/admob_movie_view.h"
#include "src/ads/admob/admob_web_view.h"
#include "tests/src/ads/admob/flex/admob_flex_test.h"

namespace admob_test {
namespace {

using platform::MoviePlaybackState;
using MovieEvents = std::vector<std::string>;

// A page of the ad that writes down every movie event it is told (the page hears others too).
constexpr const char* kListeningPage =
    "<html><body><script>var heard = []; var admob = {onEvent: function(name, arg) {"
    " if (name.indexOf('movie.') === 0) heard.push(name + (arg === null ? '' : ':' + arg)); }};</script></body></html>";

// The fixture keeps the flex ad, its movie element and a page that records movie events, so each
// test can drive the player and read back what the pages heard.
class MovieViewTest : public FlexAdTest {
protected:
    // A flex ad whose markup holds the movie element `element` (JSON), and a listening page
    // beside it in the container.
    std::shared_ptr<AdMobMovieView> buildMovie(const std::string& element) {
        // The element is wrapped as the only entry of the markup's "v" list.
        flex = build(R"({"v":[)" + element + "]}");
        movie = flex->movieView();
        page = AdMobWebView::create({0, 0, 10, 10});
        page->loadHTMLStringBaseURL(kListeningPage, std::nullopt);
        // The page must finish loading before it is added, so its script has already defined heard
        // and the admob hook.
        EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return !page->isLoading(); }, 10));
        // Added to the ad's container, the page is one of those the movie's events are sent to.
        flex->containerView()->addSubview(page);
        return movie;
    }
    // heard returns the events recorded since the last call and clears the page's list, so each
    // check sees only new events.
    MovieEvents heard() {
        std::string joined = page->stringByEvaluatingJavaScriptFromString("heard.join(',')");
        page->stringByEvaluatingJavaScriptFromString("heard = []");
        MovieEvents events;
        std::size_t start = 0;
        // An empty joined string gives no events rather than one empty entry.
        while (!joined.empty() && start <= joined.size()) {
            auto comma = joined.find(',', start);
            events.push_back(joined.substr(start, comma - start));
            // With no further comma, substr takes the rest of the string, and the loop ends.
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        return events;
    }
    platform::MoviePlayerController& player() { return *movie->moviePlayer(); }

    std::shared_ptr<AdMobFlexAd> flex;
    std::shared_ptr<AdMobMovieView> movie;
    std::shared_ptr<AdMobWebView> page;
};

// The basic movie: a URL, so it is prepared at once, and a 320 × 48 frame.
constexpr const char* kMovie = R"({"t":"m","u":"http://127.0.0.1:9/clip.mp4","f":[0,0,320,48]})";

TEST_F(MovieViewTest, TheElementIsBuiltFromTheMarkupOnTheNewPlayerOnly) {
    struct Case {
        std::string element;
        platform::MovieScalingMode scaling;
        bool repeat, removeOnCompletion;
        unsigned readyState;
    };
    // Missing scaling gives aspect-fill; msm 0, 1 and 3 give none, aspect-fit and fill; an mrs of
    // 7 falls back to 1 like a missing one.
    const Case cases[] = {
        {kMovie, platform::MovieScalingMode::AspectFill, false, false, 1},
        {R"({"t":"m","u":"http://127.0.0.1:9/a.mp4","msm":0,"mr":1,"mroc":1,"mrs":2})", platform::MovieScalingMode::None, true, true, 2},
        {R"({"t":"m","msm":3,"mrs":0})", platform::MovieScalingMode::Fill, false, false, 0},
        {R"({"t":"m","msm":1,"mrs":7})", platform::MovieScalingMode::AspectFit, false, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        auto built = build(R"({"v":[)" + c.element + "]}");
        auto view = built->movieView();
        ASSERT_TRUE(view);
        EXPECT_EQ(elements(*built).size(), 1u);
        EXPECT_EQ(view->scalingMode(), c.scaling);
        EXPECT_EQ(view->repeat(), c.repeat);
        EXPECT_EQ(view->moviePlayer()->repeatMode(), c.repeat ? platform::MovieRepeatMode::One : platform::MovieRepeatMode::None);
        EXPECT_EQ(view->removeOnCompletion(), c.removeOnCompletion);
        EXPECT_EQ(view->readyState(), c.readyState);
        // Only a nonzero ready state counts the movie as one of the ad's downloads.
        EXPECT_EQ(built->downloadCount(), c.readyState ? 1 : 0);
        // Transparent until it plays, no controls, no autoplay, the player's view filling it.
        EXPECT_EQ(view->alpha(), 0);
        EXPECT_FALSE(view->moviePlayer()->shouldAutoplay());
        EXPECT_EQ(view->moviePlayer()->controlStyle(), platform::MovieControlStyle::None);
        EXPECT_EQ(view->moviePlayer()->view()->frame(), platform::Rect(0, 0, view->frame().size.width, view->frame().size.height));
    }
    // A URL given: prepared at once.
    EXPECT_TRUE(build(R"({"v":[)" + std::string(kMovie) + "]}")->movieView()->moviePlayer()->isPreparedToPlay());

    platform::testing::relaunch();  // the player generation is asked once per launch
    platform::Settings::setHostValue(platform::kMovieAPISetting.name, "old");
    // With the "old" movie API setting, the movie element is not built at all.
    auto old = build(R"({"v":[)" + std::string(kMovie) + "]}");
    EXPECT_FALSE(old->movieView());
    EXPECT_TRUE(elements(*old).empty());
}

TEST_F(MovieViewTest, EveryPlayerStateReachesThePagesAsAMovieEvent) {
    buildMovie(kMovie);
    // Appearing and a playable load state together start playback, which sends "playing" then
    // "started" and makes the movie opaque.
    movie->viewDidAppear();
    player().setLoadState(platform::kMovieLoadStatePlayable);
    EXPECT_EQ(heard(), (MovieEvents{"movie.playing", "movie.started"}));
    EXPECT_EQ(movie->alpha(), 1);

    struct Case { MoviePlaybackState state; const char* event; };
    for (Case c : {Case{MoviePlaybackState::Paused, "movie.paused"}, Case{MoviePlaybackState::Interrupted, "movie.interrupted"},
                   Case{MoviePlaybackState::SeekingForward, "movie.seeking_forward"},
                   Case{MoviePlaybackState::SeekingBackward, "movie.seeking_backward"},
                   Case{MoviePlaybackState::Playing, "movie.playing"}}) {
        player().setPlaybackState(c.state);
        EXPECT_EQ(heard(), MovieEvents{c.event});
    }
    // Stopped, then finished once, though the player's own end notice follows.
    EXPECT_TRUE(player().finishPlayback());
    EXPECT_EQ(heard(), (MovieEvents{"movie.stopped", "movie.finished"}));
}

TEST_F(MovieViewTest, StartedGoesOutOncePerPlayWhenPlayingWithAKnownLoadState) {
    buildMovie(kMovie);
    movie->play();
    // Playing before any load state is known sends "playing" but not "started".
    EXPECT_EQ(heard(), MovieEvents{"movie.playing"});  // the load state is not known yet
    EXPECT_FALSE(movie->started());
    player().setLoadState(platform::kMovieLoadStatePlayable);
    // The second load state change does not send "started" again, nor do the pause and play after
    // it.
    player().setLoadState(platform::kMovieLoadStatePlayable | platform::kMovieLoadStatePlaythroughOK);
    player().pause();
    player().play();
    EXPECT_EQ(heard(), (MovieEvents{"movie.started", "movie.paused", "movie.playing"}));

    // A replay starts over from the beginning and starts again.
    movie->replay();
    // A replay resets the initial playback time and sends the end events before starting again.
    EXPECT_EQ(player().initialPlaybackTime(), -1.0);
    EXPECT_EQ(heard(), (MovieEvents{"movie.stopped", "movie.finished", "movie.started", "movie.playing"}));
    EXPECT_TRUE(movie->started());
}

TEST_F(MovieViewTest, ReadinessIsReportedOnceEvenWhenTheLoadStatePassesTheReadyValueAgain) {
    // Two movies wait for playthrough: the first passing it twice must not count for both.
    auto twoMovies = build(R"({"v":[{"t":"m","u":"http://127.0.0.1:9/a.mp4","mrs":2},{"t":"m","u":"http://127.0.0.1:9/b.mp4","mrs":2}]})");
    auto first = std::dynamic_pointer_cast<AdMobMovieView>(elements(*twoMovies)[0]);
    ASSERT_TRUE(first);
    // The first movie passes playthrough twice, but the ad reports nothing while another awaited
    // movie is not ready.
    for (unsigned state : {platform::kMovieLoadStatePlayable, platform::kMovieLoadStatePlaythroughOK,
                           platform::kMovieLoadStatePlayable, platform::kMovieLoadStatePlaythroughOK})
        first->moviePlayer()->setLoadState(state);
    clock.advance(0.1);
    settle();
    EXPECT_TRUE(recorder->events.empty());
    // Only once this player reaches playthrough does the ad report its single "loaded".
    twoMovies->movieView()->moviePlayer()->setLoadState(platform::kMovieLoadStatePlaythroughOK);
    ASSERT_TRUE(runUntilOutcome());
    EXPECT_EQ(recorder->events, MovieEvents{"loaded"});
}

TEST_F(MovieViewTest, APlaybackErrorFailsAnAwaitedAssetAndSendsNoFinish) {
    struct Case {
        const char* element;
        MovieEvents outcome;
    };
    // An awaited movie's error fails the ad; with mrs 0 nothing is awaited, so the ad loads after
    // its own 0.1 s.
    const Case cases[] = {
        {R"({"t":"m","u":"http://127.0.0.1:9/clip.mp4"})", {"failed"}},
        {R"({"t":"m","u":"http://127.0.0.1:9/clip.mp4","mrs":0})", {"loaded"}},  // nothing awaited: the ad's own 0.1 s load
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        recorder->events.clear();
        buildMovie(c.element);
        movie->play();
        platform::Error error("MPMoviePlayerErrorDomain", -11800);
        player().finishPlayback(platform::MovieFinishReason::PlaybackError, &error);
        // A playback error sends "stopped" but no "finished".
        EXPECT_EQ(heard(), (MovieEvents{"movie.playing", "movie.stopped"}));
        clock.advance(0.1);
        ASSERT_TRUE(runUntilOutcome());
        settle();
        EXPECT_EQ(recorder->events, c.outcome);
    }
}

TEST_F(MovieViewTest, AMovieStoppedByATapBeforeItLoadedStillGivesTheAdItsOneOutcome) {
    struct Case {
        const char* itid;
        double tapAfter;
    };
    // A negative ignore time counts as none: a tap in the first frame is not the ad's.
    const Case cases[] = {{"-1", 0}, {"0", 0.05}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.itid);
        recorder->events.clear();
        // The itid value is placed before the element list in the markup.
        flex = build(std::string(R"({"itid":)") + c.itid + R"(,"v":[)" + kMovie + "]}");
        movie = flex->movieView();
        auto window = std::make_shared<platform::Window>();
        window->addSubview(flex->containerView());
        window->makeKeyAndVisible();
        platform::updateScreen();  // the first frame: the movie plays
        clock.advance(c.tapAfter);
        platform::TouchDriver::tap(window, platform::Point(160, 24));
        // With a 0.05 s ignore time, the tap after it stops the movie; the tap in the first frame
        // with itid -1 leaves it playing.
        EXPECT_EQ(player().playbackState(), c.tapAfter > 0 ? MoviePlaybackState::Stopped : MoviePlaybackState::Playing);
        platform::Error unreachable("NSURLErrorDomain", -1004);
        player().finishPlayback(platform::MovieFinishReason::PlaybackError, &unreachable);
        // After the error and 11 s more, the ad still has exactly one outcome, "failed".
        clock.advance(11);
        settle();
        EXPECT_EQ(recorder->events, MovieEvents{"failed"});
    }
}

TEST_F(MovieViewTest, RemovedOnCompletionItFadesAwayAndStaysAliveUntilTheFadeIsOver) {
    buildMovie(kMovie);
    movie->play();
    std::weak_ptr<AdMobMovieView> weak = movie;
    platform::testing::clearRecordedAnimations();
    // remove starts the fade; the view is then taken out of its superview and the test drops its
    // own reference.
    movie->remove();
    movie->removeFromSuperview();
    movie.reset();
    // The running 0.4 s fade keeps the view alive; 0.5 s later it is gone.
    ASSERT_FALSE(weak.expired());
    auto recorded = platform::testing::recordedAnimations();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0]->name, "AdMobFadeMovieAway");
    EXPECT_EQ(recorded[0]->duration, 0.4);
    EXPECT_EQ(weak.lock()->alpha(), 0);
    // The fading view still accepts touches.
    EXPECT_TRUE(weak.lock()->isUserInteractionEnabled());
    clock.advance(0.5);
    settle();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(heard(), (MovieEvents{"movie.playing", "movie.stopped", "movie.finished"}));
}

TEST_F(MovieViewTest, TouchesAreRecordedAndPassedOnAndTheHistoryStopsTheMovie) {
    buildMovie(kMovie);
    auto window = std::make_shared<platform::Window>();
    window->addSubview(flex->containerView());
    window->makeKeyAndVisible();
    movie->play();
    // No touch has been recorded before the tap.
    EXPECT_TRUE(movie->userInteractionHistory().isNull());
    platform::TouchDriver::tap(window, platform::Point(100, 20));
    auto history = movie->userInteractionHistory();
    // One tap records two touch entries and stops the playing movie.
    ASSERT_EQ(history["touches"].count(), 2u);
    EXPECT_EQ(player().playbackState(), MoviePlaybackState::Stopped);
}

}  // namespace
}  // namespace admob_test
