/*
 * Carries out one script command against the running app as a reader's finger would.
 * performCommand builds a Commands object for each command, which finds the tab bar controller
 * through the app delegate and a ScreenCover for the window, then dispatches on the verb. Most
 * handlers find the front-most visible target, check through the cover that the finger reaches it,
 * and act on it directly. Each returns false with the reason in `why`. The `settle` callback is
 * called between the two taps of one command when a tab is reached through More.
 */
#include "host/host_commands.h"

#include <cstdlib>

#include "host/screen_cover.h"
#include "host/screen_drivers.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/button.h"
#include "platform/ui/device_orientation.h"
#include "platform/ui/map_view.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/reader_tap.h"
#include "platform/ui/responder.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/tab_bar_item.h"
#include "platform/ui/table_view.h"
#include "platform/ui/touch_driver.h"
#include "platform/ui/web_view.h"
#include "platform/ui/window.h"
#include "src/app/ads/ads_view_controller.h"
#include "src/app/launch/varnex_app_delegate.h"

namespace {

// The button tagged `index` in the front-most scrolling content that is not a table (a
// photo grid's thumbnails).
std::shared_ptr<platform::Button> visibleContentItem(const std::shared_ptr<platform::View>& view, long index) {
    // Tables are skipped because their rows go through tapRow; in the other scroll views the first
    // visible button with the matching tag is kept, and the callback returns true once it is
    // found.
    std::shared_ptr<platform::Button> item;
    frontMostVisible<platform::ScrollView>(view, [&](const platform::ScrollView& scroll) {
        if (dynamic_cast<const platform::TableView*>(&scroll)) return false;
        for (const auto& sub : scroll.subviews())
            if (auto button = std::dynamic_pointer_cast<platform::Button>(sub); button && !button->isHidden() && button->tag() == index) {
                item = button;
                return true;
            }
        return false;
    });
    return item;
}

// The ad of the ad strip the user sees (the front-most one), or null.
std::shared_ptr<platform::View> visibleAdBanner(const std::shared_ptr<platform::Window>& window) {
    // Every live ads controller is checked; a banner counts only in this window and when it and
    // all its superviews are unhidden with alpha above zero. When several pass, the last one
    // checked is kept.
    std::shared_ptr<platform::View> found;
    for (const auto& controller : platform::ViewController::liveViewControllers()) {
        auto strip = std::dynamic_pointer_cast<AdsViewController>(controller);
        if (!strip) continue;
        // A network's banner, else the strip's own page ad.
        std::shared_ptr<platform::View> banner = strip->adapter() ? strip->adapter()->view() : nullptr;
        if (!banner) banner = strip->customAdView();
        if (!banner || banner->window() != window) continue;
        bool shown = true;
        for (auto view = banner; view && shown; view = view->superview()) shown = !view->isHidden() && view->alpha() > 0;
        if (shown) found = banner;
    }
    return found;
}

class Commands {
public:
    // Holds references to the command, the app and the settle callback, so it must not outlive the
    // call that made it; the tab controller is null when the app has no delegate.
    Commands(const ScriptCommand& command, const RunningApplication& app, const std::function<void()>& settle,
             std::string* why)
        : command_(command), app_(app), settle_(settle), why_(why),
          tabs_(app.delegate ? app.delegate->tabBarController() : nullptr),
          cover_(screenCover(app.window, tabs_ ? tabs_->view() : nullptr)) {}

    bool perform() {
        const std::string& verb = command_.verb;
        // "screen" has nothing to do here; "wait" runs the main run loop for the given seconds,
        // parsed with strtod so "0.5" is half a second. Neither needs the finger.
        if (verb == "screen") return true;
        if (verb == "wait") {
            platform::RunLoop::main().runFor(std::strtod(arg(0).c_str(), nullptr));
            return true;
        }
        // Every other command is the reader's finger: what it does at once is in the tap.
        platform::ReaderTap finger;
        // The tap lives until the handler returns, so it covers the whole command.
        if (verb == "rotate") return rotate();
        if (verb == "tab") return tab();
        if (verb == "customize") return customize();
        // A first argument of "ad" must be checked before the general tap, which would read it as
        // a section number.
        if (verb == "tap" && arg(0) == "ad") return tapAd();
        if (verb == "tap") return tapRow();
        if (verb == "pull") return pull();
        if (verb == "swipe") return swipe();
        if (verb == "link") return link();
        if (verb == "type") return type();
        if (verb == "press") return pressTitled(app_.window, cover_, arg(0), why_);
        if (verb == "callout") return callout();
        if (verb == "back") return back();
        return fail("unknown command");
    }

private:
    const std::string& arg(std::size_t i) const { return command_.args[i]; }
    // Stores the reason and returns false, so handlers can end with a success test or fail(...).
    bool fail(std::string message) {
        *why_ = std::move(message);
        return false;
    }

