// The launch: class initialisation, version bookkeeping, the services started, the tabs
// built from the modules in the user's order, and what is saved at exit.
#include <gtest/gtest.h>

#include "platform/device/keychain.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/log.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/application.h"
#include "platform/ui/describe.h"
#include "platform/ui/tab_bar_item.h"
#include "platform/ui/view_animation.h"
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"
#include "src/analytics/flurry_session.h"
#include "src/app/launch/application_main.h"
#include "src/app/storage/feed_archiver.h"
#include "src/app/views/navigation_bar_background.h"
#include "src/app/storage/object_archiver.h"
#include "src/app/screens/feed_list/feed_table_view_controller.h"
#include "src/app/screens/geo/geo_feed_table_view_controller.h"
#include "src/app/screens/message/email_view_controller.h"
#include "src/app/screens/message/send_message_view_controller.h"
#include "src/app/screens/photos/photo_thumbnail_controller.h"
#include "src/app/configuration/smtp_settings.h"
#include "src/app/launch/tab_order.h"
#include "tests/src/app/app_test.h"

namespace {

using platform::Value;

// Builds one module entry nested as the configuration reads it: a "fields" dictionary with name,
// url and icon. "type" is added only when given, so a null type leaves the module a plain feed as
// these tests use it. Settings are wrapped in their own "fields" dictionary, only when not null.
// For example, module("Map", "georss") gives {fields: {name: Map, url: …, icon: news.png, type:
// georss}}.
Value module(const char* name, const char* type = nullptr, const char* url = "http://127.0.0.1/feed.xml",
             Value settings = Value()) {
    Value fields = Value::dictionary({{"name", name}, {"url", url}, {"icon", "news.png"}});
    if (type) fields.set("type", type);
    if (!settings.isNull()) fields.set("settings", Value::dictionary({{"fields", settings}}));
    return Value::dictionary({{"fields", fields}});
}

// Puts the module list under "modules", the one configuration key most tab tests need.
Value configWithModules(platform::Array modules) {
    return Value::dictionary({{"modules", Value(std::move(modules))}});
}

// A 1x1 PNG, enough for the bundle's pictures.
constexpr unsigned char kPixelPNG[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF, 0x89, 0x99, 0x3D,
    0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// Fixture that places the pictures the launch looks for into the test bundle, records the calls of
// recorded services in calls, and keeps the launched application in running_ between steps of a
// test.
class LaunchTest : public app_test::AppTest {
protected:
    void SetUp() override {
        // Built with an explicit length rather than as a C string, so no byte of the picture cuts
        // the copy short.
        std::string png(reinterpret_cast<const char*>(kPixelPNG), sizeof kPixelPNG);
        // module() names news.png as every module's icon, so this file must exist for the tab
        // items to get an image.
        home.writeBundleFile("tabbar_images/news.png", png);
        home.writeBundleFile("header_image.png", png);
    }
    void TearDown() override {
        // The running application is released before the base fixture's teardown, so its objects
        // go before the home they use. Recorded animations are then cleared so none carry into the
        // next test.
        running_ = {};
        app_test::AppTest::TearDown();
        platform::testing::clearRecordedAnimations();
    }

    // Services that record what the launch asks of them.
    LaunchServices recordingServices() {
        // Each service records one line in calls instead of doing its work, so the order of the
        // lines shows the order the launch asks for services. The device token is turned back into
        // text so tests can compare it.
        LaunchServices s;
        s.sendInstallPing = [this] { calls.push_back("install ping"); };
        s.startAnalyticsSession = [this](const std::string& key) { calls.push_back("analytics " + key); };
        s.registerDeviceToken = [this](const platform::Data& token) { calls.push_back("token " + platform::stringFromData(token)); };
        s.startLocationService = [this] { calls.push_back("location"); };
        return s;
    }

    // Holding the result in running_ keeps the application alive for the rest of the test and lets
    // the helpers reach its delegate, window and tab bar.
    RunningApplication& launch(LaunchServices services) {
        running_ = launchApplication(std::move(services));
        return running_;
    }
    RunningApplication& launch() { return launch(recordingServices()); }
    // Exit, then the next launch with the same files.
    void quit() {
        // Terminating first lets the application save what it saves at exit. The writer is then
        // drained so every pending archive is on disk before the relaunch, which the next launch
        // reads.
        running_.application->terminate();
        running_ = {};
        ArchiveWriter::shared().waitUntilIdle();
        home.relaunch();
    }

    // Titles are read in the tab bar controller's current order, so they show a saved or
    // customised order, not the configuration's.
    std::vector<std::string> tabTitles() {
        std::vector<std::string> out;
        for (const auto& c : running_.delegate->tabBarController()->viewControllers()) out.push_back(c->tabBarItem()->title());
        return out;
    }
    // Each module tab here wraps its screen in a navigation controller; the first controller in
    // its stack is the screen the module built.
    std::shared_ptr<platform::ViewController> rootControllerOf(std::size_t tab) {
        auto nav = std::dynamic_pointer_cast<platform::NavigationController>(
            running_.delegate->tabBarController()->viewControllers().at(tab));
        return nav->viewControllers().front();
    }
    std::shared_ptr<FeedTableViewController> feedListOf(std::size_t tab) {
        // Null when the tab's screen is not a feed list, which the tab tests use to branch on the
        // kind of screen.
        return std::dynamic_pointer_cast<FeedTableViewController>(rootControllerOf(tab));
    }
    static std::shared_ptr<platform::UserDefaults> defaults() { return platform::UserDefaults::standardUserDefaults(); }

    // Filled by recordingServices in call order; tests clear it before a launch when they compare
    // it.
    std::vector<std::string> calls;
    RunningApplication running_;
};

// ---- class initialisation

TEST_F(LaunchTest, MedialetsIsInitialisedWithTheAdTagOnlyForThatNetwork) {
    struct Case {
        Value adType;
        bool initialised;
    };
    // Three cases: the ad network this manager belongs to, another network, and no ad_type at all.
    // Only the first may initialise the manager.
    for (const Case& c : {Case{Value("medialets"), true}, Case{Value("admob"), false}, Case{Value(), false}}) {
        SCOPED_TRACE(c.adType.description());
        Value config = Value::dictionary({{"ad_tag", "site-42"}});
        if (!c.adType.isNull()) config.set("ad_type", c.adType);
        writeGlobal(Value::dictionary({{"configuration", config}}));
        // Relaunching makes the freshly written configuration the one class initialisation reads.
        home.relaunch();
        platform::testing::LogCapture log;
        varnexAppDelegate::initialize();
        auto manager = MedialetsAnalyticsManager::sharedInstance();
        EXPECT_EQ(log.contains("MM called"), c.initialised);
        // The app ID comes from the configuration's ad_tag and the version from the bundle, and
        // only when initialised.
        EXPECT_EQ(defaults()->stringForKey("MMAppID"), c.initialised ? std::optional<std::string>("site-42") : std::nullopt);
        EXPECT_EQ(defaults()->stringForKey("MMAppVersion"), c.initialised ? std::optional<std::string>("1.0") : std::nullopt);
        EXPECT_EQ(manager->isTracking(), c.initialised);
        // Removing the stored keys keeps one case's values from satisfying the next case's checks.
        defaults()->removeObjectForKey("MMAppID");
        defaults()->removeObjectForKey("MMAppVersion");
    }
}

TEST_F(LaunchTest, MedialetsManagerStoresOnlyWhatIsGiven) {
    auto manager = MedialetsAnalyticsManager::sharedInstance();
    // sharedInstance hands back the same manager each time, so values set here are what later
    // calls read.
    EXPECT_EQ(manager, MedialetsAnalyticsManager::sharedInstance());
    manager->initializeWithAppIDAppVersionLocationManagerLocationTracking("app-1", "2.0", nullptr, false);
    EXPECT_EQ(manager->appID(), "app-1");
    // Null arguments leave earlier values in place: the app ID and the stored version both stay as
    // the first call set them.
    manager->initializeWithAppIDAppVersionLocationManagerLocationTracking(std::nullopt, std::nullopt, nullptr, true);
    EXPECT_EQ(manager->appID(), "app-1");
    EXPECT_EQ(defaults()->stringForKey("MMAppVersion"), "2.0");
    // The Info.plist's short version, when it has one, answers first.
    EXPECT_EQ(manager->appVersion(), "2.0");
    manager->setAppVersion(std::nullopt);
    EXPECT_EQ(manager->appVersion(), "1.0");  // the bundle's CFBundleVersion
}

// ---- launch order and services

TEST_F(LaunchTest, LaunchStepsInOrder) {
    // A geo module is included so the launch both logs that it has a geo feed and starts the
    // location service.
    writeGlobal(configWithModules({module("News"), module("Map", "georss")}));
    platform::testing::LogCapture log;
    launch();
    // Install ping, then the analytics session with the default key, then location: the launch
    // asks for services in this order.
    EXPECT_EQ(calls, (std::vector<std::string>{"install ping", "analytics Q8ZT3MRKX2PLN5VWYD4C", "location"}));
    EXPECT_TRUE(log.contains("has geo feed"));
    EXPECT_FALSE(running_.application->isStatusBarHidden());
    EXPECT_TRUE(running_.window->isKeyWindow());
    EXPECT_FALSE(running_.delegate->adDidHideStatusBar());
    ASSERT_TRUE(running_.delegate->webpageController());
    // The webpage controller's view covers the full 320 by 480 screen.
    EXPECT_EQ(running_.delegate->webpageController()->view()->frame(), platform::Rect(0, 0, 320, 480));
    EXPECT_EQ(running_.delegate->tabBarController()->delegate(), running_.delegate);
    // The delegate's navigation controller is the one in the last tab.
    EXPECT_EQ(running_.delegate->navigationController(), running_.delegate->tabBarController()->viewControllers().back());
}

TEST_F(LaunchTest, AnalyticsKeyIsASetting) {
    // The setting replaces the default analytics key; the session call is second because the
    // install ping always comes first.
    platform::Settings::setHostValue(kAnalyticsApplicationKeySetting.name, "TESTKEY0000000000000");
    launch();
    EXPECT_EQ(calls.at(1), "analytics TESTKEY0000000000000");
}

TEST_F(LaunchTest, TheStandardLaunchStartsTheAnalyticsSessionAndTerminationStoresIt) {
    platform::Settings::setHostValue(kAnalyticsApplicationKeySetting.name, "TESTKEY0000000000000");
    writeGlobal(configWithModules({module("News", "rss")}));
    // The standard services start a real analytics session instead of recording a call.
    launch(LaunchServices::standard());
    auto session = FlurrySession::currentSession();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->apiKey(), "TESTKEY0000000000000");
    // Terminating ends the current session and moves it into the saved sessions, with a length of
    // zero or more.
    platform::Application::sharedApplication()->terminate();
    EXPECT_FALSE(FlurrySession::currentSession());
    auto stored = FlurrySession::savedSessions();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_GE(stored[0]->sessionLength(), 0) << "ended";
}

TEST_F(LaunchTest, MissingServicesAreSkipped) {
    writeGlobal(configWithModules({module("Map", "georss")}));
    // With the standard service set, services it does not supply are skipped and the launch still
    // builds the one geo tab.
    launch(LaunchServices::standard());
    EXPECT_EQ(tabTitles(), (std::vector<std::string>{"Map"}));
}

TEST_F(LaunchTest, LocationOnlyForGeoOrMessageModules) {
    struct Case {
        const char* type;
        bool location;
    };
    // A plain feed and an album do not start location; geo and message modules start it exactly
    // once.
    for (const Case& c : {Case{nullptr, false}, Case{"album", false}, Case{"georss", true}, Case{"message", true}}) {
        SCOPED_TRACE(c.type ? c.type : "feed");
        writeGlobal(configWithModules({module("One", c.type)}));
        home.relaunch();
        calls.clear();
        launch();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "location"), c.location ? 1 : 0);
        // The application is released before the next case relaunches the home.
        running_ = {};
    }
}

