/*
 * Exercises view geometry and the view tree: autoresizing, hit testing, coordinate conversion
 * through bounds and transforms, subview order and tags, touch delivery to controls and up the
 * responder chain, weakly held targets, and layouts that must leave the tree unchanged across
 * screen updates. Each test builds its own views, and UITest's teardown relaunches the application
 * between tests, which also ends the ignoring of events begun in the touch test.
 */
#include "platform/ui/view.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/screen_update.h"
#include "platform/ui/table_view.h"
#include "platform/ui/touch.h"
#include "platform/ui/touch_driver.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"
#include "tests/platform/ui/ui_test.h"

namespace platform {
namespace {

using ViewTest = UITest;

TEST_F(ViewTest, FlexibleWidthSubviewKeepsFillingItsSuperview) {
    auto parent = std::make_shared<View>(Rect(0, 0, 320, 460));
    auto bar = std::make_shared<View>(Rect(0, 0, 320, 44));
    bar->setAutoresizingMask(ViewAutoresizing::FlexibleWidth);
    auto pinned = std::make_shared<View>(Rect(270, 410, 50, 50));
    pinned->setAutoresizingMask(ViewAutoresizing::FlexibleLeftMargin | ViewAutoresizing::FlexibleTopMargin);
    auto stretchy = std::make_shared<View>(Rect(10, 10, 300, 440));
    stretchy->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleHeight);
    parent->addSubview(bar);
    parent->addSubview(pinned);
    parent->addSubview(stretchy);

    // The parent grows by 160 in width and shrinks by 160 in height. The bar widens to 320 + 160 =
    // 480. The pinned view keeps its right and bottom margins, moving to x 270 + 160 = 430 and y
    // 410 - 160 = 250. The stretchy view becomes 300 + 160 = 460 wide and 440 - 160 = 280 high.
    parent->setFrame(Rect(0, 0, 480, 300));
    EXPECT_EQ(bar->frame(), (Rect{0, 0, 480, 44}));
    EXPECT_EQ(pinned->frame(), (Rect{430, 250, 50, 50}));
    EXPECT_EQ(stretchy->frame(), (Rect{10, 10, 460, 280}));

