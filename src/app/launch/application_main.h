// The application's start, as the phone runs it: the application object, the main window
// that the main interface file supplies, the delegate's class initialisation, the
// delegate, and the launch. The caller (the host, or a test) then runs the main run loop
// and ends with application->terminate().
//
//   auto running = launchApplication();
//   platform::RunLoop::main().runFor(1);
//   running.application->terminate();
//
// Needs the sandbox configured (platform::Sandbox). Main thread only.
#pragma once

#include <memory>

#include "platform/ui/application.h"
#include "platform/ui/window.h"
#include "src/app/launch/launch_services.h"
#include "src/app/launch/varnex_app_delegate.h"

struct RunningApplication {
    std::shared_ptr<platform::Application> application;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<varnexAppDelegate> delegate;
};

// The application's window: the touch-watching SnoopWindow.
std::shared_ptr<platform::Window> makeMainWindow();

RunningApplication launchApplication(LaunchServices services = LaunchServices::standard());