TEST_F(LaunchTest, PushRegistrationOnlyWithBothKeys) {
    // With the push app key alone, no registration is made; adding the secret leads to a single
    // registration.
    Value app = Value::dictionary({{"urbanairship_app_key", "key"}});
    writeGlobal(Value::dictionary({{"application", app}}));
    launch();
    EXPECT_TRUE(running_.application->remoteNotificationRegistrations().empty());
    running_ = {};

    app.set("urbanairship_app_secret", "secret");
    writeGlobal(Value::dictionary({{"application", app}}));
    home.relaunch();
    launch();
    EXPECT_EQ(running_.application->remoteNotificationRegistrations(), (std::vector<unsigned>{7}));
    // The delivered token reaches registerDeviceToken, which recordingServices logs as text.
    running_.application->deliverDeviceToken(platform::dataFromString("tok"));
    EXPECT_EQ(calls.back(), "token tok");
}

TEST_F(LaunchTest, RegistrationFailureIsOnlyLogged) {
    launch();
    platform::testing::LogCapture log;
    // A failed registration produces one log line in the error's usual description form, domain
    // and code included, and nothing else the test can see.
    running_.application->deliverRegistrationFailure(platform::Error::withDescription("NSCocoaErrorDomain", 3010, "no push"));
    EXPECT_TRUE(log.contains("Error in registration. Error: Error Domain=NSCocoaErrorDomain Code=3010"));
}

