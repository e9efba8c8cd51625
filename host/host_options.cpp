/*
 * Turns the host's arguments into HostOptions, builds the --help text, and picks the default
 * bundle and home folders. parseHostOptions walks the arguments once; each option that takes a
 * value consumes the next argument, and parsing stops at the first argument it cannot use. When an
 * option is repeated, the later value replaces the earlier one. The ad types come from
 * AdsViewController each time they are needed, both to check --ad-type and to list them in the
 * usage, so that one sentence of the usage is wrapped at run time. defaultHomeFor turns the
 * bundle's identifier into a single folder name, falling back to the bundle folder's own name.
 */
#include "host/host_options.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "host/host_script.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/format.h"
#include "platform/foundation/property_list.h"
#include "src/app/ads/ads_view_controller.h"

namespace {

// What --help says, before and after its list of ad types; no line longer than kUsageWidth.
constexpr std::size_t kUsageWidth = 100;
const char* const kUsageBeforeAdTypes =
    "usage: varnex [--bundle DIR] [--home DIR] [--run-for SECONDS] [--script FILE|-] [--offline]\n"
    "              [--location LAT,LNG] [--ad-type NAME]\n"
    "Launches the application of a bundle (the example bundle by default) on a device whose\n"
    "home is DIR, and prints the screen when the app is idle, after each script step and at exit.\n"
    "Script commands, one a line: tab NAME|INDEX, tap ROW|SECTION,ROW, tap ad, swipe left|right,\n"
    "rotate left|right|portrait, back, pull, link TEXT, type TEXT, press TITLE, callout [TITLE],\n"
    "wait SECONDS, screen, customize NAME POSITION.\n"
    "Nothing in the app runs while the host waits for its next line: its timers and pages wait\n"
    "too, so a script runs the same way each time; wait SECONDS (at most a day) lets it run.\n"
    "press names what the screen shows as it is written there: a title (press Submit, press Back),\n"
    "a bar button in brackets (press [action]), an image-only control by its image (press close,\n"
    "or press [image \"down\"]). While an alert, sheet or dialog covers the screen, commands reach\n"
    "only it; one that would reach beneath is refused.\n";
const char* const kUsageAfterAdTypes =
    "Without --location the device has no fix (a map tab waits for one). Without --home the device\n"
    "lives in ~/.cache/varnex/<bundle identifier> and keeps its state between runs; copies of a\n"
    "bundle share that home, and a host finding another one using its home says so and stops.\n"
    "Environment: VARNEX_MOVIE_PLAYBACK_SECONDS=S lets each movie play S seconds (else it ends at\n"
    "once); VARNEX_PHOTO_LIBRARY_FOLDER=DIR gives the photo picker DIR's pictures (else the bundle's).\n";

// The ad types --ad-type takes, as the app knows them.
std::string adTypeNames() {
    std::string list;
    for (const auto& type : AdsViewController::adTypes()) {
        if (!list.empty()) list += ", ";
        list += type;
    }
    return list;
}

// `text` as lines of at most kUsageWidth characters, broken at spaces, the last one ended
// too: the ad types are the one part of the usage whose length the app decides.
std::string wrappedAtWords(std::string text) {
    // `lineStart` is where the current line begins; `lastSpace` is the latest space seen, or npos
    // until one appears.
    std::size_t lineStart = 0, lastSpace = std::string::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') lastSpace = i;
        // A break needs a space inside the current line, so a line is cut at its last space once
        // it reaches 100 characters. A word longer than the width keeps the check retrying until
        // the next space, and the line ends up longer than the width.
        if (i - lineStart >= kUsageWidth && lastSpace != std::string::npos && lastSpace >= lineStart) {
            text[lastSpace] = '\n';
            lineStart = lastSpace + 1;
        }
    }
    return text + "\n";
}

