// What the entry page, the web page screen and the web slider read of the running
// application: its delegate (the shared web page screen, the window, whether an ad hid the
// status bar), a module of the configuration by tab index, and colours of the
// configuration.
//
// Screens built in a test without a launch get no delegate: then the status bar counts as
// shown and there is no shared web page screen.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/foundation/value.h"
#include "platform/ui/color.h"

class varnexAppDelegate;

// The application object's delegate, when it is the application's own.
std::shared_ptr<varnexAppDelegate> currentAppDelegate();

// Where a shown navigation bar's top sits on the screen: 0 when an ad hid the status bar
// (the delegate's adDidHideStatusBar), else 20, under the status bar.
double shownNavigationBarTop();

// The colour of `configuration`.`<prefix>red`, `<prefix>green`, `<prefix>blue` (0-255
// each, a missing one reading as 0), alpha 1.
platform::Color configurationColor(const platform::Value& plist, const char* prefix);

// `modules`[index], or null when the index is out of range (or there is no list).
const platform::Value* moduleAt(const platform::Value& plist, std::size_t index);
