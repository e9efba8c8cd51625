#include "host/host_session.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <iostream>

#include "host/example_feed_server.h"
#include "host/example_mail_sink.h"
#include "host/example_tls.h"
#include "host/screen_drivers.h"
#include "platform/device/movie_player_controller.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/singletons.h"
#include "platform/net/network_reachability.h"
#include "platform/ui/button.h"
#include "platform/ui/describe.h"
#include "platform/ui/device_orientation.h"
#include "platform/ui/map_view.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/tab_bar_item.h"
#include "platform/ui/table_view.h"
#include "platform/ui/touch_driver.h"
#include "platform/ui/view_animation.h"
#include "platform/ui/web_view.h"
#include "platform/ui/window.h"
#include "src/ads/admob/admob_analytics_data.h"
#include "src/ads/admob/admob_single_ad_view.h"
#include "src/ads/medialets/ads/medialets_ad_view_controller.h"
#include "src/analytics/flurry_session_uploads.h"
#include "src/app/ads/ads_view_controller.h"
#include "src/app/launch/application_main.h"
#include "src/app/storage/archive_writer.h"
#include "src/app/configuration/global_variables.h"
#include "src/app/feeds/feed_parser.h"
#include "src/app/screens/message/message_view_controller.h"
#include "src/app/screens/photos/photo_detail_view_controller.h"
#include "src/http/url_download.h"
#include "src/http/asi_http_request.h"
#include "src/share/facebook/fb_request.h"

namespace {

// Where the device is, for the location stand-in ("LAT,LNG"; empty: no fix).
constexpr platform::Setting kHostLocationSetting{"location", ""};

// The front-most visible view of kind T that `accepts`: visible means not hidden all the
// way up; found depth first, front-most last wins, so a screen pushed over another is the
// one the user sees.
template <class T>
std::shared_ptr<T> frontMostVisible(const std::shared_ptr<platform::View>& view,
                                    const std::function<bool(const T&)>& accepts = nullptr) {
    if (!view || view->isHidden() || view->alpha() <= 0) return nullptr;
    std::shared_ptr<T> found;
    if (auto match = std::dynamic_pointer_cast<T>(view); match && (!accepts || accepts(*match))) found = match;
    for (const auto& sub : view->subviews())
        if (auto inner = frontMostVisible<T>(sub, accepts)) found = inner;
    return found;
}

std::shared_ptr<platform::TableView> visibleTable(const std::shared_ptr<platform::View>& view) {
    return frontMostVisible<platform::TableView>(view);
}

// The button tagged `index` in the front-most scrolling content that is not a table (a
// photo grid's thumbnails).
std::shared_ptr<platform::Button> visibleContentItem(const std::shared_ptr<platform::View>& view, long index) {
    std::shared_ptr<platform::Button> item;
    frontMostVisible<platform::ScrollView>(view, [&](const platform::ScrollView& scroll) {
        if (dynamic_cast<const platform::TableView*>(&scroll)) return false;
        for (const auto& sub : scroll.subviews())
            if (auto button = std::dynamic_pointer_cast<platform::Button>(sub); button && !button->isHidden() && button->tag() == index) {
                item = button;
                return true;
            }
        return false;
    });
    return item;
}

// Every visible view of type T under `view`, back to front (depth first, as drawn).
template <class T>
void collectVisible(const std::shared_ptr<platform::View>& view, std::vector<std::shared_ptr<T>>& out) {
    if (!view || view->isHidden() || view->alpha() <= 0) return;
    if (auto found = std::dynamic_pointer_cast<T>(view)) out.push_back(found);
    for (const auto& sub : view->subviews()) collectVisible(sub, out);
}

// The ad of the ad strip the user sees (the front-most one), or null.
std::shared_ptr<platform::View> visibleAdBanner(const std::shared_ptr<platform::Window>& window) {
    std::shared_ptr<platform::View> found;
    for (const auto& controller : platform::ViewController::liveViewControllers()) {
        auto strip = std::dynamic_pointer_cast<AdsViewController>(controller);
        if (!strip) continue;
        // A network's banner, else the strip's own page ad.
        std::shared_ptr<platform::View> banner = strip->adapter() ? strip->adapter()->view() : nullptr;
        if (!banner) banner = strip->customAdView();
        if (!banner || banner->window() != window) continue;
        bool shown = true;
        for (auto view = banner; view && shown; view = view->superview()) shown = !view->isHidden() && view->alpha() > 0;
        if (shown) found = banner;
    }
    return found;
}

// An AdMob banner between a tap and the end of its click animation: it takes no touches
// until the click's reply has come and its spinner has gone.
bool adClickInProgress(const std::shared_ptr<platform::View>& window) {
    std::vector<std::shared_ptr<AdMobSingleAdView>> ads;
    collectVisible(window, ads);
    return std::any_of(ads.begin(), ads.end(), [](const auto& ad) { return !ad->isUserInteractionEnabled(); });
}

// A visible web page still on its way (a held load waits for a driver, not for time).
bool webPageLoading(const std::shared_ptr<platform::View>& view) {
    if (!view || view->isHidden()) return false;
    if (auto web = std::dynamic_pointer_cast<platform::WebView>(view); web && web->isLoading() && !web->holdsLoads())
        return true;
    for (const auto& sub : view->subviews())
        if (webPageLoading(sub)) return true;
    return false;
}

// An ad strip's page or network ad still on its way: the strip joins the screen only once
// its ad is in.
bool adPageLoading() {
    for (const auto& controller : platform::ViewController::liveViewControllers())
        if (auto strip = std::dynamic_pointer_cast<AdsViewController>(controller)) {
            if (const auto& ad = strip->customAdView(); ad && ad->isLoading() && !ad->holdsLoads()) return true;
            if (strip->adapter() && strip->adapter()->isLoadingAd()) return true;
        }
    return false;
}

// A message tab between Submit and its result (the photo's encoding, then the send).
bool messageSending() {
    for (const auto& controller : platform::ViewController::liveViewControllers())
        if (auto screen = std::dynamic_pointer_cast<MessageViewController>(controller); screen && screen->isSending())
            return true;
    return false;
}

// The longest the host waits for work in flight before it prints the screen anyway.
constexpr double kSettleLimitSeconds = 30;

// The animations under way on the clock, by when the last of them ends (infinity for one
// that runs on for ever, as a flex ad's group can). They never hold the print: the screen
// shows their end state at once, and `wait` lets them run out.
struct RunningAnimations {
    int count = 0;
    double lastEnd = 0;
};

RunningAnimations runningAnimations() {
    RunningAnimations running;
    double now = platform::Clock::now();
    for (const auto& animation : platform::testing::recordedAnimations()) {
        double end = animation->startedAt + animation->delay + animation->duration;
        if (animation->stopped || animation->finished || !(now < end)) continue;
        ++running.count;
        running.lastEnd = std::max(running.lastEnd, end);
    }
    return running;
}

}  // namespace

