// The host's command line:
//
//   varnex [--bundle DIR] [--home DIR] [--run-for SECONDS] [--script FILE|-] [--offline]
//          [--location LAT,LNG] [--ad-type NAME]
//
// --ad-type runs the bundle as if its global.plist named that `configuration.ad_type`
// (the file on disk is left as it is).
// Without --bundle the example bundle runs; without --home the device lives under the
// user's cache folder (XDG_CACHE_HOME, else ~/.cache) in varnex/<bundle identifier>.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct HostOptions {
    std::string bundle;                  // empty: the example bundle
    std::string home;                    // empty: the default home of the bundle
    double runFor = 0;                   // seconds to run after launch, before the script
    std::optional<std::string> script;   // a file, or "-" for standard input
    bool offline = false;
    std::optional<std::pair<double, double>> location;  // latitude, longitude
    std::optional<std::string> adType;   // replaces configuration.ad_type for this run
    bool help = false;
};

// Nullopt with `error` set when the arguments are not understood.
std::optional<HostOptions> parseHostOptions(const std::vector<std::string>& args, std::string* error);

// What --help prints: the options, the script commands, the ad types, the environment.
std::string hostUsage();

// The example bundle's folder (in the source tree this program was built from).
std::string exampleBundlePath();
// The default home of a bundle: <cache>/varnex/<identifier> (the folder name when the
// bundle has no identifier).
std::string defaultHomeFor(const std::string& bundlePath);