TEST_F(LaunchTest, RemoteNotificationShowsItsAlertText) {
    launch();
    struct Case {
        Value alert;
        const char* message;
    };
    // The alert text may be a plain string or a dictionary whose body is shown; with no alert the
    // message is empty. Each case logs the notification and shows an alert with a single ok
    // button.
    for (const Case& c : {Case{Value("Breaking news"), "Breaking news"},
                          Case{Value::dictionary({{"body", "From the body"}, {"action-loc-key", "VIEW"}}), "From the body"},
                          Case{Value(), ""}}) {
        platform::testing::LogCapture log;
        Value aps = Value::dictionary();
        if (!c.alert.isNull()) aps.set("alert", c.alert);
        running_.application->deliverRemoteNotification(Value::dictionary({{"aps", aps}}));
        EXPECT_TRUE(log.contains("remote notification: "));
        auto alerts = platform::AlertView::visibleAlertViews();
        ASSERT_FALSE(alerts.empty());
        EXPECT_EQ(alerts.back()->title(), "Remote Notification");
        EXPECT_EQ(alerts.back()->message(), c.message);
        EXPECT_EQ(alerts.back()->buttonTitleAtIndex(0), "ok");
        alerts.back()->clickButtonAtIndex(0);
    }
}

// ---- intro video