struct HostSession::State {
    std::unique_ptr<ExampleFeedServer> server;
    std::unique_ptr<ExampleFeedServer> secureServer;
    std::unique_ptr<ExampleMailSink> mail;
    RunningApplication app;
    bool booted = false;
    double launchedAt = 0;  // on the clock, for the time each screen is printed at
};

HostSession::HostSession(HostOptions options, std::ostream& out, std::ostream& err)
    : options_(std::move(options)), out_(out), err_(err), state_(std::make_unique<State>()) {}

HostSession::~HostSession() = default;

int HostSession::run() {
    if (!boot()) return 1;
    state_->launchedAt = platform::Clock::now();
    state_->app = launchApplication();
    settle();
    printScreen("launch");

    bool ok = true;
    if (options_.runFor > 0) {
        platform::RunLoop::main().runFor(options_.runFor);
        settle();
        printScreen(platform::format("after %g s", options_.runFor));
    }
    if (options_.script) {
        if (*options_.script == "-") {
            ok = runScript(std::cin);
        } else {
            std::ifstream file(*options_.script);
            if (!file) {
                err_ << "varnex: cannot read the script " << *options_.script << "\n";
                ok = false;
            } else {
                ok = runScript(file);
            }
        }
    }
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
    if (!platform::fileExists(globalPath)) {
        err_ << "varnex: " << bundle << " has no global.plist; the app starts with every configuration key absent"
             << " (no tabs)\n";
    } else {
        platform::Error error;
        if (!platform::readPropertyListFile(globalPath, &error))
            err_ << "varnex: " << globalPath << " cannot be read (" << error.localizedDescription()
                 << "); the app starts with every configuration key absent (no tabs)\n";
    }

    std::string home = options_.home.empty() ? defaultHomeFor(bundle) : options_.home;
    platform::Error error;
    if (!platform::Sandbox::configure({bundle, home, ""}, &error)) {
        err_ << "varnex: cannot use the home folder " << home << ": " << error.localizedDescription() << "\n";
        return false;
    }
    if (options_.offline) platform::Settings::setHostValue(platform::kNetworkSetting.name, "offline");
    if (options_.location)
        platform::Settings::setHostValue(kHostLocationSetting.name,
                                         platform::format("%f,%f", options_.location->first, options_.location->second));
    platform::Settings::applyLocaleAndTimeZone();
    if (options_.adType) useAdType(*options_.adType);
    // Nothing is shown of a movie here: every movie (the intro video first) ends at once.
    platform::Settings::setHostValue(platform::kMoviePlaybackSecondsSetting.name, "0");

    std::string port = platform::Settings::value(kExampleFeedServerPortSetting);
    if (!port.empty()) {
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
    if (!startAskedSecureFeedServer(platform::joinPath(bundle, "feeds"), home, err_, state_->secureServer)) return false;
    if (!startAskedMailSink(home, err_, state_->mail)) return false;
    state_->booted = true;
    return true;
}

void HostSession::useAdType(const std::string& adType) {
    auto variables = platform::Singletons::instance<GlobalVariables>([] { return std::make_shared<GlobalVariables>(); });
    platform::Value plist = variables->plist();
    if (!plist.isDictionary()) plist = platform::Value::dictionary();
    platform::Value configuration = plist["configuration"];
    if (!configuration.isDictionary()) configuration = platform::Value::dictionary();
    configuration.set("ad_type", adType);
    plist.set("configuration", configuration);
    variables->setPlist(plist);
}

void HostSession::settle() {
    // Idle: no work due now on the clock. No archive write in flight and nothing left to do
    // in a few passes of the main run loop; a timer or an animation due later waits for it.
    auto& loop = platform::RunLoop::main();
    // Feed downloads, the thumbnail and photo downloads they start, the decoding of stored
    // photos, HTTP requests (form posts), messages being sent, the analytics start-up
    // upload, an ad's tracking pixels, an AdMob page's visit pings and the social network's
    // API calls (a login's session exchange) count as work in flight.
    auto workInFlight = [] {
        return ArchiveWriter::shared().isBusy() || adPageLoading() || messageSending() ||
               FeedParser::feedQueue().operationCount() != 0 || URLDownload::downloadQueue().operationCount() != 0 ||
               PhotoDetailViewController::imageDecodingQueue().operationCount() != 0 ||
               ASIHTTPRequest::sharedQueue().operationCount() != 0 || flurry_uploads::startUpUploadsInFlight() != 0 ||
               MedialetsAdViewController::trackingPixelsInFlight() != 0 || AdMobAnalyticsData::pingsInFlight() != 0 ||
               FBRequest::requestsLoading() != 0;
    };
    auto window = state_->app.window;
    // A page that ends may start more work (a website view that closes brings its screen
    // back, and that screen's ad strip loads): a few rounds until both are quiet.
    for (int round = 0; round < 4; ++round) {
        loop.runUntil([&] { return !workInFlight(); }, kSettleLimitSeconds);
        for (int i = 0; i < 3; ++i) loop.runUntil([] { return false; }, 0);
        loop.runUntil([&] { return !adClickInProgress(window); }, kSettleLimitSeconds);
        if (!webPageLoading(window) && !workInFlight() && !adClickInProgress(window)) break;
        loop.runUntil([&] { return !webPageLoading(window); }, kSettleLimitSeconds);
        for (int i = 0; i < 3; ++i) loop.runUntil([] { return false; }, 0);
    }
}

void HostSession::printScreen(const std::string& heading) {
    out_ << "== " << heading << " ==\n";
    if (state_->app.window) out_ << platform::describe(state_->app.window);
    // When the screen was printed, on the clock the app runs on, and what is still moving.
    double now = platform::Clock::now();
    out_ << platform::format("-- at %.3f s", now - state_->launchedAt);
    // The phone as `rotate` turned it (the frames show whether the screen turned with it).
    if (platform::deviceOrientation() == platform::DeviceOrientation::LandscapeLeft) out_ << "; phone turned left";
    if (platform::deviceOrientation() == platform::DeviceOrientation::LandscapeRight) out_ << "; phone turned right";
    if (auto running = runningAnimations(); running.count > 0) {
        out_ << "; " << running.count << (running.count == 1 ? " animation" : " animations") << " running";
        constexpr double kOneDay = 86400;  // later than that reads as "for ever" (a repeat count of 1e30)
        if (running.lastEnd - now < kOneDay)
            out_ << platform::format(" until %.3f s", running.lastEnd - state_->launchedAt);
    }
    out_ << "\n" << std::flush;
    // The next screen reports what its own step started (the record would grow for ever).
    platform::testing::clearRecordedAnimations();
}

bool HostSession::runScript(std::istream& in) {
    bool ok = true;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::string error;
        auto command = parseScriptLine(line, &error);
        if (!command) {
            if (!error.empty()) {
                err_ << "varnex: script line " << number << ": " << error << "\n";
                ok = false;
            }
            continue;
        }
        if (!perform(*command)) ok = false;
        settle();
        printScreen(command->text);
    }
    return ok;
}

