/*
 * Drives a tab bar controller that holds three navigation stacks. Each stack is rooted in a screen
 * that writes its lifecycle calls into one shared log. The tests check the order of those calls
 * and the view tree that results as tabs are tapped, screens are pushed and popped, modal screens
 * are presented, the device is rotated and memory warnings are sent. Before each test the fixture
 * builds the tabs and shows them in a key window, so the first tab has already loaded and
 * appeared, and most tests call take() first to drop those entries. A delegate records which tabs
 * it was asked about and which were selected, and it can refuse a selection.
 */
#include <gtest/gtest.h>

#include "platform/foundation/exception.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/settings.h"
#include "platform/ui/application.h"
#include "platform/ui/describe.h"
#include "platform/ui/interface_idiom.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/tab_bar_item.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"
#include "tests/platform/ui/ui_test.h"

namespace platform {
namespace {

using Log = std::vector<std::string>;

// A screen that writes its lifecycle into a shared log.
class Screen : public ViewController {
public:
    // The title is set to the name, so back buttons and the tab delegate see it. log_ refers to
    // the fixture's log, so a Screen must not log once the fixture is gone.
    Screen(std::string name, Log& log) : name_(std::move(name)), log_(log) { setTitle(name_); }
    void viewDidLoad() override { log_.push_back(name_ + " load"); }
    void viewWillAppear(bool) override { log_.push_back(name_ + " willAppear"); }
    void viewDidAppear(bool) override { log_.push_back(name_ + " didAppear"); }
    void viewWillDisappear(bool) override { log_.push_back(name_ + " willDisappear"); }
    void viewDidDisappear(bool) override { log_.push_back(name_ + " didDisappear"); }
    void viewDidUnload() override { log_.push_back(name_ + " unload"); }
    // Reads the public rotates flag, so a test can allow rotation after construction; every screen
    // starts out refusing it.
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation) override { return rotates; }
    void didRotateFromInterfaceOrientation(InterfaceOrientation from) override { log_.push_back(name_ + " didRotate"); }
    bool rotates = false;

private:
    std::string name_;
    Log& log_;
};

// Records the title of each controller it is asked about, even when it refuses, and of each one
// selected. allow decides every answer, and customized keeps the flag from the last end of
// customizing.
class TabDelegate : public TabBarControllerDelegate {
public:
    bool tabBarControllerShouldSelectViewController(TabBarController&, ViewController& vc) override {
        asked.push_back(vc.title());
        return allow;
    }
    void tabBarControllerDidSelectViewController(TabBarController&, ViewController& vc) override { selected.push_back(vc.title()); }
    void tabBarControllerDidEndCustomizingViewControllersChanged(TabBarController&, const std::vector<std::shared_ptr<ViewController>>&,
                                                                 bool changed) override {
        customized = changed;
    }
    bool allow = true;
    std::vector<std::string> asked, selected;
    bool customized = false;
};

class TabsTest : public UITest {
protected:
    // Each navigation controller gets its tab's title and a tab item tagged with its index, 0 to
    // 2. The delegate is set before the controllers, yet a later test finds it asked only about B
    // after one tap, so the first selection does not go through it.
    void SetUp() override {
        for (const char* name : {"A", "B", "C"}) {
            auto screen = std::make_shared<Screen>(name, log);
            auto nav = std::make_shared<NavigationController>(screen);
            nav->setTitle(name);
            nav->setTabBarItem(std::make_shared<TabBarItem>(name, nullptr, int(navs.size())));
            screens.push_back(screen);
            navs.push_back(nav);
        }
        tabs = std::make_shared<TabBarController>();
        tabs->setDelegate(delegate);
        tabs->setViewControllers({navs[0], navs[1], navs[2]});
        window = std::make_shared<Window>();
        window->addSubview(tabs->view());
        window->makeKeyAndVisible();
    }

    // Hands back everything logged since the last call and leaves the log empty, so each check
    // sees only the events of the step before it.
    Log take() {
        Log out;
        out.swap(log);
        return out;
    }