    // With autoresizing turned off, shrinking the parent back leaves the bar at its 480-point
    // width.
    parent->setAutoresizesSubviews(false);
    parent->setFrame(Rect(0, 0, 320, 460));
    EXPECT_EQ(bar->frame().size.width, 480);
}

TEST_F(ViewTest, HitTestingSkipsHiddenAndNonInteractiveViews) {
    auto window = std::make_shared<Window>();
    auto back = std::make_shared<View>(Rect(0, 0, 320, 480));
    auto front = std::make_shared<View>(Rect(0, 0, 100, 100));
    auto child = std::make_shared<View>(Rect(10, 10, 20, 20));
    window->addSubview(back);
    window->addSubview(front);
    front->addSubview(child);
    window->makeKeyAndVisible();
    // front was added after back, so it lies on top and wins where the two overlap. child covers
    // front's (10, 10) to (30, 30).
    EXPECT_EQ(window->hitTest({15, 15}, nullptr), child);
    EXPECT_EQ(window->hitTest({50, 50}, nullptr), front);

    child->setHidden(true);
    EXPECT_EQ(window->hitTest({15, 15}, nullptr), front);
    front->setUserInteractionEnabled(false);  // takes its subviews out with it
    child->setHidden(false);
    EXPECT_EQ(window->hitTest({15, 15}, nullptr), back);
    front->setUserInteractionEnabled(true);
    // A fully transparent view is skipped too, and so are its subviews.
    front->setAlpha(0);
    EXPECT_EQ(window->hitTest({15, 15}, nullptr), back);
    // A point outside the window hits nothing.
    EXPECT_EQ(window->hitTest({-5, 15}, nullptr), nullptr);
}

TEST_F(ViewTest, CoordinatesConvertThroughBoundsAndTransforms) {
    auto window = std::make_shared<Window>();
    auto scroller = std::make_shared<View>(Rect(0, 20, 320, 460));
    // A bounds origin of y 100 shifts the contents up by 100. Row point (10, 10) therefore lands
    // at window y 20 + 150 - 100 + 10 = 80.
    scroller->setBounds(Rect(0, 100, 320, 460));  // scrolled down by 100
    auto row = std::make_shared<View>(Rect(0, 150, 320, 44));
    window->addSubview(scroller);
    scroller->addSubview(row);
    EXPECT_EQ(row->convertPointToView({10, 10}, nullptr), (Point{10, 80}));
    EXPECT_EQ(row->convertPointFromView({10, 80}, window.get()), (Point{10, 10}));
    EXPECT_EQ(row->convertRectToView(row->bounds(), scroller.get()), (Rect{0, 150, 320, 44}));

    auto arrow = std::make_shared<View>(Rect(25, 10, 30, 55));
    // A half turn about the centre (40, 37.5). The top left, (-15, -27.5) from the centre, turns
    // to (+15, +27.5), which is (55, 65) in the window. π is approximated, so the checks below use
    // a tolerance.
    arrow->setTransform(AffineTransform::makeRotation(3.14159265358979));
    EXPECT_EQ(arrow->frame(), (Rect{25, 10, 30, 55}));
    window->addSubview(arrow);
    Point p = arrow->convertPointToView({0, 0}, nullptr);  // the top left comes out bottom right
    EXPECT_NEAR(p.x, 55, 1e-9);
    EXPECT_NEAR(p.y, 65, 1e-9);
}

TEST_F(ViewTest, ViewWithTagAndSubviewOrder) {
    auto bar = std::make_shared<View>(Rect(0, 0, 320, 44));
    auto a = std::make_shared<View>(), b = std::make_shared<View>(), header = std::make_shared<View>();
    header->setTag(1234);
    bar->addSubview(a);
    bar->addSubview(b);
    // Index 5 lies past the two existing subviews, yet header is still added, as the order after
    // sendSubviewToBack shows.
    bar->insertSubviewAtIndex(header, 5);
    bar->sendSubviewToBack(header);
    EXPECT_EQ(bar->subviews(), (std::vector<std::shared_ptr<View>>{header, a, b}));
    EXPECT_EQ(bar->viewWithTag(1234), header);
    bar->bringSubviewToFront(a);
    EXPECT_EQ(bar->subviews().back(), a);
    header->removeFromSuperview();
    EXPECT_EQ(bar->viewWithTag(1234), nullptr);
    // bar is b's superview, so adding bar into b is refused and b stays empty.
    b->addSubview(bar);  // a view cannot hold its own ancestor
    EXPECT_TRUE(b->subviews().empty());
}

class Catcher : public ViewController {
public:
    // Counts the touches ended and the fingers the event held, so the test can tell whether
    // unhandled touches reached the controller.
    void touchesEnded(const TouchSet& touches, const Event* event) override {
        ended += int(touches.size());
        fingers = int(event->allTouches().size());
    }
    int ended = 0, fingers = 0;
};

TEST_F(ViewTest, TouchesReachControlsAndUnhandledOnesClimbTheResponderChain) {
    auto window = std::make_shared<Window>();
    auto screen = std::make_shared<Catcher>();
    window->addSubview(screen->view());
    window->makeKeyAndVisible();
    auto button = Button::buttonWithType(ButtonType::RoundedRect);
    button->setFrame(Rect(10, 10, 100, 40));
    int taps = 0;
    button->addTargetActionForControlEvents(nullptr, [&](Control&, const Event*) { ++taps; }, ControlEvent::TouchUpInside);
    screen->view()->addSubview(button);

    // The tap ends inside the button, which handles it, so the controller sees no ended touches.
    TouchDriver::tap(window, {50, 50});  // the button starts at y 30 in the window
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(screen->ended, 0);

    TouchDriver pinch(window);
    // Two fingers on an empty part of the view: no control takes them, so both climb to the view
    // controller in one event.
    pinch.begin({{100, 200}, {200, 200}});
    pinch.move({{80, 200}, {220, 200}});
    pinch.end();
    EXPECT_EQ(screen->ended, 2);
    EXPECT_EQ(screen->fingers, 2);

    // While events are ignored, the same tap no longer reaches the button.
    Application::sharedApplication()->beginIgnoringInteractionEvents();
    TouchDriver::tap(window, {50, 50});
    EXPECT_EQ(taps, 1);
}

TEST_F(ViewTest, TargetsAreHeldWeakly) {
    auto button = std::make_shared<Button>(Rect(0, 0, 10, 10));
    auto target = std::make_shared<int>(0);
    int calls = 0;
    // The target is a shared_ptr<int>. Once it is reset, the action is no longer sent.
    button->addTargetActionForControlEvents(target, [&](Control&, const Event*) { ++calls; }, ControlEvent::TouchUpInside);
    button->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    target.reset();
    button->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    EXPECT_EQ(calls, 1);
}

// Two sections, each with a title above and below its two rows.
class TitledSections : public TableViewDataSource {
public:
    long numberOfSectionsInTableView(TableView&) override { return 2; }
    long tableViewNumberOfRowsInSection(TableView&, long) override { return 2; }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, const IndexPath&) override {
        return std::make_shared<TableViewCell>(TableViewCellStyle::Default, "Row");
    }
    // Titles give every section a header and a footer, so the table lays out views of its own
    // around the rows.
    std::optional<std::string> tableViewTitleForHeaderInSection(TableView&, long section) override {
        return "Header " + std::to_string(section);
    }
    std::optional<std::string> tableViewTitleForFooterInSection(TableView&, long section) override {
        return "Footer " + std::to_string(section);
    }
};