bool HostSession::perform(const ScriptCommand& command) {
    auto& app = state_->app;
    auto tabs = app.delegate ? app.delegate->tabBarController() : nullptr;
    auto complain = [&](const std::string& message) {
        err_ << "varnex: " << command.text << ": " << message << "\n";
        return false;
    };

    if (command.verb == "screen") return true;
    if (command.verb == "wait") {
        platform::RunLoop::main().runFor(std::strtod(command.args[0].c_str(), nullptr));
        return true;
    }
    if (command.verb == "tab") {
        if (!tabs) return complain("there is no tab bar");
        const std::string& name = command.args[0];
        const auto& items = tabs->tabBar()->items();
        char* end = nullptr;
        long index = std::strtol(name.c_str(), &end, 10);
        if (*end == '\0') {
            if (index < 0 || !tabs->tapTabAtIndex(std::size_t(index))) return complain("no such tab");
            return true;
        }
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i]->title() == name) return tabs->tapTabAtIndex(i) || complain("the tab refused");
        // A tab that does not fit on the bar is reached through "More".
        const auto& controllers = tabs->viewControllers();
        for (std::size_t i = 0; i < controllers.size(); ++i) {
            if (controllers[i]->tabBarItem()->title() != name) continue;
            if (items.empty()) break;
            std::size_t more = items.size() - 1;
            if (!tabs->tapTabAtIndex(more)) return complain("the \"More\" tab refused");
            settle();
            auto list = visibleTable(app.window);
            if (!list || !list->tapRowAtIndexPath({0, long(i - more)})) return complain("not in the \"More\" list");
            return true;
        }
        return complain("no tab with that title");
    }
    if (command.verb == "tap" && command.args[0] == "ad") {
        auto banner = visibleAdBanner(app.window);
        if (!banner) return complain("there is no ad on the screen");
        // A page takes a finger on its links, which the page here does not lay out: the
        // finger lands on the ad page's first link.
        if (auto page = frontMostVisible<platform::WebView>(banner)) {
            auto links = page->page().links();
            if (links.empty()) return complain("the ad is a page without a link: the tap does nothing");
            page->clickLink(links.front().href);
            return true;
        }
        platform::Rect frame = banner->convertRectToView(banner->bounds(), nullptr);
        platform::TouchDriver::tap(app.window, {frame.origin.x + frame.size.width * 0.5, frame.origin.y + frame.size.height * 0.5});
        return true;
    }
    if (command.verb == "tap" || command.verb == "pull") {
        auto table = visibleTable(app.window);
        if (!table && command.verb == "tap" && command.args[0] == "0") {
            auto item = visibleContentItem(app.window, std::atol(command.args[1].c_str()));
            if (!item) return complain("there is no table on the screen, nor an item with that index");
            item->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
            return true;
        }
        if (!table) return complain("there is no table on the screen");
        if (command.verb == "pull") {
            table->dragToContentOffset({0, -70});
            table->releaseDrag();
            return true;
        }
        platform::IndexPath path{std::atol(command.args[0].c_str()), std::atol(command.args[1].c_str())};
        return table->tapRowAtIndexPath(path) || complain("no such row");
    }
    if (command.verb == "swipe") {
        auto pages = frontMostVisible<platform::ScrollView>(
            app.window, [](const platform::ScrollView& scroll) { return scroll.isPagingEnabled(); });
        if (!pages) return complain("there is no paged view on the screen");
        double width = pages->bounds().size.width;
        double x = pages->contentOffset().x + (command.args[0] == "left" ? width : -width);
        if (width <= 0 || x < pages->minimumContentOffset().x - 0.5 || x > pages->maximumContentOffset().x + 0.5)
            return complain("there is no page that way");
        // Most of a page: the view settles on the next page, as after a flick.
        pages->dragToContentOffset({pages->contentOffset().x + (x - pages->contentOffset().x) * 0.6, pages->contentOffset().y});
        pages->releaseDrag();
        return true;
    }
    if (command.verb == "rotate") {
        const std::string& way = command.args[0];
        platform::setDeviceOrientation(way == "left"    ? platform::DeviceOrientation::LandscapeLeft
                                       : way == "right" ? platform::DeviceOrientation::LandscapeRight
                                                        : platform::DeviceOrientation::Portrait);
        return true;
    }
    if (command.verb == "link") {
        // The page in front first; the ad strip's page is one of the pages on screen.
        std::vector<std::shared_ptr<platform::WebView>> pages;
        collectVisible(app.window, pages);
        if (pages.empty()) return complain("there is no web page on the screen");
        for (auto page = pages.rbegin(); page != pages.rend(); ++page)
            for (const auto& link : (*page)->page().links()) {
                if (link.text != command.args[0] && link.href != command.args[0]) continue;
                (*page)->clickLink(link.href);
                return true;
            }
        return complain("no such link on the page");
    }
    if (command.verb == "type" || command.verb == "press") {
        std::string why;
        bool done = command.verb == "type" ? typeIntoEditorWithKeyboard(command.args[0], &why)
                                           : pressTitled(app.window, command.args[0], &why);
        return done || complain(why);
    }
    if (command.verb == "callout") {
        auto map = frontMostVisible<platform::MapView>(app.window);
        if (!map) return complain("there is no map on the screen");
        for (const auto& annotation : map->annotations()) {
            if (!command.args.empty() ? annotation->title() != command.args[0]
                                      : !(map->viewForAnnotation(annotation) &&
                                          map->viewForAnnotation(annotation)->rightCalloutAccessoryView()))
                continue;
            return map->tapRightCalloutAccessory(annotation) || complain("that pin's callout has no button");
        }
        return complain("no such pin on the map");
    }
    if (command.verb == "back") {
        auto nav = tabs ? std::dynamic_pointer_cast<platform::NavigationController>(tabs->selectedViewController()) : nullptr;
        if (!nav || nav->viewControllers().size() < 2) return complain("there is no screen to go back from");
        nav->navigationBar()->tapBackButton();
        return true;
    }
    if (command.verb == "customize") {
        if (!tabs) return complain("there is no tab bar");
        auto order = tabs->viewControllers();
        std::size_t position = std::size_t(std::atol(command.args[1].c_str()));
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (order[i]->tabBarItem()->title() != command.args[0]) continue;
            if (position >= order.size()) return complain("no such position");
            auto moved = order[i];
            order.erase(order.begin() + long(i));
            order.insert(order.begin() + long(position), moved);
            return tabs->customizeViewControllers(order) || complain("the tab bar refused the order");
        }
        return complain("no tab with that title");
    }
    return complain("unknown command");
}

void HostSession::shutDown() {
    if (state_->app.application) {
        state_->app.application->terminate();
        settle();
        printScreen("exit");
    }
    ArchiveWriter::shared().waitUntilIdle();
    state_->app = {};
    platform::Singletons::dropAll();  // saves what the user defaults still hold
    if (state_->server) state_->server->stop();
    if (state_->secureServer) state_->secureServer->stop();
    if (state_->mail) state_->mail->stop();
}