TEST_F(LaunchTest, IntroVideoHoldsTheTabsUntilItEnds) {
    // show_intro_video is given as the string "YES" here and as a boolean in the next test; both
    // turn the intro on.
    writeGlobal(Value::dictionary({{"application", Value::dictionary({{"show_intro_video", "YES"}})},
                                   {"modules", Value::array({module("News")})}}));
    std::function<void()> videoEnded;
    LaunchServices services = recordingServices();
    // The splash factory keeps the "ended" callback instead of playing anything, so the test
    // decides when the intro is over.
    services.makeSplashViewController = [&](std::function<void()> ended) {
        videoEnded = std::move(ended);
        return std::make_shared<platform::ViewController>();
    };
    launch(services);
    // While the intro runs there is no tab bar; the splash's view sits in the key window.
    EXPECT_FALSE(running_.delegate->tabBarController());
    ASSERT_TRUE(running_.delegate->splashViewController());
    EXPECT_EQ(running_.delegate->splashViewController()->view()->window(), running_.window);
    EXPECT_TRUE(running_.window->isKeyWindow());
    ASSERT_TRUE(videoEnded);
    videoEnded();
    // Only the ended callback builds the tabs.
    ASSERT_TRUE(running_.delegate->tabBarController());
    auto tabs = running_.delegate->tabBarController();
    running_.delegate->continueLaunching();  // a second call changes nothing
    EXPECT_EQ(running_.delegate->tabBarController(), tabs);
    EXPECT_EQ(tabTitles(), (std::vector<std::string>{"News"}));
}

TEST_F(LaunchTest, QuittingDuringTheIntroKeepsTheSavedOrder) {
    writeGlobal(Value::dictionary({{"application", Value::dictionary({{"show_intro_video", true}})},
                                   {"modules", Value::array({module("A"), module("B")})}}));
    // An order is saved before the launch, so the test can tell whether quitting rewrites it.
    saveTabOrder({"B", "A"});
    LaunchServices services = recordingServices();
    // This splash never calls its callback, so the tabs are never built before the quit.
    services.makeSplashViewController = [](std::function<void()>) { return std::make_shared<platform::ViewController>(); };
    launch(services);
    quit();
    // Quitting with no tab bar built leaves the saved B, A order as it was.
    EXPECT_EQ(defaults()->dictionaryForKey(kTabBarItemOrderKey), Value::dictionary({{"B", 0}, {"A", 1}}));
}