    bool rotate() {
        const std::string& way = arg(0);
        // Any word other than left or right restores portrait.
        platform::setDeviceOrientation(way == "left"    ? platform::DeviceOrientation::LandscapeLeft
                                       : way == "right" ? platform::DeviceOrientation::LandscapeRight
                                                        : platform::DeviceOrientation::Portrait);
        return true;
    }

    // The tab bar, when the reader's finger can reach it.
    bool reachTabBar() {
        if (!tabs_) return fail("there is no tab bar");
        // When the cover hides the bar, the cover's refusal supplies the reason.
        return cover_.reaches(*tabs_->tabBar()) || cover_.refuse("tab bar", why_);
    }

    bool tab() {
        if (!reachTabBar()) return false;
        const std::string& name = arg(0);
        const auto& items = tabs_->tabBar()->items();
        char* end = nullptr;
        // A name made only of digits is an index into the bar: "2" taps the third tab. Otherwise
        // the name is matched against the bar's titles, then against every controller.
        long index = std::strtol(name.c_str(), &end, 10);
        if (*end == '\0') return (index >= 0 && tabs_->tapTabAtIndex(std::size_t(index))) || fail("no such tab");
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i]->title() == name) return tabs_->tapTabAtIndex(i) || fail("the tab refused");
        // A tab that does not fit on the bar is reached through "More".
        const auto& controllers = tabs_->viewControllers();
        for (std::size_t i = 0; i < controllers.size(); ++i) {
            if (controllers[i]->tabBarItem()->title() != name) continue;
            if (items.empty()) break;
            // The last bar item is taken to be More; a controller beyond the bar sits in its list
            // at i minus that index, so with five items (More at 4) the controller at 5 is row 1.
            std::size_t more = items.size() - 1;
            if (!tabs_->tapTabAtIndex(more)) return fail("the \"More\" tab refused");
            // The More list must be on screen before its row can be tapped.
            settle_();
            auto list = frontMostVisible<platform::TableView>(app_.window);
            if (!list || !list->tapRowAtIndexPath({0, long(i - more)})) return fail("not in the \"More\" list");
            return true;
        }
        return fail("no tab with that title");
    }

    bool customize() {
        if (!reachTabBar()) return false;
        auto order = tabs_->viewControllers();
        // atol plus the size_t conversion turns a negative position into a huge one, which the
        // range check below refuses.
        std::size_t position = std::size_t(std::atol(arg(1).c_str()));
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (order[i]->tabBarItem()->title() != arg(0)) continue;
            if (position >= order.size()) return fail("no such position");
            auto moved = order[i];
            // Erasing, then inserting, moves the tab: A B C D with B sent to 3 becomes A C D B.
            order.erase(order.begin() + long(i));
            order.insert(order.begin() + long(position), moved);
            return tabs_->customizeViewControllers(order) || fail("the tab bar refused the order");
        }
        return fail("no tab with that title");
    }

    bool tapAd() {
        auto banner = visibleAdBanner(app_.window);
        // A page ad is clicked through its first link; any other ad is tapped at the centre of its
        // frame in window coordinates.
        if (!banner || !cover_.reaches(*banner)) return cover_.refuse("ad", why_);
        // A page takes a finger on its links, which the page here does not lay out: the
        // finger lands on the ad page's first link.
        if (auto page = frontMostVisible<platform::WebView>(banner)) {
            auto links = page->page().links();
            if (links.empty()) return fail("the ad is a page without a link: the tap does nothing");
            page->clickLink(links.front().href);
            return true;
        }
        // A frame at 0,400 sized 320 by 50 is tapped at 160,425.
        platform::Rect frame = banner->convertRectToView(banner->bounds(), nullptr);
        platform::TouchDriver::tap(app_.window,
                                   {frame.origin.x + frame.size.width * 0.5, frame.origin.y + frame.size.height * 0.5});
        return true;
    }

    bool tapRow() {
        auto table = frontMostVisible<platform::TableView>(cover_.reach);
        // Without a table, section 0 may name a grid item by its tag: "tap 0 3" presses the
        // visible button tagged 3.
        if (!table && arg(0) == "0") {
            if (auto item = visibleContentItem(cover_.reach, std::atol(arg(1).c_str()))) {
                item->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
                return true;
            }
            // When the screen is covered, the cover's refusal below gives the reason instead.
            if (!cover_.covered()) return fail("there is no table on the screen, nor an item with that index");
        }
        if (!table) return cover_.refuse("table", why_);
        platform::IndexPath path{std::atol(arg(0).c_str()), std::atol(arg(1).c_str())};
        return table->tapRowAtIndexPath(path) || fail("no such row");
    }

    // A table, or scrolling content that runs down (a photo grid): not a paged view, nor
    // an ad strip's empty scroller.
    bool pull() {
        // Paged scrollers and scrollers with no content height are left out, so an ad strip's
        // empty scroller is never pulled.
        auto list = cover_.find<platform::ScrollView>("table or grid", why_, [](const platform::ScrollView& scroll) {
            return dynamic_cast<const platform::TableView*>(&scroll) ||
                   (!scroll.isPagingEnabled() && scroll.contentSize().height > 0);
        });
        if (!list) return false;
        // Dragging 70 above the top, then releasing, is the pull-down gesture: the content offset
        // goes negative.
        list->dragToContentOffset({0, -70});
        list->releaseDrag();
        return true;
    }

    bool swipe() {
        auto pages = cover_.find<platform::ScrollView>("paged view", why_, [](const platform::ScrollView& scroll) {
            return scroll.isPagingEnabled();
        });
        if (!pages) return false;
        double width = pages->bounds().size.width;
        // "left" moves one page width forward: at offset 0 with width 320 the target is 320,
        // checked against the scrollable range with half a point of slack.
        double x = pages->contentOffset().x + (arg(0) == "left" ? width : -width);
        if (width <= 0 || x < pages->minimumContentOffset().x - 0.5 || x > pages->maximumContentOffset().x + 0.5)
            return fail("there is no page that way");
        // Most of a page: the view settles on the next page, as after a flick.
        pages->dragToContentOffset({pages->contentOffset().x + (x - pages->contentOffset().x) * 0.6, pages->contentOffset().y});
        pages->releaseDrag();
        return true;
    }

    bool link() {
        // The page in front first; the ad strip's page is one of the pages on screen.
        std::vector<std::shared_ptr<platform::WebView>> pages;
        // The reverse walk tries the front page first; a link matches on either its text or its
        // address.
        collectVisible(cover_.reach, pages);
        if (pages.empty()) return cover_.refuse("web page", why_);
        for (auto page = pages.rbegin(); page != pages.rend(); ++page)
            for (const auto& link : (*page)->page().links()) {
                if (link.text != arg(0) && link.href != arg(0)) continue;
                (*page)->clickLink(link.href);
                return true;
            }
        return fail("no such link on the page");
    }

    bool type() {
        // With no first responder the typing helper decides alone; only an editor that the cover
        // hides is refused here.
        auto editor = std::dynamic_pointer_cast<platform::View>(platform::Responder::currentFirstResponder());
        if (editor && !cover_.reaches(*editor)) return cover_.refuse("editor with the keyboard", why_);
        return typeIntoEditorWithKeyboard(arg(0), why_);
    }

    bool callout() {
        auto map = cover_.find<platform::MapView>("map", why_);
        if (!map) return false;
        for (const auto& annotation : map->annotations()) {
            // With a title the pin must carry it; without one, the first pin whose view has a
            // right callout accessory is taken.
            if (!command_.args.empty() ? annotation->title() != arg(0)
                                       : !(map->viewForAnnotation(annotation) &&
                                           map->viewForAnnotation(annotation)->rightCalloutAccessoryView()))
                continue;
            return map->tapRightCalloutAccessory(annotation) || fail("that pin's callout has no button");
        }
        return fail("no such pin on the map");
    }

    // The back button the reader sees: the front-most navigation bar that shows one.
    bool back() {
        auto bar = cover_.find<platform::NavigationBar>("back button", why_, [](const platform::NavigationBar& bar) {
            return !bar.backButtonTitle().empty();
        });
        // When the screen is covered, find has already given the reason, so only false is
        // returned.
        if (!bar) return cover_.covered() ? false : fail("the screen shows no back button");
        bar->tapBackButton();
        return true;
    }

    const ScriptCommand& command_;
    const RunningApplication& app_;
    const std::function<void()>& settle_;
    std::string* why_;
    std::shared_ptr<platform::TabBarController> tabs_;
    ScreenCover cover_;
};

}  // namespace

bool performCommand(const ScriptCommand& command, const RunningApplication& app, const std::function<void()>& settle,
                    std::string* why) {
    return Commands(command, app, settle, why).perform();
}
