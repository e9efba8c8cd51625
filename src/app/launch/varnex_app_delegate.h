// varnexAppDelegate: the application's delegate and its only entry. It turns the
// configuration (global.plist) into a running application: it wipes stale feed archives,
// starts the analytics session, shows the intro video or goes straight on, builds one tab
// per configured module in the user's saved order, asks for push notifications, starts
// the location service when a module needs it, and saves the tab order at exit.
//
//   varnexAppDelegate::initialize();                   // class initialisation, before launch
//   auto delegate = std::make_shared<varnexAppDelegate>();
//   delegate->setWindow(window);                       // from the main interface file
//   app->setDelegate(delegate);
//   app->launch();                                     // applicationDidFinishLaunching
//
// (application_main.h does exactly this.) The services launch reaches in other parts of
// the application go through LaunchServices (launch_services.h).
//
// Owns the window, the tab bar controller, its navigation controllers and the shared web
// page screen for the whole run. Main thread only.
#pragma once

#include <memory>

#include "platform/foundation/value.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"
#include "src/app/launch/launch_services.h"
#include "src/app/launch/module_root_screen.h"

class Feed;
class FeedParser;

class varnexAppDelegate : public platform::ApplicationDelegate,
                          public platform::TabBarControllerDelegate,
                          public std::enable_shared_from_this<varnexAppDelegate> {
public:
    // Class initialisation: reads the configuration and, when the ad network is
    // "medialets", initialises the Medialets analytics manager with the ad tag.
    static void initialize();

    explicit varnexAppDelegate(LaunchServices services = LaunchServices::standard());

    void applicationDidFinishLaunching(platform::Application& application) override;
    // The second half of launch; runs at most once.
    void continueLaunching();
    void applicationWillTerminate(platform::Application& application) override;
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(platform::Application& application,
                                                                     const platform::Data& token) override;
    void applicationDidFailToRegisterForRemoteNotificationsWithError(platform::Application& application,
                                                                     const platform::Error& error) override;
    void applicationDidReceiveRemoteNotification(platform::Application& application, const platform::Value& userInfo) override;

    bool tabBarControllerShouldSelectViewController(platform::TabBarController& tabs, platform::ViewController& vc) override {
        return true;
    }
    // A changed order is saved at once: a phone ends a suspended app without telling it,
    // so the save at exit alone loses the reader's order on most runs.
    void tabBarControllerDidEndCustomizingViewControllersChanged(
        platform::TabBarController& tabs, const std::vector<std::shared_ptr<platform::ViewController>>& vcs,
        bool changed) override;

    // theFeed:feedParser: — logs the feed's entry count and lets the parser go.
    void theFeedFeedParser(const std::shared_ptr<Feed>& feed, std::shared_ptr<FeedParser> parser);
    // Puts the header picture (header_image.h) behind the navigation bar and on the
    // current root screen, whose title is cleared.
    void addHeaderBorder(const std::shared_ptr<platform::NavigationController>& navigationController);

    const std::shared_ptr<platform::Window>& window() const { return window_; }
    void setWindow(std::shared_ptr<platform::Window> window) { window_ = std::move(window); }
    // The navigation controller of the module built last.
    const std::shared_ptr<platform::NavigationController>& navigationController() const { return navigationController_; }
    void setNavigationController(std::shared_ptr<platform::NavigationController> n) { navigationController_ = std::move(n); }
    // The root screen of the module being built.
    const std::shared_ptr<platform::ViewController>& rootViewController() const { return rootViewController_; }
    void setRootViewController(std::shared_ptr<platform::ViewController> c) { rootViewController_ = std::move(c); }
    const std::shared_ptr<platform::TabBarController>& tabBarController() const { return tabBarController_; }
    void setTabBarController(std::shared_ptr<platform::TabBarController> t) { tabBarController_ = std::move(t); }
    // The one shared web page screen.
    const std::shared_ptr<platform::ViewController>& webpageController() const { return webpageController_; }
    void setWebpageController(std::shared_ptr<platform::ViewController> c) { webpageController_ = std::move(c); }
    // The intro video screen, while the intro is shown.
    const std::shared_ptr<platform::ViewController>& splashViewController() const { return splashViewController_; }
    // Set by the ad strip when a full-screen ad hid the status bar.
    bool adDidHideStatusBar() const { return adDidHideStatusBar_; }
    void setAdDidHideStatusBar(bool hidden) { adDidHideStatusBar_ = hidden; }

    LaunchServices& services() { return services_; }

private:
    void buildTabs(const platform::Value& plist);

    LaunchServices services_;
    std::shared_ptr<platform::Window> window_;
    std::shared_ptr<platform::NavigationController> navigationController_;
    std::shared_ptr<platform::ViewController> rootViewController_;
    ModuleRootScreen* rootScreen_ = nullptr;  // rootViewController_ as a root screen
    std::shared_ptr<platform::TabBarController> tabBarController_;
    std::shared_ptr<platform::ViewController> webpageController_;
    std::shared_ptr<platform::ViewController> splashViewController_;
    bool adDidHideStatusBar_ = false;
    bool continued_ = false;
};