// ---- version bookkeeping

TEST_F(LaunchTest, VersionBookkeepingWipesFeedArchivesOnUpdateOrReset) {
    struct Case {
        const char* name;
        // A stored version of null plays a first launch. Feed archives are wiped when the stored
        // version differs from the bundle's 1.0 or the reset flag is set.
        Value storedVersion;  // null: first launch
        bool reset;
        bool wiped;
    };
    for (const Case& c : {Case{"FirstLaunch", Value(), false, true}, Case{"SameVersion", Value("1.0"), false, false},
                          Case{"Updated", Value("0.9"), false, true}, Case{"Reset", Value("1.0"), true, true},
                          Case{"UpdatedAndReset", Value("0.9"), true, true}}) {
        SCOPED_TRACE(c.name);
        // Each case writes one feed archive and one object archive and waits for the writer, so
        // both exist on disk before the launch.
        FeedArchiver().archiveWithFeedTitle(std::make_shared<Feed>(), "News");
        ObjectArchiver(Value("photo"), "photo");
        ArchiveWriter::shared().waitUntilIdle();
        defaults()->setObjectForKey(c.storedVersion, "version_preference");
        defaults()->setBoolForKey(c.reset, "reset_preference");
        calls.clear();
        launch();
        // Only the feed archive folder is wiped; the object archive survives every case.
        EXPECT_EQ(!platform::fileExists(FeedArchiver::archiveFolder()), c.wiped);
        EXPECT_EQ(ObjectUnarchiver::getObjectWithName("photo"), Value("photo"));
        // After any launch, the stored version is the current one and the reset flag is cleared,
        // so the next launch of the same version wipes nothing.
        EXPECT_EQ(defaults()->stringForKey("version_preference"), "1.0");
        EXPECT_FALSE(defaults()->boolForKey("reset_preference"));
        running_ = {};
        home.relaunch();
    }
}

TEST_F(LaunchTest, VersionBookkeepingStoresBuildAndRevision) {
    Value info = platform::testing::TempHome::defaultInfo();
    // The Info.plist revision and the configuration's build pk are what the launch stores as
    // preferences.
    info.set("CVSVNRevision", "r1234");
    home.writeInfoPlist(info);
    writeGlobal(Value::dictionary({{"build", Value::dictionary({{"pk", 77}})}}));
    home.relaunch();
    launch();
    quit();
    // The numeric pk 77 is stored as the string "77".
    EXPECT_EQ(defaults()->objectForKey("build_number_preference"), Value("77"));
    EXPECT_EQ(defaults()->objectForKey("revision_preference"), Value("r1234"));
    EXPECT_EQ(defaults()->objectForKey("version_preference"), Value("1.0"));
}

// ---- tabs

TEST_F(LaunchTest, OneTabPerModuleWithItsScreenTitleImageAndTag) {
    // One module of each type, plus an unknown type "weird", which is expected to get a plain feed
    // list.
    writeGlobal(configWithModules({module("News"), module("Photos", "album"), module("Nearby", "georss"),
                                   module("Tips", "message", "http://127.0.0.1/tips"), module("Other", "weird")}));
    launch();
    EXPECT_EQ(tabTitles(), (std::vector<std::string>{"News", "Photos", "Nearby", "Tips", "Other"}));
    const char* screens[] = {"FeedTableViewController", "PhotoThumbnailController", "GeoFeedTableViewController",
                             "SendMessageViewController", "FeedTableViewController"};
    // Feed lists, geo ones included, carry their configuration position as tabBarIndex: 0, 2 and 4
    // here. Album and message screens are not feed lists, so their entries are never compared.
    const std::optional<int> indices[] = {0, std::nullopt, 2, std::nullopt, 4};
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        if (auto list = feedListOf(i)) {
            // The geo screen is a feed list too, so feedListOf matches it; this cast tells the two
            // apart.
            bool geo = bool(std::dynamic_pointer_cast<GeoFeedTableViewController>(list));
            EXPECT_STREQ(screens[i], geo ? "GeoFeedTableViewController" : "FeedTableViewController");
            EXPECT_EQ(std::optional<int>(list->tabBarIndex()), indices[i]);
        } else if (auto album = std::dynamic_pointer_cast<PhotoThumbnailController>(rootControllerOf(i))) {
            EXPECT_STREQ(screens[i], "PhotoThumbnailController");
            EXPECT_EQ(album->photoFeedURLString(), "http://127.0.0.1/feed.xml");
        } else if (std::string(screens[i]) == "SendMessageViewController") {
            auto form = std::dynamic_pointer_cast<SendMessageViewController>(rootControllerOf(i));
            ASSERT_TRUE(form);
            EXPECT_EQ(form->url(), "http://127.0.0.1/tips");
        } else {
            ADD_FAILURE() << "no screen of its kind";
        }
        auto item = running_.delegate->tabBarController()->viewControllers()[i]->tabBarItem();
        // The tab item's tag is the module's position in the configuration.
        EXPECT_EQ(item->tag(), int(i));
        EXPECT_TRUE(item->image());
        // No header image: the title stays; message screens are made without one (their bar
        // shows the paper clip and location icons instead).
        bool isMessage = std::string(screens[i]) == "SendMessageViewController";
        // Message screens stay untitled, while other screens take the tab's title when there is no
        // header image.
        EXPECT_EQ(rootControllerOf(i)->title(), isMessage ? std::string() : item->title());
    }
    // After the tabs are built, the delegate's root view controller is the last tab's feed list.
    EXPECT_EQ(running_.delegate->rootViewController(), rootControllerOf(4));
}

