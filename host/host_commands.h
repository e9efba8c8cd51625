// What each script command (host_script.h) does to the running application's screen. A
// command reaches only what covers the screen when something does (screen_cover.h).
// Main thread only.
#pragma once

#include <functional>
#include <string>

#include "host/host_script.h"
#include "src/app/launch/application_main.h"

// Does `command` on `app`'s screen; false, with the reason, when it cannot be done.
// `settle` lets the app finish what a step started, for a command that takes two steps
// (a tab reached through "More").
bool performCommand(const ScriptCommand& command, const RunningApplication& app, const std::function<void()>& settle,
                    std::string* why);