// The whole text must be a finite number for strtod: "-33.9" gives -33.9, while "12x", "" and
// "inf" give nullopt. strtod takes a sign and an exponent here, unlike readSeconds.
std::optional<double> number(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

std::optional<HostOptions> parseHostOptions(const std::vector<std::string>& args, std::string* error) {
    HostOptions options;
    // With a null `error`, the message is dropped and only the nullopt tells the caller.
    auto fail = [&](std::string message) -> std::optional<HostOptions> {
        if (error) *error = std::move(message);
        return std::nullopt;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Advances `i` past the value it returns, so the loop's next turn skips it; at the last
        // argument it returns nullopt without moving.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--offline") {
            options.offline = true;
        } else if (arg == "--bundle" || arg == "--home" || arg == "--run-for" || arg == "--script" || arg == "--location" ||
                   arg == "--ad-type") {
            auto v = value();
            // An empty value is refused like a missing one, e.g. --home "".
            if (!v || v->empty()) return fail(arg + " needs a value");
            if (arg == "--bundle") {
                options.bundle = *v;
            } else if (arg == "--home") {
                options.home = *v;
            } else if (arg == "--script") {
                options.script = *v;
            } else if (arg == "--ad-type") {
                const auto& types = AdsViewController::adTypes();
                // Only an exact, case-sensitive match with one of the app's names is taken.
                if (std::find(types.begin(), types.end(), *v) == types.end())
                    return fail("--ad-type needs one of " + adTypeNames() + ", not \"" + *v + "\"");
                options.adType = *v;
            } else if (arg == "--run-for") {
                // Same reader as `wait`, so --run-for has the same 0 to 86400 range and the same
                // plain-digits form.
                auto seconds = readSeconds(*v);
                if (!seconds) return fail("--run-for " + secondsWanted(*v));
                options.runFor = *seconds;
            } else {
                // Only --location is left in this branch. The text is split at its first comma:
                // "51.5,-0.12" gives 51.5 and -0.12, while "51.5" (no comma) and "1,2,3" (the
                // longitude "2,3" is not a number) are refused. The bounds are inclusive, so
                // 90,180 is taken.
                auto comma = v->find(',');
                auto lat = comma == std::string::npos ? std::nullopt : number(v->substr(0, comma));
                auto lng = comma == std::string::npos ? std::nullopt : number(v->substr(comma + 1));
                if (!lat || !lng || std::fabs(*lat) > 90 || std::fabs(*lng) > 180)
                    return fail("--location needs LAT,LNG in degrees, not \"" + *v + "\"");
                options.location = std::make_pair(*lat, *lng);
            }
        } else {
            return fail("unknown argument \"" + arg + "\"");
        }
    }
    return options;
}

std::string hostUsage() {
    // The wrapped sentence ends with its own newline; the two fixed parts carry theirs.
    return kUsageBeforeAdTypes +
           wrappedAtWords("--ad-type NAME runs the app as if its global.plist named the ad type NAME: " + adTypeNames() + ".") +
           kUsageAfterAdTypes;
}

// The build may define the example bundle's path; it is used only if it exists, else a path
// relative to the working directory.
std::string exampleBundlePath() {
#ifdef VARNEX_EXAMPLE_BUNDLE
    if (platform::fileExists(VARNEX_EXAMPLE_BUNDLE)) return VARNEX_EXAMPLE_BUNDLE;
#endif
    return "examples/bundle";
}

std::string defaultHomeFor(const std::string& bundlePath) {
    std::string cache;
    // XDG_CACHE_HOME counts only when it is absolute; otherwise $HOME/.cache is used, and with no
    // HOME, /tmp.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/')
        cache = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        cache = platform::joinPath(home, ".cache");
    else
        cache = "/tmp";
    std::string name;
    if (auto info = platform::readPropertyListFile(platform::joinPath(bundlePath, "Info.plist")))
        if (const platform::ValueString* id = (*info)[platform::kCFBundleIdentifierKey].stringIf()) name = *id;
    // The identifier becomes one folder name, so one that is empty, holds '/' or starts with '.'
    // is replaced by the bundle path's last part: "bundles/News/" gives "News". "/" and "." both
    // end as "bundle".
    if (name.empty() || name.find('/') != std::string::npos || name[0] == '.') {
        std::string trimmed = bundlePath;
        while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
        name = trimmed.substr(trimmed.find_last_of('/') + 1);
        if (name.empty() || name == "." || name == "..") name = "bundle";
    }
    return platform::joinPath(platform::joinPath(cache, "varnex"), name);
}