TEST_F(LaunchTest, NoModulesNoTabs) {
    launch();  // no global.plist at all
    // Even with no modules, a tab bar is made and shown in the window.
    ASSERT_TRUE(running_.delegate->tabBarController());
    EXPECT_TRUE(tabTitles().empty());
    EXPECT_EQ(running_.delegate->tabBarController()->view()->window(), running_.window);
}

TEST_F(LaunchTest, SavedOrderSurvivesARelaunch) {
    writeGlobal(configWithModules({module("A"), module("B"), module("C")}));
    launch();
    auto tabs = running_.delegate->tabBarController();
    auto order = tabs->viewControllers();
    // customizeViewControllers plays the user dragging the tabs into the order C, A, B.
    ASSERT_TRUE(tabs->customizeViewControllers({order[2], order[0], order[1]}));
    quit();
    // The order is saved at exit as a map from module name to position.
    EXPECT_EQ(defaults()->dictionaryForKey(kTabBarItemOrderKey), Value::dictionary({{"C", 0}, {"A", 1}, {"B", 2}}));
    launch();
    EXPECT_EQ(tabTitles(), (std::vector<std::string>{"C", "A", "B"}));
    // Tags keep the configuration's positions.
    EXPECT_EQ(running_.delegate->tabBarController()->viewControllers()[0]->tabBarItem()->tag(), 2);
}