    Log log;
    std::vector<std::shared_ptr<Screen>> screens;
    std::vector<std::shared_ptr<NavigationController>> navs;
    std::shared_ptr<TabBarController> tabs;
    std::shared_ptr<TabDelegate> delegate = std::make_shared<TabDelegate>();
    std::shared_ptr<Window> window;
};

TEST_F(TabsTest, ShowingTheWindowLoadsAndShowsOnlyTheFirstTab) {
    EXPECT_EQ(take(), (Log{"A load", "A willAppear", "A didAppear"}));
    // Tab C's screen stays unloaded, because a tab loads its view only when it is first shown.
    EXPECT_FALSE(screens[2]->isViewLoaded());
    EXPECT_EQ(screens[0]->navigationController(), navs[0]);
    EXPECT_EQ(screens[0]->tabBarController(), tabs);
}

TEST_F(TabsTest, SelectingATabSwapsAppearanceInOrder) {
    take();
    EXPECT_TRUE(tabs->tapTabAtIndex(1));
    // The old tab's willDisappear comes before the new screen loads, and both did-calls come after
    // both will-calls.
    EXPECT_EQ(take(), (Log{"A willDisappear", "B load", "B willAppear", "A didDisappear", "B didAppear"}));
    EXPECT_EQ(tabs->selectedIndex(), 1u);
    EXPECT_EQ(delegate->asked, (std::vector<std::string>{"B"}));
    EXPECT_EQ(delegate->selected, (std::vector<std::string>{"B"}));
    // Only the selected tab's view sits in the tab controller's view; the old tab's view is taken
    // out.
    EXPECT_EQ(navs[1]->view()->superview(), tabs->view());
    EXPECT_EQ(navs[0]->view()->superview(), nullptr);
}

TEST_F(TabsTest, DelegateCanRefuseATab) {
    take();
    delegate->allow = false;
    EXPECT_FALSE(tabs->tapTabAtIndex(2));
    // A refused tap changes nothing: there are no lifecycle entries and the selection stays at 0.
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(tabs->selectedIndex(), 0u);
}

TEST_F(TabsTest, PushAndBackButtonSendAppearanceAndKeepTheBarInStep) {
    tabs->tapTabAtIndex(1);
    take();
    auto detail = std::make_shared<Screen>("D", log);
    // With the bottom bar hidden, the pushed screen gets the full 460-point height less the
    // 44-point navigation bar: 416 points, starting at y 44.
    detail->setHidesBottomBarWhenPushed(true);
    navs[1]->pushViewControllerAnimated(detail, true);
    EXPECT_EQ(take(), (Log{"B willDisappear", "D load", "D willAppear", "B didDisappear", "D didAppear"}));
    // The back button carries the title of the screen below, B.
    EXPECT_EQ(navs[1]->navigationBar()->backButtonTitle(), "B");
    EXPECT_TRUE(tabs->tabBar()->isHidden());
    EXPECT_EQ(detail->view()->frame(), (Rect{0, 44, 320, 416}));

    navs[1]->navigationBar()->tapBackButton();
    EXPECT_EQ(take(), (Log{"D willDisappear", "B willAppear", "D didDisappear", "B didAppear"}));
    EXPECT_EQ(navs[1]->viewControllers().size(), 1u);
    EXPECT_FALSE(tabs->tabBar()->isHidden());
    // Popping detaches the screen from its navigation controller.
    EXPECT_EQ(detail->navigationController(), nullptr);
    // Animated transitions are recorded by name, and the last two must be the push and then the
    // pop.
    auto pushes = testing::recordedAnimations();
    ASSERT_GE(pushes.size(), 2u);
    EXPECT_EQ(pushes[pushes.size() - 2]->name, "push");
    EXPECT_EQ(pushes.back()->name, "pop");
}

// A screen that asks for a translucent or an opaque bar as it appears, and notes the size
// it has when told it appeared.
class BarScreen : public Screen {
public:
    BarScreen(std::string name, Log& log, bool translucent) : Screen(std::move(name), log), translucent_(translucent) {}
    void viewWillAppear(bool animated) override {
        Screen::viewWillAppear(animated);
        // navigationController() is used without a check, so a BarScreen must be shown inside a
        // navigation stack. The translucency is set while the screen is appearing, and the frame
        // at didAppear must already reflect it.
        navigationController()->navigationBar()->setTranslucent(translucent_);
    }
    void viewDidAppear(bool animated) override {
        Screen::viewDidAppear(animated);
        // Captured at didAppear, so the test checks the frame the screen has once appearing is
        // done, not a later layout.
        sizeAtDidAppear = view()->frame();
    }
    Rect sizeAtDidAppear;

private:
    bool translucent_;
};

TEST_F(TabsTest, AScreenRunsUnderATranslucentBarAndHasItsSizeWhenItAppears) {
    auto list = std::make_shared<BarScreen>("L", log, false);
    auto story = std::make_shared<BarScreen>("S", log, true);
    story->setHidesBottomBarWhenPushed(true);
    navs[1]->setViewControllersAnimated({list}, false);
    tabs->tapTabAtIndex(1);
    // Opaque bar with the tab bar showing: 416 less 367 means the tab bar takes 49 points.
    EXPECT_EQ(list->sizeAtDidAppear, (Rect{0, 44, 320, 367}));

    navs[1]->pushViewControllerAnimated(story, true);
    EXPECT_EQ(story->sizeAtDidAppear, (Rect{0, 0, 320, 460}));  // under the bar, the tab bar hidden
    navs[1]->popViewControllerAnimated(true);
    EXPECT_EQ(list->sizeAtDidAppear, (Rect{0, 44, 320, 367}));  // the tab bar back already
    // The frame does not change after didAppear.
    EXPECT_EQ(list->view()->frame(), list->sizeAtDidAppear);
}

TEST_F(TabsTest, ScreensOffTheVisibleTabAreNotTold) {
    take();
    auto detail = std::make_shared<Screen>("D", log);
    navs[2]->pushViewControllerAnimated(detail, false);  // tab C is not showing
    // Nothing is logged and D is not loaded while its tab is hidden.
    EXPECT_TRUE(take().empty());
    tabs->tapTabAtIndex(2);
    // Selecting C shows the top of its stack, D, which loads only now; C's own root screen is
    // never told.
    EXPECT_EQ(take(), (Log{"A willDisappear", "D load", "D willAppear", "A didDisappear", "D didAppear"}));
}

TEST_F(TabsTest, TappingTheSelectedTabGoesBackToTheRoot) {
    navs[0]->pushViewControllerAnimated(std::make_shared<Screen>("D", log), false);
    take();
    // Tapping the tab that is already selected pops its stack to the root, sending the same
    // sequence as a back tap.
    tabs->tapTabAtIndex(0);
    EXPECT_EQ(take(), (Log{"D willDisappear", "A willAppear", "D didDisappear", "A didAppear"}));
}

TEST_F(TabsTest, PushingTwiceIsRefused) {
    // screens[0] is already the root of navs[0], so pushing it again throws.
    EXPECT_THROW(navs[0]->pushViewControllerAnimated(screens[0], false), Exception);
}

TEST_F(TabsTest, ModalPresentationCoversTheTabsAndGivesThemBack) {
    take();
    auto sheet = std::make_shared<Screen>("M", log);
    // The sheet is presented from A, yet its parent is the tab controller, and its view replaces
    // the whole tab view in the window.
    screens[0]->presentModalViewControllerAnimated(sheet, true);
    EXPECT_EQ(take(), (Log{"A willDisappear", "M load", "M willAppear", "A didDisappear", "M didAppear"}));
    EXPECT_EQ(sheet->view()->superview(), window);
    EXPECT_EQ(tabs->view()->superview(), nullptr);
    EXPECT_EQ(screens[0]->modalViewController(), sheet);
    EXPECT_EQ(sheet->parentViewController(), tabs);

    sheet->dismissModalViewControllerAnimated(true);
    // Dismissing puts the tab view back in the window and clears A's modalViewController.
    EXPECT_EQ(take(), (Log{"M willDisappear", "A willAppear", "M didDisappear", "A didAppear"}));
    EXPECT_EQ(tabs->view()->superview(), window);
    EXPECT_EQ(screens[0]->modalViewController(), nullptr);
}

TEST_F(TabsTest, OnAPadAScreenPresentedFromASheetCoversTheSheetAndGivesItBack) {
    // Changes the interface idiom setting for this test only; it is set back at the end.
    Settings::setHostValue(kUserInterfaceIdiomSetting.name, "1");
    auto sheet = std::make_shared<Screen>("S", log);
    // A form sheet's view is placed in a holder view in the window rather than directly in the
    // window, and the tabs stay in the window beneath it.
    sheet->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    screens[0]->presentModalViewControllerAnimated(sheet, true);
    auto holder = sheet->view()->superview();
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->superview(), window);
    auto sheetFrame = holder->frame();
    take();

