/*
 * Installs a proxy as a navigation or tab bar controller's delegate, keeping the earlier delegate
 * and passing every callback on to it. The proxy is kept alive by a launch-wide list that only
 * grows. A shown screen or a selected tab first reaches the earlier delegate, then counts a page
 * view on whatever session is current. Installing on a controller that already has a proxy chains
 * the new one in front of it, and each proxy in the chain counts.
 */
#include "src/analytics/flurry_page_view_delegate.h"

#include "platform/foundation/singletons.h"
#include "src/analytics/flurry_session.h"
#include "src/analytics/flurry_util.h"

namespace {

struct LivingProxies {
    std::vector<std::shared_ptr<FlurryPageViewDelegate>> proxies;
};

void keepForTheLaunch(std::shared_ptr<FlurryPageViewDelegate> proxy) {
    // Entries are never removed: each createDelegateOnTarget call adds one that lasts until the
    // launch ends.
    platform::Singletons::instance<LivingProxies>([] { return std::make_shared<LivingProxies>(); })
        ->proxies.push_back(std::move(proxy));
}

// On the session current now: a proxy made in an earlier session must not count into a
// session that is no longer saved.
void countPageView() {
    // With no current session the view is not counted.
    if (auto session = FlurrySession::currentSession()) session->maybeIncrementPageView();
}

}  // namespace

std::shared_ptr<FlurryPageViewDelegate> FlurryPageViewDelegate::createDelegateOnTarget(
    const std::shared_ptr<platform::ViewController>& controller) {
    std::shared_ptr<FlurryPageViewDelegate> proxy;
    // The navigation check runs first, so a controller that casts to both types is treated as a
    // navigation controller and its tab bar delegate is left as it was.
    if (auto nav = std::dynamic_pointer_cast<platform::NavigationController>(controller)) {
        // Each proxy holds only the delegate of the kind it replaced; the other slot stays null.
        proxy = std::make_shared<FlurryPageViewDelegate>(nav->delegate(), nullptr);
        nav->setDelegate(proxy);
    } else if (auto tabs = std::dynamic_pointer_cast<platform::TabBarController>(controller)) {
        proxy = std::make_shared<FlurryPageViewDelegate>(nullptr, tabs->delegate());
        tabs->setDelegate(proxy);
    } else {
        return nullptr;
    }
    // The proxy is kept here because the controller holds its delegate weakly, so it would
    // otherwise be freed on return.
    keepForTheLaunch(proxy);
    return proxy;
}

FlurryPageViewDelegate::FlurryPageViewDelegate(std::shared_ptr<platform::NavigationControllerDelegate> navigationDelegate,
                                               std::shared_ptr<platform::TabBarControllerDelegate> tabBarDelegate)
    : navigationDelegate_(std::move(navigationDelegate)), tabBarDelegate_(std::move(tabBarDelegate)) {}

bool FlurryPageViewDelegate::tabBarControllerShouldSelectViewController(platform::TabBarController& tabs,
                                                                        platform::ViewController& vc) {
    return runGuarded([&] {
        // With no earlier delegate, every selection is allowed.
        return tabBarDelegate_ ? tabBarDelegate_->tabBarControllerShouldSelectViewController(tabs, vc) : true;
    });
}

void FlurryPageViewDelegate::tabBarControllerDidSelectViewController(platform::TabBarController& tabs,
                                                                     platform::ViewController& vc) {
    runGuarded([&] {
        // The earlier delegate runs first and then the count, so a count happens even when there
        // is no earlier delegate.
        if (tabBarDelegate_) tabBarDelegate_->tabBarControllerDidSelectViewController(tabs, vc);
        countPageView();
    });
}

void FlurryPageViewDelegate::tabBarControllerWillBeginCustomizingViewControllers(
    platform::TabBarController& tabs, const std::vector<std::shared_ptr<platform::ViewController>>& vcs) {
    runGuarded([&] {
        if (tabBarDelegate_) tabBarDelegate_->tabBarControllerWillBeginCustomizingViewControllers(tabs, vcs);
    });
}

void FlurryPageViewDelegate::tabBarControllerWillEndCustomizingViewControllersChanged(
    platform::TabBarController& tabs, const std::vector<std::shared_ptr<platform::ViewController>>& vcs, bool changed) {
    runGuarded([&] {
        if (tabBarDelegate_) tabBarDelegate_->tabBarControllerWillEndCustomizingViewControllersChanged(tabs, vcs, changed);
    });
}

void FlurryPageViewDelegate::tabBarControllerDidEndCustomizingViewControllersChanged(
    platform::TabBarController& tabs, const std::vector<std::shared_ptr<platform::ViewController>>& vcs, bool changed) {
    runGuarded([&] {
        if (tabBarDelegate_) tabBarDelegate_->tabBarControllerDidEndCustomizingViewControllersChanged(tabs, vcs, changed);
    });
}

void FlurryPageViewDelegate::navigationControllerWillShowViewControllerAnimated(platform::NavigationController& nav,
                                                                               platform::ViewController& vc,
                                                                               bool animated) {
    runGuarded([&] {
        // Only the did-show callback counts; will-show just forwards, so one push counts once.
        if (navigationDelegate_) navigationDelegate_->navigationControllerWillShowViewControllerAnimated(nav, vc, animated);
    });
}

void FlurryPageViewDelegate::navigationControllerDidShowViewControllerAnimated(platform::NavigationController& nav,
                                                                              platform::ViewController& vc,
                                                                              bool animated) {
    runGuarded([&] {
        if (navigationDelegate_) navigationDelegate_->navigationControllerDidShowViewControllerAnimated(nav, vc, animated);
        countPageView();
    });
}
