// Flex markup: each element kind with its defaults, the touchable area, malformed asset
// tables, animations, and the ad's one outcome as its assets load.
#include <functional>
#include <limits>

#include "platform/ui/graphics_context.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "src/ads/admob/admob_movie_view.h"
#include "src/ads/admob/flex/admob_flex_element_views.h"
#include "src/ads/admob/flex/admob_image_view.h"
#include "src/ads/admob/flex/admob_paging_scroll_view.h"
#include "tests/src/ads/admob/flex/admob_flex_test.h"

namespace admob_test {
namespace {

using platform::Color;

// Returns the container's single subview cast to T, or null when the container holds no subviews,
// several subviews, or one of another type. An ASSERT_TRUE on the result therefore checks both the
// count and the kind.
template <class T>
std::shared_ptr<T> only(const AdMobFlexAd& flex) {
    auto& views = flex.containerView()->subviews();
    if (views.size() != 1) return nullptr;
    return std::dynamic_pointer_cast<T>(views[0]);
}

// One parameter row. The name also becomes the generated test name once it is filtered, and the
// element text is spliced in as the only entry of the ad's "v" array.
struct ElementCase {
    const char* name;
    std::string element;  // one entry of "v"
    // Checks the one built view (null when the element was skipped).
    std::function<void(const AdMobFlexAd&, AdMobDelegateWrapper&)> check;
};

class FlexElementTest : public FlexAdTest, public ::testing::WithParamInterface<ElementCase> {};

// Each row runs through the fixture's `build`, so every element sits in a 320 x 48 container that
// reports to the shared recorder.
TEST_P(FlexElementTest, BuildsTheElementWithItsDefaults) {
    const auto& c = GetParam();
    auto flex = build(R"({"v":[)" + c.element + "]}");
    c.check(*flex, *wrapper);
}

// Each check gets the built ad and the fixture's wrapper, so expected text and background colours
// can be compared with the publisher's own colours rather than fixed values.
const ElementCase kElementCases[] = {
    {"a label with the defaults", R"({"t":"l","f":[1,2,100,20],"x":"Hello"})",
     [](const AdMobFlexAd& flex, AdMobDelegateWrapper& pub) {
         // With only a frame and text given, the label is expected to use the system font size,
         // the primary text colour, one line, fitting to width with a minimum size of 8, no corner
         // radius, a clear background and no tag.
         auto label = only<AdMobLabelView>(flex);
         ASSERT_TRUE(label);
         EXPECT_EQ(label->frame(), platform::Rect(1, 2, 100, 20));
         EXPECT_EQ(label->text(), "Hello");
         EXPECT_EQ(label->font().pointSize(), platform::Font::systemFontSize());
         EXPECT_EQ(label->textColor(), pub.primaryTextColor());
         EXPECT_TRUE(label->adjustsFontSizeToFitWidth());
         EXPECT_EQ(label->minimumFontSize(), 8);
         EXPECT_EQ(label->numberOfLines(), 1);
         EXPECT_EQ(label->layer().cornerRadius(), 0);
         EXPECT_EQ(label->backgroundColor(), Color::clearColor());
         EXPECT_TRUE(label->uiTag().empty());
     }},
    {"a label with every key", R"({"t":"l","x":"Hi","fs":20,"fn":"Helvetica-Bold","fc":1,"afstfw":0,"mfs":"10",)"
                               R"("nol":3,"br":[2],"bgc":[1,0,0,1],"ut":"title","ap":[0,1]})",
     [](const AdMobFlexAd& flex, AdMobDelegateWrapper& pub) {
         // "fc":1 picks the secondary text colour instead of the primary. "mfs" given as the
         // string "10" still reads as 10, and "afstfw":0 turns width fitting off.
         auto label = only<AdMobLabelView>(flex);
         ASSERT_TRUE(label);
         EXPECT_EQ(label->font().fontName(), "Helvetica-Bold");
         EXPECT_EQ(label->font().pointSize(), 20);
         EXPECT_EQ(label->textColor(), pub.secondaryTextColor());
         EXPECT_FALSE(label->adjustsFontSizeToFitWidth());
         EXPECT_EQ(label->minimumFontSize(), 10);
         EXPECT_EQ(label->numberOfLines(), 3);
         EXPECT_EQ(label->layer().cornerRadius(), 6.5);  // present but unreadable
         EXPECT_EQ(label->backgroundColor(), Color::colorWithRedGreenBlueAlpha(1, 0, 0, 1));
         EXPECT_EQ(label->uiTag(), "title");
         EXPECT_EQ(label->layer().anchorPoint(), (platform::Point{0, 1}));
     }},
    {"a label's own colour over the publisher's", R"({"t":"l","fco":[0,0,1,1],"fc":1})",
     [](const AdMobFlexAd& flex, AdMobDelegateWrapper&) {
         // An explicit "fco" colour is expected to win even though "fc":1 also asks for the
         // publisher's secondary colour.
         auto label = only<AdMobLabelView>(flex);
         ASSERT_TRUE(label);
         EXPECT_EQ(label->textColor(), Color::colorWithRedGreenBlueAlpha(0, 0, 1, 1));
     }},
    {"a gradient with the defaults", R"({"t":"bg","f":[0,0,320,48]})",
     [](const AdMobFlexAd& flex, AdMobDelegateWrapper& pub) {
         // A gradient given only a frame takes its base colour from the publisher's ad background
         // and is opaque.
         auto gradient = only<AdMobGradientView>(flex);
         ASSERT_TRUE(gradient);
         EXPECT_EQ(gradient->initialAlpha(), 0.5);
         EXPECT_EQ(gradient->endPointY(), 0.4375);
         EXPECT_EQ(gradient->baseGradientColor(), pub.adBackgroundColor());
         EXPECT_TRUE(gradient->isOpaque());
     }},
    {"a gradient with \"ia\" 0.8", R"({"t":"bg","ia":0.8,"bc":[0,1,0,1],"br":4})",
     [](const AdMobFlexAd& flex, AdMobDelegateWrapper&) {
         auto gradient = only<AdMobGradientView>(flex);
         ASSERT_TRUE(gradient);
         // FLOAT_EQ tolerates rounding in the stored alpha. With "ia" set, the end point follows
         // it, so both read 0.8.
         EXPECT_FLOAT_EQ(gradient->initialAlpha(), 0.8);
         EXPECT_FLOAT_EQ(gradient->endPointY(), 0.8);
         EXPECT_EQ(gradient->baseGradientColor(), Color::colorWithRedGreenBlueAlpha(0, 1, 0, 1));
         EXPECT_EQ(gradient->layer().cornerRadius(), 4);
         // Setting a 100 x 50 frame and forcing a display makes the gradient draw. The expected
         // end point is the middle of the width (100 / 2 = 50) at endPointY x height (0.8 x 50 =
         // 40), going from alpha 0.8 to 1 in the "bc" colour.
         gradient->setFrame({0, 0, 100, 50});
         gradient->displayIfNeeded();
         ASSERT_TRUE(gradient->contents());
         const auto& drawn = gradient->contents()->operations();
         EXPECT_NE(std::find(drawn.begin(), drawn.end(),
                             "drawLinearGradient {50, 0} {50, 40} [rgb 0 1 0 0.8 at 0, rgb 0 1 0 1 at 1] options 2"),
                   drawn.end())
             << ::testing::PrintToString(drawn);
     }},
    {"a plain view", R"({"t":"P","f":[5,5,10,10],"cav":1})",
     [](const AdMobFlexAd& flex, AdMobDelegateWrapper&) {
         // "cav":1 makes this plain view the container's click-animation view and leaves it
         // accepting touches.
         auto plain = only<AdMobPlainView>(flex);
         ASSERT_TRUE(plain);
         EXPECT_EQ(flex.containerView()->clickAnimationView(), plain);
         EXPECT_TRUE(plain->isUserInteractionEnabled());
     }},
    {"an image with its bevel defaults", R"({"t":"i","$":"logo","b":true})",
     [](const AdMobFlexAd& flex, AdMobDelegateWrapper&) {
         // "b":true turns the bevel on with its default width, radius, meeting point and dark
         // colour. The element still counts one download even though the markup has no asset
         // table.
         auto image = only<AdMobImageView>(flex);
         ASSERT_TRUE(image);
         EXPECT_TRUE(image->beveled());
         EXPECT_EQ(image->bevelWidth(), 0.5);
         EXPECT_EQ(image->bevelRadius(), 6.5);
         EXPECT_EQ(image->bevelCornerMeetingPoint(), 0.5);
         EXPECT_EQ(image->bevelDarkColor(), Color::colorWithWhiteAlpha(0.4, 1));
         EXPECT_EQ(flex.downloadCount(), 1);
     }},
    {"a paged scroller with two pages", R"({"t":"p","f":[0,0,320,48],"p":[{"v":[{"t":"l","x":"one"}]},{"v":[{"t":"P"}]}]})",
     [](const AdMobFlexAd& flex, AdMobDelegateWrapper&) {
         // Two pages in a 320-wide frame give a 640 x 48 content size (2 x 320), with the second
         // page's content placed at x = 320. The page control starts at page 0 and is drawn at
         // alpha 0.3.
         auto pages = only<AdMobPagingScrollView>(flex);
         ASSERT_TRUE(pages);
         EXPECT_EQ(pages->uiTag(), "scroll");
         EXPECT_EQ(pages->initialPage(), 0u);
         EXPECT_EQ(pages->scrollView()->contentSize(), (platform::Size{640, 48}));
         EXPECT_TRUE(pages->scrollView()->isPagingEnabled());
         EXPECT_EQ(pages->pageControl()->numberOfPages(), 2);
         EXPECT_EQ(pages->pageControl()->alpha(), 0.3);
         auto& content = pages->touchForwardingView()->subviews();
         ASSERT_EQ(content.size(), 2u);
         EXPECT_EQ(content[1]->frame().origin.x, 320);
     }},
    {"an element of kind \"x\"", R"({"t":"x"})",
     [](const AdMobFlexAd& flex, AdMobDelegateWrapper&) { EXPECT_TRUE(elements(flex).empty()); }},
    {"an element without a kind", R"({"f":[0,0,10,10]})",
     [](const AdMobFlexAd& flex, AdMobDelegateWrapper&) { EXPECT_TRUE(elements(flex).empty()); }},
    {"an image without an asset name", R"({"t":"i","$":3})",
     [](const AdMobFlexAd& flex, AdMobDelegateWrapper&) { EXPECT_TRUE(elements(flex).empty()); }},
    {"a scroller of another presentation", R"({"t":"p","pr":"c","p":[{}]})",
     [](const AdMobFlexAd& flex, AdMobDelegateWrapper&) { EXPECT_TRUE(elements(flex).empty()); }},
    {"a movie", R"({"t":"m","u":"http://127.0.0.1:9/a.mp4"})",
     [](const AdMobFlexAd& flex, AdMobDelegateWrapper&) {
         // A movie element is also exposed as the ad's movieView and counts as an asset the ad
         // waits for.
         auto movie = only<AdMobMovieView>(flex);
         ASSERT_TRUE(movie);
         EXPECT_EQ(flex.movieView(), movie);
         EXPECT_TRUE(movie->requiresAsset());
     }},
};

// Each case is named from its description.
INSTANTIATE_TEST_SUITE_P(Kinds, FlexElementTest, ::testing::ValuesIn(kElementCases),
                         [](const auto& info) {
                             // gtest accepts only letters, digits and underscores in parameter
                             // names, so every other character is dropped. For example, "a label
                             // with the defaults" becomes "alabelwiththedefaults".
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

TEST_F(FlexAdTest, ElementsAreBuiltInOrderAroundOnesThatAreSkipped) {
    // The unknown kind "x" and the bare number 7 are skipped. The three survivors keep their
    // markup order: label "a", the plain view, then label "b".
    auto flex = build(R"({"v":[{"t":"l","x":"a"},{"t":"x"},7,{"t":"P"},{"t":"l","x":"b"}]})");
    auto& views = elements(*flex);
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(std::dynamic_pointer_cast<AdMobLabelView>(views[0])->text(), "a");
    EXPECT_TRUE(std::dynamic_pointer_cast<AdMobPlainView>(views[1]));
    EXPECT_EQ(std::dynamic_pointer_cast<AdMobLabelView>(views[2])->text(), "b");
}

// A frame that cannot be read leaves the element built but with an empty Rect.
TEST_F(FlexAdTest, FramesWithoutEndOrFarPastTheScreenAreUnreadable) {
    struct FrameCase {
        const char* frame;
        platform::Rect read;
    };
    // Rejected frames here are 1e308 (finite but huge), 1e309 (infinite), a string, and x =
    // -100001. The last case shows that x = -100000 with width 100000 is still accepted.
    const FrameCase cases[] = {
        {"[0,0,1e308,48]", platform::Rect()},
        {"[0,0,1e309,48]", platform::Rect()},  // infinite once read
        {"[0,0,320,\"-1e400\"]", platform::Rect()},
        {"[-100001,0,10,10]", platform::Rect()},
        {"[-100000,0,100000,10]", platform::Rect(-100000, 0, 100000, 10)},
    };
    for (const auto& c : cases) {
        // Each frame gets a freshly built ad, so earlier cases cannot leave subviews behind.
        auto plain = only<AdMobPlainView>(*build(std::string(R"({"v":[{"t":"P","f":)") + c.frame + "}]}"));
        ASSERT_TRUE(plain) << c.frame;
        EXPECT_EQ(plain->frame(), c.read) << c.frame;
    }
}

TEST_F(FlexAdTest, AnInitialPagePastTheStoredRangeIsHeldAtItsEnd) {
    // 4294967297 is 2^32 + 1. The stored page is expected to be clamped to 2^32 - 1.
    auto pages = only<AdMobPagingScrollView>(*build(R"({"v":[{"t":"p","f":[0,0,320,48],"ip":4294967297}]})"));
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->initialPage(), 4294967295u);  // not 1, as a wrapped number would be
}

// Widths no markup gives any more, met where the scroller turns its offset into a page: it
// starts on page 2 of 3, is dragged and let go.
TEST_F(FlexAdTest, APagedScrollerOfAnyWidthNamesOnlyPagesItCanCount) {
    // Each case builds a scroller directly rather than from markup, so widths that markup would
    // reject can be tried.
    struct WidthCase {
        double width;
        double dragTo;
        long page;  // the page control's, which stays within the three pages
        std::vector<std::string> records;
    };
    // For width 100, a drag to 40 is 0.4 of a page and settles on page 0. For width 1e-300, a drag
    // to 70 is 7e301 pages, so the record holds 2147483647 while the page control stays on page 2
    // of 3.
    const WidthCase cases[] = {
        {100, 40, 0, {"0,0.000000"}},
        // The first page's offset is infinite and names no page; the start is page 0 again.
        {1e308, 0, 0, {"0,0.000000"}},
        {std::numeric_limits<double>::infinity(), 0, 2, {}},  // no offset names a page
        {1e-300, 70, 2, {"2147483647,0.000000"}},  // past any page a record can count
    };
    for (const auto& c : cases) {
        // The second constructor argument is the initial page, and viewDidAppear must run after
        // the page count is set for the start on page 2 to apply.
        auto pages = std::make_shared<AdMobPagingScrollView>(platform::Rect(0, 0, c.width, 48), 2);
        pages->setNumberOfPagesTouchDelegate(3, {});
        pages->viewDidAppear();
        // The drag and its release must both happen for the scroller to settle on a page and store
        // a record.
        pages->scrollView()->dragToContentOffset({c.dragTo, 0});
        pages->scrollView()->releaseDrag();
        EXPECT_EQ(pages->pageControl()->currentPage(), c.page) << c.width;
        EXPECT_EQ(pages->storedScrolls(), c.records) << c.width;
    }
}

TEST_F(FlexAdTest, ATouchableAreaSmallerThanAFingerIsTheWholeContainer) {
    // A touchable area 30 wide is too small and falls back to the whole 320 x 48 container. An
    // area of 100 x 44 is kept as given, and markup without "ta" also gets the whole container.
    EXPECT_EQ(build(R"({"ta":[10,0,30,100]})")->containerView()->touchableArea(), platform::Rect(0, 0, 320, 48));
    EXPECT_EQ(build(R"({"ta":[10,0,100,44]})")->containerView()->touchableArea(), platform::Rect(10, 0, 100, 44));
    EXPECT_EQ(build(R"({})")->containerView()->touchableArea(), platform::Rect(0, 0, 320, 48));
}

TEST_F(FlexAdTest, TheContainerTakesTheTouchIgnoreDurationAndTheTransactionFlag) {
    // Without keys, the container ignores no initial touches, uses the transaction flag, is tagged
    // "container" and clips its subviews.
    auto plain = build(R"({})")->containerView();
    EXPECT_EQ(plain->initialTouchIgnoreDuration(), 0);
    EXPECT_TRUE(plain->useCATransaction());
    EXPECT_EQ(plain->uiTag(), "container");
    EXPECT_TRUE(plain->clipsToBounds());
    auto set = build(R"({"itid":2,"ucat":false})")->containerView();
    EXPECT_EQ(set->initialTouchIgnoreDuration(), 2);
    EXPECT_FALSE(set->useCATransaction());
    // A negative touch-ignore duration reads as 0.
    EXPECT_EQ(build(R"({"itid":-1})")->containerView()->initialTouchIgnoreDuration(), 0);
}

TEST_F(FlexAdTest, AMalformedAssetTableFailsTheWholeAd) {
    // The four tables are an array, an entry that is a string, a "u" that is a number, and an
    // entry that is an array. Each one must fail the ad.
    for (const char* table : {R"([])", R"({"a":"http://x/"})", R"({"a":{"u":5}})", R"({"a":{"u":"x"},"b":[]})"}) {
        SCOPED_TRACE(table);
        // The recorder is shared across iterations, so it is cleared so that each table's single
        // report can be checked.
        recorder->events.clear();
        auto flex = build(std::string(R"({"$":)") + table + R"(,"v":[{"t":"l","x":"a"}]})");
        // The failure carries an error in the flex-ad domain with code -1, and no element is built
        // even though a valid label follows the table.
        EXPECT_EQ(recorder->events, std::vector<std::string>{"failed: kAdMobFlexAdErrorDomain -1"});
        EXPECT_TRUE(elements(*flex).empty());
    }
}

TEST_F(FlexAdTest, WithoutAssetsTheAdLoadsATenthOfASecondAfterTheBuild) {
    auto flex = build(R"({"v":[{"t":"l","x":"a"},{"t":"bg"}]})");
    // The clock is manual: settle lets posted work run for real time without moving it, so nothing
    // can load before 0.1 s has passed on the clock.
    clock.advance(0.09);
    settle();
    EXPECT_TRUE(recorder->events.empty());
    clock.advance(0.01);
    EXPECT_EQ(recorder->events, std::vector<std::string>{"loaded"});
    // Once loaded, the ad drops its decoded markup. Five more seconds bring no second report.
    EXPECT_TRUE(flex->decodedMarkup().isNull());
    clock.advance(5);
    EXPECT_EQ(recorder->events.size(), 1u);
}

TEST_F(FlexAdTest, ImagesComeFromTheAssetTableBeforeTheAdLoads) {
    std::string icon = admob.urlFor("/static/iphone/img/icon.png");
    // Both entries point at the same URL, and one image sits inside a scroller page. Each entry is
    // still expected to be fetched, giving two downloads and two server requests.
    auto flex = build(R"({"$":{"a":{"u":")" + icon + R"("},"b":{"u":")" + icon + R"("}},)"
                      R"("v":[{"t":"i","$":"a"},{"t":"p","p":[{"v":[{"t":"i","$":"b"}]}]}]})");
    EXPECT_EQ(flex->downloadCount(), 2);
    ASSERT_TRUE(runUntilOutcome());
    EXPECT_EQ(recorder->events, std::vector<std::string>{"loaded"});
    auto image = std::dynamic_pointer_cast<AdMobImageView>(elements(*flex)[0]);
    ASSERT_TRUE(image && image->image());
    EXPECT_EQ(image->image()->size(), (platform::Size{2, 2}));
    EXPECT_EQ(admob.server().requestCount(), 2u);
}

TEST_F(FlexAdTest, ImagesThatAreNotImagesFailTheAdOnce) {
    std::string bad = admob.urlFor("/not_an_image.png");
    auto flex = build(R"({"$":{"a":{"u":")" + bad + R"("},"b":{"u":")" + admob.urlFor("/missing.png") + R"("}},)"
                      R"("v":[{"t":"i","$":"a"},{"t":"i","$":"b"},{"t":"i","$":"a"}]})");
    ASSERT_TRUE(runUntilOutcome());
    // Waiting for all three requests, then settling and advancing the clock, checks that later
    // failures add no second report.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return admob.server().requestCount() == 3; }, 10));
    settle();
    clock.advance(1);
    // This failure comes without an error, so the recorder writes a bare "failed".
    EXPECT_EQ(recorder->events, std::vector<std::string>{"failed"});
}

TEST_F(FlexAdTest, AnImageNamingAnAssetTheTableLacksFailsTheAd) {
    // Both markups name asset "a": one has no table at all, and the other's table holds only "b".
    for (const char* markup :
         {R"({"v":[{"t":"i","$":"a"}]})", R"({"$":{"b":{"u":"http://127.0.0.1:9/b.png"}},"v":[{"t":"i","$":"a"}]})"}) {
        SCOPED_TRACE(markup);
        recorder->events.clear();
        auto flex = build(markup);
        ASSERT_TRUE(runUntilOutcome());
        EXPECT_EQ(recorder->events, std::vector<std::string>{"failed"});
    }
}

// ---- animations

platform::Value element(const std::string& animations, const std::string& group = "") {
    // Builds a plain element whose "a" key holds `animations`, adding "ag" only when a group is
    // given. The tests read back only its "a" entry.
    return jsonValue(R"({"t":"P","a":)" + animations + (group.empty() ? "" : R"(,"ag":)" + group) + "}");
}

TEST_F(FlexAdTest, AGroupLastsAsLongAsItsLongestMemberUnlessToldOtherwise) {
    // Members lasting 1 and 2 give the group a duration of 2. A group with no properties defaults
    // to the Removed fill mode and is removed on completion.
    std::string members = R"([{"t":"B","kp":"opacity","vt":"F","d":1},{"t":"B","kp":"position","vt":"P","d":2}])";
    auto group = AdMobFlexAd::animationGroupFromArrayWithProperties(element(members)["a"], platform::Value());
    ASSERT_TRUE(group);
    EXPECT_EQ(group->animations.size(), 2u);
    EXPECT_EQ(group->duration, 2);
    EXPECT_EQ(group->fillMode, platform::FillMode::Removed);
    EXPECT_TRUE(group->removedOnCompletion);
    auto told = AdMobFlexAd::animationGroupFromArrayWithProperties(element(members)["a"], jsonValue(R"({"d":5})"));
    EXPECT_EQ(told->duration, 5);
    // Begin time, offset, repeats and speed count: (1 + 0.5 + 2 x 3) / 2.
    auto timed = AdMobFlexAd::animationGroupFromArrayWithProperties(
        jsonValue(R"([{"t":"B","kp":"opacity","vt":"F","d":2,"bt":1,"to":0.5,"rc":3,"s":2}])"), platform::Value());
    EXPECT_EQ(timed->duration, 3.75);
    // An empty member array yields no group.
    EXPECT_FALSE(AdMobFlexAd::animationGroupFromArrayWithProperties(jsonValue("[]"), platform::Value()));
}

TEST_F(FlexAdTest, BasicAnimationsReadTheirValuesByTypeWithDefaults) {
    auto from = [](const std::string& json) { return AdMobFlexAd::basicAnimationFromDictionary(jsonValue(json)); };
    // An opacity animation of type "F" with no values runs from 0 to 1 with linear timing.
    auto opacity = from(R"({"kp":"opacity","vt":"F"})");
    ASSERT_TRUE(opacity);
    EXPECT_EQ(std::get<double>(opacity->fromValue), 0);
    EXPECT_EQ(std::get<double>(opacity->toValue), 1);
    EXPECT_EQ(opacity->timingFunction, "linear");
    // The nine numbers form a 3 x 3 matrix. Entries 0, 1, 3, 4, 6 and 7 become the affine {2, 0,
    // 0, 2, 5, 6}, the missing "fv" reads as identity, and "io" means easeInEaseOut.
    auto affine = from(R"({"kp":"transform","vt":"AT","tv":[2,0,0,0,2,0,5,6,1],"tf":"io"})");
    ASSERT_TRUE(affine);
    EXPECT_EQ(std::get<platform::Transform3D>(affine->toValue),
              platform::Transform3D::makeAffineTransform({2, 0, 0, 2, 5, 6}));
    EXPECT_TRUE(std::get<platform::Transform3D>(affine->fromValue).isIdentity());
    EXPECT_EQ(affine->timingFunction, "easeInEaseOut");
    // A well-formed "fv" is read as red, while the malformed "tv" [1,"x"] falls back to clear.
    auto color = from(R"({"kp":"backgroundColor","vt":"C","fv":[1,0,0,1],"tv":[1,"x"]})");
    EXPECT_EQ(std::get<Color>(color->fromValue), Color::colorWithRedGreenBlueAlpha(1, 0, 0, 1));
    EXPECT_EQ(std::get<Color>(color->toValue), Color::clearColor());
    // The "hidden" key path is refused, and so is an animation without a value type.
    EXPECT_FALSE(from(R"({"kp":"hidden","vt":"F"})"));
    EXPECT_FALSE(from(R"({"kp":"opacity"})"));
}

TEST_F(FlexAdTest, KeyframeAnimationsCheckTheirKeyTimesAndTimingFunctions) {
    // With three values, key times must be an array starting at 0, ending at 1 and holding three
    // entries. Timing functions must be an array of two, one per gap between values.
    struct Case {
        const char* extra;
        bool built;
    } cases[] = {
        {R"("kt":[0,0.5,1])", true},
        {R"("kt":[0,0.5,0.9])", false},
        {R"("kt":[0.1,0.5,1])", false},
        {R"("kt":[0,1])", false},
        {R"("kt":"0,0.5,1")", false},
        {R"("tfs":["i","o"])", true},
        {R"("tfs":["i"])", false},
        {R"("tfs":5)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        auto animation = AdMobFlexAd::keyframeAnimationFromDictionary(
            jsonValue(std::string(R"({"kp":"opacity","vt":"F","vs":[0,0.5,1],)") + c.extra + "}"));
        EXPECT_EQ(bool(animation), c.built);
    }
    auto kept = AdMobFlexAd::keyframeAnimationFromDictionary(
        jsonValue(R"({"kp":"position","vt":"P","vs":[[0,0],[1,2],[3,4]],"kt":[0,0.5,1],"tfs":["i","x"]})"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->values.size(), 3u);
    EXPECT_EQ(kept->keyTimes, (std::vector<double>{0, 0.5, 1}));
    // "i" reads as easeIn, and the unknown "x" falls back to linear instead of refusing the
    // animation.
    EXPECT_EQ(kept->timingFunctions, (std::vector<std::string>{"easeIn", "linear"}));
    // Without "vs" there are no keyframes, so no animation is built.
    EXPECT_FALSE(AdMobFlexAd::keyframeAnimationFromDictionary(jsonValue(R"({"kp":"opacity","vt":"F"})")));
}

TEST_F(FlexAdTest, FillModesAndTimingNamesFallBackToTheirDefaults) {
    using platform::FillMode;
    // The codes "f", "fb" and "b" give Forwards, Both and Backwards, and an unknown code returns
    // the given default.
    EXPECT_EQ(AdMobFlexAd::fillModeWithValueDefaultValue(platform::Value("x"), FillMode::Removed), FillMode::Removed);
    EXPECT_EQ(AdMobFlexAd::fillModeWithValueDefaultValue(platform::Value("f"), FillMode::Removed), FillMode::Forwards);
    EXPECT_EQ(AdMobFlexAd::fillModeWithValueDefaultValue(platform::Value("fb"), FillMode::Removed), FillMode::Both);
    auto group = AdMobFlexAd::animationGroupFromArrayWithProperties(
        jsonValue(R"([{"t":"B","kp":"opacity","vt":"F","fm":"x","roc":false}])"), jsonValue(R"({"fm":"b"})"));
    ASSERT_TRUE(group);
    // A member's unknown "fm" falls back to Removed, and "roc":false is kept. The group's own
    // "fm":"b" gives Backwards.
    EXPECT_EQ(group->animations[0]->fillMode, FillMode::Removed);
    EXPECT_FALSE(group->animations[0]->removedOnCompletion);
    EXPECT_EQ(group->fillMode, FillMode::Backwards);
    EXPECT_EQ(AdMobFlexAd::timingFunctionWithValueDefaultName(platform::Value(3), "linear"), "linear");
}

TEST_F(FlexAdTest, ColoursBecomeArraysForPages) {
    // Colours are compared through their descriptions. An RGB colour becomes its four components,
    // and a white colour spreads its grey level over red, green and blue before its alpha.
    EXPECT_EQ(AdMobFlexAd::arrayWithColor(Color::colorWithRedGreenBlueAlpha(1, 0.5, 0, 1)).description(),
              jsonValue("[1,0.5,0,1]").description());
    EXPECT_EQ(AdMobFlexAd::arrayWithColor(Color::colorWithWhiteAlpha(0.25, 0.5)).description(),
              jsonValue("[0.25,0.25,0.25,0.5]").description());
    // No colour gives a null value rather than an empty array.
    EXPECT_TRUE(AdMobFlexAd::arrayWithColor(std::nullopt).isNull());
}

}  // namespace
}  // namespace admob_test
