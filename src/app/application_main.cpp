/*
 * Builds the running application: the shared application object, a SnoopWindow as main window, and
 * a varnexAppDelegate that takes the launch services, wired together before launch().
 */
#include "src/app/application_main.h"

#include "src/app/views/snoop_window.h"

std::shared_ptr<platform::Window> makeMainWindow() { return std::make_shared<SnoopWindow>(); }

RunningApplication launchApplication(LaunchServices services) {
    RunningApplication running;
    running.application = platform::Application::sharedApplication();
    running.window = makeMainWindow();
    varnexAppDelegate::initialize();
    running.delegate = std::make_shared<varnexAppDelegate>(std::move(services));
    running.delegate->setWindow(running.window);
    running.application->setDelegate(running.delegate);
    running.application->launch();
    return running;
}