// A view whose layout adds its one subview again.
class ReAdding : public View {
public:
    ReAdding() : View(Rect(0, 0, 100, 100)) { addSubview(child); }
    // child is already a subview, so each layout adds it again in the same place.
    void layoutSubviews() override { addSubview(child); }
    std::shared_ptr<View> child = std::make_shared<View>(Rect(0, 0, 10, 10));
};

// Each view of the tree with its superview and place, depth first.
void placesOf(const std::shared_ptr<View>& view, std::vector<std::tuple<View*, View*, std::size_t>>& out) {
    const auto& subs = view->subviews();
    for (std::size_t i = 0; i < subs.size(); ++i) {
        out.emplace_back(subs[i].get(), view.get(), i);
        placesOf(subs[i], out);
    }
}

// True if the view or any view below it still needs layout.
bool anyNeedsLayout(const std::shared_ptr<View>& view) {
    if (view->needsLayout()) return true;
    for (const auto& sub : view->subviews())
        if (anyNeedsLayout(sub)) return true;
    return false;
}

// Layouts that choose some of their subviews themselves place the same views again: the
// tree, and the need for layout, stay as they were, so one screen update does not ask for
// the next (a form's bar, laid out again and again, held the main thread for as long as
// it showed).
TEST_F(ViewTest, ALayoutThatPlacesTheSameViewsLeavesTheTreeAsItWas) {
    auto bar = std::make_shared<NavigationBar>();
    auto item = std::make_shared<NavigationItem>("Contact");
    item->setTitleView(std::make_shared<View>(Rect(0, 0, 90, 44)));
    item->setLeftBarButtonItem(std::make_shared<BarButtonItem>(std::make_shared<View>(Rect(0, 0, 40, 30))));
    item->setRightBarButtonItem(std::make_shared<BarButtonItem>(std::make_shared<View>(Rect(0, 0, 140, 44))));
    // A bar with a custom title view and custom left and right views: its layout places views that
    // it chooses itself.
    bar->pushNavigationItemAnimated(item, false);
    // A bar lent to another shows the same item, hidden under the one on show.
    auto lentItem = std::make_shared<NavigationItem>("Send a Tip");
    auto lentTitle = std::make_shared<View>(Rect(0, 0, 90, 44));
    lentItem->setTitleView(lentTitle);
    auto shownBar = std::make_shared<NavigationBar>(), lentBar = std::make_shared<NavigationBar>();
    auto bars = std::make_shared<View>(Rect(0, 0, 320, 88));
    // Both bars show lentItem, but its title view can have only one superview. The check at the
    // end expects it under shownBar, the bar that is not hidden.
    for (const auto& b : {shownBar, lentBar}) {
        b->pushNavigationItemAnimated(lentItem, false);
        bars->addSubview(b);
    }
    lentBar->setHidden(true);
    auto sections = std::make_shared<TitledSections>();
    auto table = std::make_shared<TableView>(Rect(0, 0, 320, 400));
    table->setDataSource(sections);
    // Each view gets a fresh window in turn and is removed from it at the end of the pass.
    for (const std::shared_ptr<View>& view : std::vector<std::shared_ptr<View>>{bar, bars, table, std::make_shared<ReAdding>()}) {
        SCOPED_TRACE(view->kindName());
        auto window = std::make_shared<Window>();
        window->addSubview(view);
        window->makeKeyAndVisible();
        // The first layout places views that join the tree, which asks for one more.
        updateScreen();
        updateScreen();
        std::vector<std::tuple<View*, View*, std::size_t>> laidOut;
        placesOf(window, laidOut);
        // At least the view itself and one view below it.
        EXPECT_GE(laidOut.size(), 2u);
        EXPECT_FALSE(anyNeedsLayout(window));
        // Forcing one more layout must reproduce the same pointers, superviews and indices, and
        // leave no layout pending.
        view->setNeedsLayout();
        updateScreen();
        std::vector<std::tuple<View*, View*, std::size_t>> again;
        placesOf(window, again);
        EXPECT_EQ(again, laidOut);
        EXPECT_FALSE(anyNeedsLayout(window));
        view->removeFromSuperview();
    }
    // After every update, the lent title view ends up in the bar on show.
    EXPECT_EQ(lentTitle->superview(), shownBar);
}

}  // namespace
}  // namespace platform