TEST_F(LaunchTest, UnusableSavedOrderBuildsInConfigurationOrderAndIsForgotten) {
    struct Case {
        const char* name;
        Value saved;
    };
    // Each saved order is unusable: a module left unplaced, a name not in the configuration, a
    // position past the last (3 with three modules), a negative position, two modules at one
    // position, or an array instead of a dictionary. In each case the launch uses the
    // configuration order and removes the saved key.
    const Case cases[] = {
        {"ModuleMissing", Value::dictionary({{"A", 1}, {"B", 0}})},
        {"RenamedModule", Value::dictionary({{"A", 1}, {"B", 0}, {"Old", 2}})},
        {"OutOfRange", Value::dictionary({{"A", 1}, {"B", 0}, {"C", 3}})},
        {"Negative", Value::dictionary({{"A", -1}, {"B", 0}, {"C", 1}})},
        {"Duplicate", Value::dictionary({{"A", 1}, {"B", 1}, {"C", 0}})},
        {"NotADictionary", Value::array({Value("C"), Value("B"), Value("A")})},
    };
    writeGlobal(configWithModules({module("A"), module("B"), module("C")}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        home.relaunch();
        defaults()->setObjectForKey(c.saved, kTabBarItemOrderKey);
        launch();
        EXPECT_EQ(tabTitles(), (std::vector<std::string>{"A", "B", "C"}));
        EXPECT_TRUE(defaults()->objectForKey(kTabBarItemOrderKey).isNull());
        running_ = {};
    }
    // Extra entries for modules that are gone do not matter when every module is placed.
    home.relaunch();
    // "Gone" at position 7 is ignored because A, B and C each have a valid, distinct position.
    defaults()->setObjectForKey(Value::dictionary({{"Gone", 7}, {"C", 0}, {"B", 1}, {"A", 2}}), kTabBarItemOrderKey);
    launch();
    EXPECT_EQ(tabTitles(), (std::vector<std::string>{"C", "B", "A"}));
}

TEST_F(LaunchTest, HeaderImageGoesBehindEveryNavigationBar) {
    // The three colour components become the More tab bar's tint.
    Value config = Value::dictionary({{"header_image", ""}, {"header_bg_red", 10}, {"header_bg_green", 20}, {"header_bg_blue", 30}});
    Value plist = configWithModules({module("News"), module("Photos", "album")});
    plist.set("configuration", config);
    writeGlobal(plist);
    launch();
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        auto nav = std::dynamic_pointer_cast<platform::NavigationController>(
            running_.delegate->tabBarController()->viewControllers()[i]);
        auto bar = nav->navigationBar();
        // The header view is the bar's first subview, so it lies behind the bar's other contents.
        ASSERT_FALSE(bar->subviews().empty());
        EXPECT_EQ(bar->subviews().front()->tag(), kHeaderImageViewTag);
        // The header view and its image are 320 by 44, the bar's size, although the bundle picture
        // is a single pixel.
        EXPECT_EQ(bar->subviews().front()->frame(), platform::Rect(0, 0, 320, 44));
        EXPECT_FALSE(bar->isTranslucent());
        auto header = std::dynamic_pointer_cast<MasterController>(rootControllerOf(i))->headerImage();
        ASSERT_TRUE(header);
        EXPECT_EQ(header->size().width, 320);
        EXPECT_EQ(header->size().height, 44);
        EXPECT_EQ(rootControllerOf(i)->title(), "");  // the header replaces the title
        EXPECT_EQ(nav->tabBarItem()->title(), i == 0 ? "News" : "Photos");
    }
    // Each 0–255 component is scaled to 0–1, so 10 becomes 10/255.
    auto tint = running_.delegate->tabBarController()->moreNavigationController()->navigationBar()->tintColor();
    ASSERT_TRUE(tint);
    EXPECT_EQ(*tint, platform::Color::colorWithRedGreenBlueAlpha(10 / 255.0, 20 / 255.0, 30 / 255.0, 1));
}

TEST_F(LaunchTest, BackgroundImageIsAddedOnceAndCanBeReset) {
    platform::NavigationBar bar;
    auto picture = platform::Image::imageNamed("header_image.png");
    ASSERT_TRUE(picture);
    // A null picture adds no view.
    setBackgroundImageWithTag(bar, nullptr, kHeaderImageViewTag);
    EXPECT_TRUE(bar.subviews().empty());
    setBackgroundImageWithTag(bar, picture, kHeaderImageViewTag);
    // A second call with the same tag reuses the existing view, leaving one subview.
    setBackgroundImageWithTag(bar, picture, kHeaderImageViewTag);
    ASSERT_EQ(bar.subviews().size(), 1u);
    bar.addSubview(std::make_shared<platform::View>());
    // Bringing the header view to the top puts it over the added view; resetBackground must send
    // it back to the bottom.
    bar.bringSubviewToFront(bar.subviews().front());
    resetBackground(bar, kHeaderImageViewTag);
    EXPECT_EQ(bar.subviews().front()->tag(), kHeaderImageViewTag);
    removeBackgroundWithTag(bar, kHeaderImageViewTag);
    // Removal takes the tagged view out, so nothing with that tag is left.
    EXPECT_FALSE(bar.viewWithTag(kHeaderImageViewTag));
}

// ---- message modules

