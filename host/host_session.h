// HostSession: one run of the application on the host, as the phone would run it: boots
// the platform stand-ins with the bundle and home folders and the host's settings, starts
// the example feed server when the bundle asks for one, launches the application,
// runs the main run loop, prints the screen when the app is idle, after each script step
// and at exit, and terminates the application at the end (which saves the tab order).
//
// Screens go to `out`; the host's own messages to `err` (the platform log goes to
// standard error too). Main thread only.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "host/host_options.h"
#include "host/host_script.h"

class HostSession {
public:
    HostSession(HostOptions options, std::ostream& out, std::ostream& err);
    ~HostSession();

    // The process's exit status: 0, 1 when the run failed or a script step could not be
    // done, 2 for bad arguments.
    int run();

private:
    bool boot();
    // Runs the bundle's configuration with this `ad_type` (--ad-type).
    static void useAdType(const std::string& adType);
    void settle();
    void printScreen(const std::string& heading);
    bool perform(const ScriptCommand& command);
    bool runScript(std::istream& in);
    void shutDown();

    struct State;
    HostOptions options_;
    std::ostream& out_;
    std::ostream& err_;
    std::unique_ptr<State> state_;
};
