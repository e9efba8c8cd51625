/*
 * Drives the launch once the application starts it. Class initialisation sets up the ad analytics
 * manager. applicationDidFinishLaunching sends the install ping, updates the version bookkeeping
 * and starts the analytics session, then either shows the splash screen or goes straight to
 * continueLaunching. continueLaunching builds one navigation controller per configured module,
 * places them by the saved tab order and hands them to the tab bar controller. The order is saved
 * whenever the user rearranges the tabs and at exit.
 */
#include "src/app/launch/varnex_app_delegate.h"

#include <vector>

#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/settings.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/image.h"
#include "platform/ui/tab_bar_item.h"
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"
#include "src/app/configuration/configuration_readings.h"
#include "src/app/model/feed.h"
#include "src/app/configuration/global_variables.h"
#include "src/app/launch/header_image.h"
#include "src/app/configuration/module_description.h"
#include "src/app/launch/module_screens.h"
#include "src/app/views/navigation_bar_background.h"
#include "src/app/configuration/smtp_settings.h"
#include "src/app/launch/tab_order.h"
#include "src/app/launch/version_bookkeeping.h"

// Runs only when the configuration uses this ad network. A missing ad_tag passes no application
// id, and the version is fixed at "1.0" with no location manager and tracking off.
void varnexAppDelegate::initialize() {
    platform::Value plist = GlobalVariables::getPlist();
    if (!usesMedialets(plist)) return;
    const platform::Value& adTag = plist["configuration"]["ad_tag"];
    MedialetsAnalyticsManager::sharedInstance()->initializeWithAppIDAppVersionLocationManagerLocationTracking(
        adTag.isNull() ? std::nullopt : std::optional<std::string>(adTag.stringValue()), std::string("1.0"), nullptr,
        false);
    VNX_LOG_FROM(nullptr, "MM called");
}

varnexAppDelegate::varnexAppDelegate(LaunchServices services) : services_(std::move(services)) {}

void varnexAppDelegate::applicationDidFinishLaunching(platform::Application& application) {
    if (services_.sendInstallPing) services_.sendInstallPing();
    adDidHideStatusBar_ = false;

    platform::Value plist = GlobalVariables::getPlist();
    updateVersionBookkeeping(plist);
    bool intro = showIntroVideo(plist);

    if (services_.startAnalyticsSession)
        services_.startAnalyticsSession(platform::Settings::value(kAnalyticsApplicationKeySetting));

    // The splash path returns early only when a splash screen was made; an empty hook or a null
    // screen falls through to continueLaunching at once.
    if (intro) {
        if (services_.makeSplashViewController) {
            std::weak_ptr<varnexAppDelegate> weak = weak_from_this();
            // The callback holds the delegate weakly, so it keeps nothing alive and does nothing
            // once the delegate is gone. weak_from_this needs the delegate to be owned by a
            // shared_ptr.
            splashViewController_ = services_.makeSplashViewController([weak] {
                if (auto self = weak.lock()) self->continueLaunching();
            });
        }
        if (splashViewController_) {
            // Without a window the splash is not shown, yet the launch still waits for its
            // callback.
            if (window_) {
                window_->addSubview(splashViewController_->view());
                window_->makeKeyAndVisible();
            }
            return;
        }
        VNX_LOG("intro video screen is not built yet; launch goes on without it");
    }
    continueLaunching();
}

void varnexAppDelegate::continueLaunching() {
    // continued_ makes every later call, from the splash callback or from anywhere else, do
    // nothing.
    if (continued_) return;
    continued_ = true;

    auto application = platform::Application::sharedApplication();
    application->setStatusBarHidden(false);

    platform::Value plist = GlobalVariables::getPlist();
    // Push registration asks for badge, sound and alert only when the configuration holds the push
    // service keys; the token comes back through
    // applicationDidRegisterForRemoteNotificationsWithDeviceToken.
    if (hasPushServiceKeys(plist))
        application->registerForRemoteNotificationTypes(platform::kRemoteNotificationTypeBadge |
                                                        platform::kRemoteNotificationTypeSound |
                                                        platform::kRemoteNotificationTypeAlert);

    // buildTabs creates tabBarController_, which the tint and delegate lines below dereference.
    buildTabs(plist);

    // The More list's bar is tinted only when the header_bg_ colour is fully configured.
    if (auto tint = configuredColorIfComplete(plist, "header_bg_"))
        tabBarController_->moreNavigationController()->navigationBar()->setTintColor(*tint);

    webpageController_ = makeWebpageController();
    // The web page screen is made once here with a fixed 320 by 480 frame and kept by the
    // delegate.
    webpageController_->view()->setFrame(platform::Rect(0, 0, 320, 480));

    // The tab bar reports customisation back to this delegate, which saves the new order.
    tabBarController_->setDelegate(weak_from_this());
    if (window_) window_->makeKeyAndVisible();
}

