/*
 * Starts the application in a fixed order: first the ad strip factory and the ad and share hooks,
 * then the application object, the window and the delegate, and finally launch().
 */
#include "src/app/launch/application_main.h"

#include "src/app/ads/ads_view_controller.h"
#include "src/app/screens/ad_strip_slot.h"
#include "src/app/views/snoop_window.h"

std::shared_ptr<platform::Window> makeMainWindow() { return std::make_shared<SnoopWindow>(); }

RunningApplication launchApplication(LaunchServices services) {
    RunningApplication running;
    // Feed lists and entry pages get their ad strip from here on.
    AdStripSlot::setFactory([](const std::string& identifier, std::weak_ptr<AdStripOwner> owner) -> std::shared_ptr<AdStrip> {
        return AdsViewController::create(identifier, std::move(owner));
    });
    if (services.registerAdNetworks) services.registerAdNetworks();
    if (services.installShareScreens) services.installShareScreens();
    running.application = platform::Application::sharedApplication();
    running.window = makeMainWindow();
    varnexAppDelegate::initialize();
    // Holding the delegate in a shared_ptr lets its weak_from_this() calls yield live pointers.
    running.delegate = std::make_shared<varnexAppDelegate>(std::move(services));
    // The delegate gets its window before launch() because its launching code adds the splash view
    // and the tab bar only when it has one.
    running.delegate->setWindow(running.window);
    running.application->setDelegate(running.delegate);
    running.application->launch();
    return running;
}