TEST_F(LaunchTest, EmailModuleStoresSMTPSettingsWithThePasswordInTheKeychain) {
    Value smtp = Value::dictionary({{"method", "email"}, {"server", "127.0.0.1"}, {"port", 2525}, {"username", "reader"},
                                    {"password", "s3cret-pw"}});
    // The module's url becomes the to-address, and the settings carry the server, port, user and
    // password.
    writeGlobal(configWithModules({module("Mail", "message", "desk@example.com", smtp)}));
    platform::testing::LogCapture log;
    launch();
    EXPECT_TRUE(log.contains("is a send message feed"));
    EXPECT_TRUE(std::dynamic_pointer_cast<EmailViewController>(rootControllerOf(0)));
    EXPECT_EQ(defaults()->objectForKey("toAddress"), Value("desk@example.com"));
    EXPECT_EQ(defaults()->objectForKey("servername"), Value("127.0.0.1"));
    EXPECT_EQ(defaults()->objectForKey("portNumber"), Value(2525));
    EXPECT_EQ(defaults()->objectForKey("username"), Value("reader"));
    // The password stays out of the defaults; smtpPassword reads it back from the keychain.
    EXPECT_TRUE(defaults()->objectForKey("password").isNull());
    EXPECT_EQ(smtpPassword(), "s3cret-pw");
    quit();
    // Nothing on disk in the home or the log holds the password in the clear.
    auto prefs = platform::contentsOfDirectory(platform::Sandbox::preferencesDirectory());
    ASSERT_TRUE(prefs);
    for (const auto& name : *prefs) {
        auto text = platform::readFileString(platform::joinPath(platform::Sandbox::preferencesDirectory(), name));
        ASSERT_TRUE(text);
        EXPECT_EQ(text->find("s3cret-pw"), std::string::npos) << name;
    }
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("s3cret-pw"), std::string::npos) << line;
    EXPECT_EQ(smtpPassword(), "s3cret-pw");  // still there at the next launch
}

TEST_F(LaunchTest, EmailModuleWithoutPortKeepsTheStoredPortAndNewPasswordReplacesOld) {
    defaults()->setObjectForKey(Value(465), "portNumber");
    Value smtp = Value::dictionary({{"method", "email"}, {"server", "mail.invalid"}, {"password", "first"}});
    writeGlobal(configWithModules({module("Mail", "message", "desk@example.com", smtp)}));
    home.relaunch();
    defaults()->setObjectForKey(Value(465), "portNumber");
    launch();
    // With no port in the settings, the stored 465 is kept; with no username, none is written.
    EXPECT_EQ(defaults()->objectForKey("portNumber"), Value(465));
    EXPECT_TRUE(defaults()->objectForKey("username").isNull());
    running_ = {};
    // A later launch with a different password replaces the keychain entry rather than keeping the
    // first.
    smtp.set("password", "second");
    writeGlobal(configWithModules({module("Mail", "message", "desk@example.com", smtp)}));
    home.relaunch();
    launch();
    EXPECT_EQ(smtpPassword(), "second");
}

TEST_F(LaunchTest, FormPostMessageModulesWriteNoSMTPSettings) {
    // Modules with method "post" or with no settings at all write none of the SMTP keys and no
    // keychain password.
    writeGlobal(configWithModules({module("Tips", "message", "http://127.0.0.1/post", Value::dictionary({{"method", "post"}})),
                                   module("Bare", "message", "http://127.0.0.1/post")}));
    launch();
    EXPECT_TRUE(std::dynamic_pointer_cast<SendMessageViewController>(rootControllerOf(0)));
    EXPECT_TRUE(std::dynamic_pointer_cast<SendMessageViewController>(rootControllerOf(1)));
    for (const char* key : {"toAddress", "servername", "portNumber", "username", "password"})
        EXPECT_TRUE(defaults()->objectForKey(key).isNull()) << key;
    EXPECT_FALSE(smtpPassword());
}

TEST_F(LaunchTest, TheFeedFeedParserLogsTheCount) {
    launch();
    auto feed = std::make_shared<Feed>();
    feed->entries().push_back(app_test::makeEntry("a"));
    platform::testing::LogCapture log;
    // The parser callback logs how many entries the feed holds, here one.
    running_.delegate->theFeedFeedParser(feed, nullptr);
    EXPECT_TRUE(log.contains("amount of feed items is: 1"));
}

TEST_F(LaunchTest, ScreenShowsTheTabBarWithTheFirstTab) {
    writeGlobal(configWithModules({module("News"), module("Photos", "album")}));
    launch();
    // describe renders the window's view tree as text for the substring checks that follow.
    std::string screen = platform::describe(running_.window);
    EXPECT_NE(screen.find("TabBar"), std::string::npos) << screen;
    // Matching the quoted title with the asterisk after it ties the check to the News tab item's
    // entry in the description, not to some other mention of the word.
    EXPECT_NE(screen.find("\"News\"*"), std::string::npos) << screen;
    EXPECT_NE(screen.find("TableView"), std::string::npos) << screen;  // the news list
}

}  // namespace