    auto over = std::make_shared<Screen>("O", log);
    // Presenting from the sheet removes the holder but leaves the tab view in place.
    sheet->presentModalViewControllerAnimated(over, true);
    EXPECT_EQ(take(), (Log{"S willDisappear", "O load", "O willAppear", "S didDisappear", "O didAppear"}));
    EXPECT_EQ(over->view()->superview(), window);
    EXPECT_EQ(holder->superview(), nullptr);
    EXPECT_EQ(tabs->view()->superview(), window);  // still under the sheet

    over->dismissModalViewControllerAnimated(true);
    EXPECT_EQ(take(), (Log{"O willDisappear", "S willAppear", "O didDisappear", "S didAppear"}));
    EXPECT_EQ(holder->superview(), window);
    // On dismissal the same holder comes back with the frame it had before.
    EXPECT_EQ(holder->frame(), sheetFrame);
    EXPECT_EQ(sheet->view()->superview(), holder);
    EXPECT_EQ(over->view()->superview(), nullptr);
    Settings::setHostValue(kUserInterfaceIdiomSetting.name, "");
}

TEST_F(TabsTest, MoreThanFiveTabsGoThroughMore) {
    std::vector<std::shared_ptr<ViewController>> all(navs.begin(), navs.end());
    for (const char* name : {"D", "E", "F"}) {
        auto screen = std::make_shared<Screen>(name, log);
        auto nav = std::make_shared<NavigationController>(screen);
        nav->setTitle(name);
        nav->setTabBarItem(std::make_shared<TabBarItem>(name, nullptr, 0));
        all.push_back(nav);
    }
    // Six controllers with room for five: the bar shows the first four and puts a More item in the
    // fifth place.
    tabs->setViewControllers(all);
    auto& items = tabs->tabBar()->items();
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[3]->title(), "D");
    EXPECT_EQ(items[4]->title(), "More");

    take();
    tabs->setSelectedIndex(5);  // F lives behind "More"
    EXPECT_EQ(tabs->selectedViewController(), all[5]);
    auto more = tabs->moreNavigationController();
    // F is pushed onto the More navigation stack, so its back button reads More.
    EXPECT_EQ(more->viewControllers().back(), all[5]);
    EXPECT_EQ(more->navigationBar()->topItem()->title(), "F");
    EXPECT_EQ(more->navigationBar()->backButtonTitle(), "More");
    EXPECT_EQ(take(), (Log{"A willDisappear", "F load", "F willAppear", "A didDisappear", "F didAppear"}));

    more->navigationBar()->tapBackButton();  // back to the "More" list
    EXPECT_EQ(tabs->selectedViewController(), more);
    // Back at the More list, the More controller is selected and no index is, yet F still belongs
    // to the tab controller.
    EXPECT_EQ(tabs->selectedIndex(), TabBarController::kNoSelection);
    EXPECT_EQ(all[5]->tabBarController(), tabs);

    // The user drags F onto the bar in place of A.
    auto order = all;
    std::swap(order[0], order[5]);
    // Swapping F and A moves F onto the bar, and the delegate is told that the order changed.
    EXPECT_TRUE(tabs->customizeViewControllers(order));
    EXPECT_TRUE(delegate->customized);
    EXPECT_EQ(tabs->tabBar()->items()[0]->title(), "F");
    // A list holding only A is refused.
    EXPECT_FALSE(tabs->customizeViewControllers({all[0]}));
}

