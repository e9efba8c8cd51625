/*
 * Runs one session of the app on the host. run() checks the script file and the environment,
 * boot() prepares the bundle, home, settings and servers, and then the app is launched, settled
 * and printed. Next it optionally runs for --run-for seconds, follows the script line by line, and
 * is shut down. A settle comes before every print, so each screen shows the app after its pending
 * work has ended or the settle's time bound has run out. State holds everything that lives for the
 * whole run and is released with the session. Exit status is 2 for an unusable script file or
 * environment, found before boot, and 1 for a failed boot or any failed script line.
 */
#include "host/host_session.h"

#include <cstdlib>
#include <fstream>
#include <iostream>

#include "host/example_feed_server.h"
#include "host/example_mail_sink.h"
#include "host/example_tls.h"
#include "host/home_lock.h"
#include "host/host_commands.h"
#include "host/host_environment.h"
#include "host/host_settle.h"
#include "host/step_trailer.h"
#include "platform/device/movie_player_controller.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/format.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/singletons.h"
#include "platform/net/network_reachability.h"
#include "platform/ui/describe.h"
#include "platform/ui/image_picker_controller.h"
#include "platform/ui/window.h"
#include "src/app/configuration/global_variables.h"
#include "src/app/launch/application_main.h"
#include "src/app/storage/archive_writer.h"

namespace {

// Where the device is, for the location stand-in ("LAT,LNG"; empty: no fix).
constexpr platform::Setting kHostLocationSetting{"location", ""};

}  // namespace

// `trailer` is created just before launchApplication; printScreen dereferences it, so it is only
// called after that.
struct HostSession::State {
    std::unique_ptr<HomeLock> homeLock;  // held for the whole run
    std::unique_ptr<ExampleFeedServer> server;
    std::unique_ptr<ExampleFeedServer> secureServer;
    std::unique_ptr<ExampleMailSink> mail;
    RunningApplication app;
    bool booted = false;
    std::unique_ptr<StepTrailer> trailer;  // from launch on
};

HostSession::HostSession(HostOptions options, std::ostream& out, std::ostream& err)
    : options_(std::move(options)), out_(out), err_(err), state_(std::make_unique<State>()) {}

HostSession::~HostSession() = default;

int HostSession::run() {
    // The script is read before launch, so a missing file stops the run as a bad argument.
    std::ifstream file;
    // "-" means standard input, which needs no opening.
    if (options_.script && *options_.script != "-") {
        bool isFolder = false;
        // Checked before opening, so a folder gets its own message instead of the general one.
        if (platform::fileExists(*options_.script, &isFolder) && isFolder) {
            err_ << "varnex: the script " << *options_.script << " is a folder, not a file\n";
            return 2;
        }
        file.open(*options_.script);
        if (!file) {
            err_ << "varnex: cannot read the script " << *options_.script << "\n";
            return 2;
        }
    }
    // Checked after the script and before boot, so both kinds of bad input exit with 2 before
    // anything in the home is touched.
    if (std::string why; !hostEnvironmentIsUsable(&why)) {
        err_ << "varnex: " << why << "\n";
        return 2;
    }
    // Every failure in boot has already been written to err_.
    if (!boot()) return 1;
    state_->trailer = std::make_unique<StepTrailer>(platform::Clock::now());
    state_->app = launchApplication();
    settle();
    printScreen("launch");

    bool ok = true;
    // With the default 0, this step and its screen are skipped.
    if (options_.runFor > 0) {
        platform::RunLoop::main().runFor(options_.runFor);
        settle();
        printScreen(platform::format("after %g s", options_.runFor));
    }
    // The script runs to its end even after a failed line, and shutDown runs either way, so the
    // exit screen still prints.
    if (options_.script) ok = runScript(*options_.script == "-" ? std::cin : file);
    shutDown();
    return ok ? 0 : 1;
}