void varnexAppDelegate::buildTabs(const platform::Value& plist) {
    std::vector<ModuleDescription> modules = ModuleDescription::modulesOf(plist);
    std::vector<std::optional<std::string>> titles;
    for (const auto& module : modules) titles.push_back(module.title);
    // Either every module has a distinct saved slot, or saved is empty and configuration order is
    // used.
    std::optional<std::vector<int>> saved = savedTabPositions(titles);

    bool needsLocation = false;
    std::vector<std::shared_ptr<platform::ViewController>> tabs(modules.size());
    for (std::size_t i = 0; i < modules.size(); ++i) {
        const ModuleDescription& module = modules[i];
        if (module.sendsEmail()) storeSMTPSettings(module.url, module.messageSettings);

        ModuleScreen screen = makeModuleRootScreen(module, int(i));
        // Any geo or message module makes the launch start the location service, once, after the
        // loop.
        if (module.kind == ModuleDescription::Kind::Geo) {
            VNX_LOG("has geo feed");
            needsLocation = true;
        } else if (module.kind == ModuleDescription::Kind::Message) {
            VNX_LOG("is a send message feed");
            needsLocation = true;
        }
        // These are reset for each module so that addHeaderBorder, called just below, acts on this
        // module's screen; after the loop they hold the last module's.
        rootViewController_ = screen.controller;
        rootScreen_ = screen.root;

        auto navigation = std::make_shared<platform::NavigationController>(screen.controller);
        if (headerImageWanted(plist)) addHeaderBorder(navigation);
        auto image = platform::Image::imageNamed(platform::format("/tabbar_images/%@", module.icon ? platform::Value(*module.icon)
                                                                                                 : platform::Value()));
        // The item's tag is the module's configuration index, whatever slot the tab ends up in.
        navigation->setTabBarItem(std::make_shared<platform::TabBarItem>(module.title.value_or(""), image, int(i)));
        navigationController_ = navigation;
        // With saved [2, 0, 1], module 0 goes to slot 2, module 1 to slot 0 and module 2 to slot
        // 1. Because the saved positions are distinct and in range, every slot is filled exactly
        // once.
        tabs[saved ? std::size_t((*saved)[i]) : i] = navigation;
    }

    if (needsLocation && services_.startLocationService) services_.startLocationService();

    tabBarController_ = std::make_shared<platform::TabBarController>();
    tabBarController_->setViewControllers(tabs);
    // The tab bar's view joins the window only when one was set.
    if (window_) window_->addSubview(tabBarController_->view());
}

// Each tab gets its own header image, given both to the root screen and, under
// kHeaderImageViewTag, to the navigation bar.
void varnexAppDelegate::addHeaderBorder(const std::shared_ptr<platform::NavigationController>& navigationController) {
    auto header = makeHeaderImage();
    if (rootScreen_) rootScreen_->setHeaderImage(header);
    setBackgroundImageWithTag(*navigationController->navigationBar(), header, kHeaderImageViewTag);
    if (rootViewController_) rootViewController_->setTitle("");
}

namespace {

void saveTabOrderOf(const std::vector<std::shared_ptr<platform::ViewController>>& tabs) {
    std::vector<std::string> titles;
    // Titles are read in the tab bar's current order, so each title is saved with the position it
    // has now.
    for (const auto& controller : tabs) titles.push_back(controller->tabBarItem()->title());
    saveTabOrder(titles);
}

}  // namespace

void varnexAppDelegate::applicationWillTerminate(platform::Application& application) {
    // Quitting before the tabs exist (during the intro video) must not replace the user's
    // saved order with an empty one.
    if (tabBarController_) saveTabOrderOf(tabBarController_->viewControllers());
}

void varnexAppDelegate::tabBarControllerDidEndCustomizingViewControllersChanged(
    platform::TabBarController& tabs, const std::vector<std::shared_ptr<platform::ViewController>>& vcs, bool changed) {
    // A customisation is saved only when it changed the order.
    if (changed) saveTabOrderOf(vcs);
}

void varnexAppDelegate::applicationDidRegisterForRemoteNotificationsWithDeviceToken(platform::Application& application,
                                                                                    const platform::Data& token) {
    // The token reaches the push service only through this hook; when the hook is empty, the token
    // is dropped.
    if (services_.registerDeviceToken) services_.registerDeviceToken(token);
}

void varnexAppDelegate::applicationDidFailToRegisterForRemoteNotificationsWithError(platform::Application& application,
                                                                                    const platform::Error& error) {
    VNX_LOG("Error in registration. Error: %@", error);
}

void varnexAppDelegate::applicationDidReceiveRemoteNotification(platform::Application& application,
                                                                const platform::Value& userInfo) {
    VNX_LOG("remote notification: %@", userInfo);
    const platform::Value& alert = userInfo["aps"]["alert"];
    // The push service may send the alert as a dictionary of its parts; its text is "body".
    std::string message = alert.isDictionary() ? alert["body"].stringValue() : alert.stringValue();
    // Shows the text in an alert with a single "ok" button and no delegate.
    auto view = std::make_shared<platform::AlertView>("Remote Notification", message, std::weak_ptr<platform::AlertViewDelegate>(),
                                                      std::string("ok"), std::vector<std::string>{});
    view->show();
}

void varnexAppDelegate::theFeedFeedParser(const std::shared_ptr<Feed>& feed, std::shared_ptr<FeedParser> parser) {
    VNX_LOG("amount of feed items is: %i", feed ? int(feed->entries().size()) : 0);
    // Resetting drops only this function's copy of the parser; any other holder keeps it alive.
    parser.reset();
}