TEST_F(TabsTest, AStackInMoreShowsItsScreensUnderTheMoreBarAloneAndGetsItsBarBackOnTheBar) {
    std::vector<std::shared_ptr<ViewController>> all(navs.begin(), navs.end());
    for (const char* name : {"D", "E", "F"}) {
        auto nav = std::make_shared<NavigationController>(std::make_shared<Screen>(name, log));
        nav->setTabBarItem(std::make_shared<TabBarItem>(name, nullptr, 0));
        all.push_back(nav);
    }
    tabs->setViewControllers(all);
    // F is a navigation controller of its own, shown inside More.
    auto f = platform::pointerCast<NavigationController>(all[5]);
    auto more = tabs->moreNavigationController();
    tabs->setSelectedIndex(5);
    auto g = std::make_shared<Screen>("G", log);
    f->pushViewControllerAnimated(g, false);
    f->setNavigationBarHidden(false);  // a pushed screen wants its bar
    // Counts the navigation bars in the window's described tree by finding each "NavigationBar ("
    // in the text.
    auto countBars = [&] {
        std::string screen = describe(window);
        std::size_t bars = 0;
        for (auto at = screen.find("NavigationBar ("); at != std::string::npos; at = screen.find("NavigationBar (", at + 1)) ++bars;
        return bars;
    };
    // Only one bar shows: while F sits in More, its bar is More's bar, so G's title and F's back
    // title appear there.
    EXPECT_EQ(countBars(), 1u) << describe(window);
    EXPECT_EQ(f->navigationBar(), more->navigationBar()) << "what the screens put on their bar shows";
    EXPECT_EQ(more->navigationBar()->topItem()->title(), "G");
    EXPECT_EQ(more->navigationBar()->backButtonTitle(), "F");

    more->navigationBar()->tapBackButton();  // back through F's screens first
    EXPECT_EQ(f->topViewController()->title(), "F");
    EXPECT_EQ(more->topViewController(), f);
    EXPECT_EQ(more->navigationBar()->backButtonTitle(), "More");
    EXPECT_EQ(countBars(), 1u) << describe(window);
    // F's top screen starts at y 0 and fills the height of F's view, because F draws no bar of its
    // own here.
    EXPECT_EQ(f->topViewController()->view()->frame(), Rect(0, 0, 320, f->view()->bounds().size.height));

    auto order = all;
    std::swap(order[0], order[5]);
    ASSERT_TRUE(tabs->customizeViewControllers(order));
    // After F moves onto the bar and is selected, it has its own bar again, visible because of the
    // earlier setNavigationBarHidden(false).
    tabs->setSelectedIndex(0);
    EXPECT_NE(f->navigationBar(), more->navigationBar());
    EXPECT_FALSE(f->navigationBar()->isHidden()) << "what its screen asked";
}

