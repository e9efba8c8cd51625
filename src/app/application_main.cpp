#include "src/app/application_main.h"


std::shared_ptr<platform::Window> makeMainWindow() { return std::make_shared<platform::Window>(); }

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