bool HostSession::boot() {
    platform::RunLoop::main();  // this thread is the main thread
    std::string bundle = options_.bundle.empty() ? exampleBundlePath() : options_.bundle;
    bool isFolder = false;
    if (!platform::fileExists(bundle, &isFolder) || !isFolder) {
        err_ << "varnex: no bundle folder at " << bundle << "\n";
        return false;
    }
    std::string globalPath = platform::joinPath(bundle, "global.plist");
    // A missing, unreadable or non-dictionary global.plist only gives a warning; the app still
    // boots, without configuration.
    if (!platform::fileExists(globalPath)) {
        err_ << "varnex: " << bundle << " has no global.plist; the app starts with every configuration key absent"
             << " (no tabs)\n";
    } else {
        platform::Error error;
        auto global = platform::readPropertyListFile(globalPath, &error);
        if (!global)
            err_ << "varnex: " << globalPath << " cannot be read (" << error.localizedDescription()
                 << "); the app starts with every configuration key absent (no tabs)\n";
        else if (!global->isDictionary())
            err_ << "varnex: " << globalPath << " holds no dictionary at its root; the app starts with every"
                 << " configuration key absent (no tabs)\n";
    }

    std::string home = options_.home.empty() ? defaultHomeFor(bundle) : options_.home;
    platform::Error error;
    // Fails here when the home cannot be used; the lock is taken only after this.
    if (!platform::Sandbox::configure({bundle, home, ""}, &error)) {
        err_ << "varnex: cannot use the home folder " << home << ": " << error.localizedDescription() << "\n";
        return false;
    }
    // Before anything is written into the home or swept from it.
    std::string lockRefusal;
    // The lock stays in State for the whole run, so, per the usage text, a second host using the
    // same home says so and stops.
    state_->homeLock = HomeLock::take(home, &lockRefusal);
    if (!state_->homeLock) {
        err_ << "varnex: " << lockRefusal << "\n";
        return false;
    }
    // Host settings are set after the lock and before launch, so the app finds them when it
    // starts.
    if (options_.offline) platform::Settings::setHostValue(platform::kNetworkSetting.name, "offline");
    if (options_.location)
        platform::Settings::setHostValue(kHostLocationSetting.name,
                                         platform::format("%f,%f", options_.location->first, options_.location->second));
    platform::Settings::applyLocaleAndTimeZone();
    // Runs before launch, so the app reads the overridden configuration.
    if (options_.adType) useAdType(*options_.adType);
    // The photo picker offers the bundle's pictures (the environment may name another
    // folder: VARNEX_PHOTO_LIBRARY_FOLDER).
    platform::Settings::setHostValue(platform::kPhotoLibraryFolderSetting.name, bundle);
    // Nothing is shown of a movie here: every movie (the intro video first) ends at once
    // (VARNEX_MOVIE_PLAYBACK_SECONDS lets each play that long).
    platform::Settings::setHostValue(platform::kMoviePlaybackSecondsSetting.name, "0");

    std::string port = platform::Settings::value(kExampleFeedServerPortSetting);
    if (!port.empty()) {
        // atoi gives 0 for text such as "abc"; the range check below then refuses it, and because
        // `why` is still empty the message says "not a port number".
        int number = std::atoi(port.c_str());
        auto server = std::make_unique<ExampleFeedServer>(platform::joinPath(bundle, "feeds"), number);
        std::string why;
        // The bundle's addresses name this port: run on without our server and whatever
        // else listens there (another host's bundle) would answer them.
        if (number <= 0 || number >= 65536 || !server->start(&why)) {
            err_ << "varnex: the example feed server cannot listen on 127.0.0.1:" << port << " ("
                 << (why.empty() ? "not a port number" : why) << "); not starting the app\n";
            return false;
        }
        state_->server = std::move(server);
    }
    // Both helpers decide for themselves whether the bundle asks for them, and get err_ for their
    // messages; a failure of either stops boot.
    if (!startAskedSecureFeedServer(platform::joinPath(bundle, "feeds"), home, err_, state_->secureServer)) return false;
    if (!startAskedMailSink(home, err_, state_->mail)) return false;
    state_->booted = true;
    return true;
}

void HostSession::useAdType(const std::string& adType) {
    // Creates the GlobalVariables singleton if there is none yet, so the change is in place when
    // the app reads it.
    auto variables = platform::Singletons::instance<GlobalVariables>([] { return std::make_shared<GlobalVariables>(); });
    platform::Value plist = variables->plist();
    // A plist or configuration that is not a dictionary is replaced by an empty one before
    // `ad_type` is set. Both are then set back, configuration first, so the singleton receives the
    // change.
    if (!plist.isDictionary()) plist = platform::Value::dictionary();
    platform::Value configuration = plist["configuration"];
    if (!configuration.isDictionary()) configuration = platform::Value::dictionary();
    configuration.set("ad_type", adType);
    plist.set("configuration", configuration);
    variables->setPlist(plist);
}

// Runs the main loop until the app's network, queue and page work is quiet, spending at most
// kSettleLimitSeconds per call.
void HostSession::settle() { settleApplication(state_->app.window); }

void HostSession::printScreen(const std::string& heading) {
    out_ << "== " << heading << " ==\n";
    // With no window, only the heading and the trailer lines print.
    if (state_->app.window) out_ << platform::describe(state_->app.window);
    out_ << state_->trailer->linesNow() << std::flush;
}

bool HostSession::runScript(std::istream& in) {
    bool ok = true;
    std::string line;
    int number = 0;
    // Blank and comment lines are counted too, so messages give the line's place in the file.
    while (std::getline(in, line)) {
        ++number;
        std::string error;
        auto command = parseScriptLine(line, &error);
        // A bad line is reported, marks the run failed and is skipped without a settle or a
        // screen.
        if (!command) {
            if (!error.empty()) {
                err_ << "varnex: script line " << number << ": " << error << "\n";
                ok = false;
            }
            continue;
        }
        // A command that could not be done still gets a settle and a screen, so the output shows
        // where it stopped.
        if (!perform(*command)) ok = false;
        settle();
        printScreen(command->text);
    }
    return ok;
}

bool HostSession::perform(const ScriptCommand& command) {
    std::string why;
    // performCommand gets `settle` so a two-step command can let the app finish the first step
    // before the second.
    if (performCommand(command, state_->app, [this] { settle(); }, &why)) return true;
    err_ << "varnex: " << command.text << ": " << why << "\n";
    return false;
}

void HostSession::shutDown() {
    // Only a launched application is terminated, and the exit screen is printed after its
    // termination has settled.
    if (state_->app.application) {
        state_->app.application->terminate();
        settle();
        printScreen("exit");
    }
    // Pending archive writes finish before the app is released and the singletons are dropped. The
    // servers and the mail sink stop last.
    ArchiveWriter::shared().waitUntilIdle();
    state_->app = {};
    platform::Singletons::dropAll();  // saves what the user defaults still hold
    if (state_->server) state_->server->stop();
    if (state_->secureServer) state_->secureServer->stop();
    if (state_->mail) state_->mail->stop();
}