TEST_F(TabsTest, RotationFollowsTheScreensThatAllowIt) {
    take();
    // Every screen refuses rotation, so turning the device sends nothing.
    setDeviceOrientation(DeviceOrientation::LandscapeLeft);
    EXPECT_TRUE(take().empty());  // A (and the others) stay in portrait
    for (auto& s : screens) s->rotates = true;
    setDeviceOrientation(DeviceOrientation::Portrait);
    // Going through Portrait first makes LandscapeRight a real change, now allowed, and only A, on
    // the visible tab, is told.
    setDeviceOrientation(DeviceOrientation::LandscapeRight);
    EXPECT_EQ(take(), (Log{"A didRotate"}));
    // Device LandscapeRight gives interface LandscapeLeft.
    EXPECT_EQ(Application::sharedApplication()->statusBarOrientation(), InterfaceOrientation::LandscapeLeft);
    // On its side the tab view's bounds are 480 by 300, and its frame in the window is 300 by 480
    // starting at x 20, leaving the first 20 points free.
    EXPECT_EQ(tabs->view()->bounds().size, (Size{480, 300}));
    EXPECT_EQ(tabs->view()->frame(), (Rect{20, 0, 300, 480}));
}

TEST_F(TabsTest, MemoryWarningUnloadsOnlyViewsOffScreen) {
    tabs->tapTabAtIndex(1);
    take();
    // Only A, which is off screen, unloads; B keeps its view, and A loads again when its tab is
    // tapped.
    Application::sharedApplication()->simulateMemoryWarning();
    EXPECT_EQ(take(), (Log{"A unload"}));
    EXPECT_FALSE(screens[0]->isViewLoaded());
    EXPECT_TRUE(screens[1]->isViewLoaded());
    tabs->tapTabAtIndex(0);
    EXPECT_EQ(take(), (Log{"B willDisappear", "A load", "A willAppear", "B didDisappear", "A didAppear"}));
}

}  // namespace
}  // namespace platform
