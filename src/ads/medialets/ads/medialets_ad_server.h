// MedialetsAdServer: the Medialets ad side's server. It owns the ad cache and close-button
// databases, fetches the list of ads the device should hold from the ad server (the
// cache load, once start() has run) and hands each listed bundle to a loader, decides
// which cached ad may be shown in a slot now and picks one by weighted rotation, keeps
// the close-button skins the ads name, records which slot each ad web view holds, and
// holds the tables by ad and slot type (default view-controller class, slot name and
// frame size) and the cache folders.
//
//   auto server = MedialetsAdServer::create();             // the live server, or a new one
//   if (server) ad = server->nextAdForAdView(slot);        // slot: what the ad view asks for
//
// Shared while held: create() answers the live server when there is one (a weak slot); the
// last holder's release ends it, and the next create() opens the databases again. It is
// not created while the tracker is shut down or when the library versions differ. A
// pending cache-load attempt and an open slot-zero connection hold the server until they
// are done. The process-wide state (medialets_ad_server_state.h) lives in
// platform::Singletons, so a relaunch starts it afresh. Main thread only; the class
// operations may be used from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/foundation/data.h"
#include "platform/foundation/date.h"
#include "platform/foundation/error.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/value.h"
#include "platform/net/url_request.h"
#include "platform/ui/geometry.h"
#include "src/ads/medialets/ads/mm_cached_ad.h"
#include "src/ads/medialets/ads/mm_slot_data.h"

// The servers the system leaves to whoever deploys it: the ad servers answer "/ad", the
// library servers (close-button skins) "/lib".
inline constexpr platform::Setting kMedialetsAdServerURLSetting{"medialets_ad_server_url", "http://ad-server.example/ad"};
inline constexpr platform::Setting kMedialetsBetaAdServerURLSetting{"medialets_beta_ad_server_url",
                                                                    "http://beta.ad-server.example/ad"};
inline constexpr platform::Setting kMedialetsLibServerURLSetting{"medialets_lib_server_url",
                                                                 "http://lib-server.example/lib"};
inline constexpr platform::Setting kMedialetsTestLibServerURLSetting{"medialets_test_lib_server_url",
                                                                     "http://test.lib-server.example/lib"};

class MMCachedAdDatabase;
class MMCachedCloseButtonDatabase;
namespace medialets {
class MMAdDownload;
class MMSlotZeroResponse;
}  // namespace medialets
class MedialetsAdViewController;
namespace platform {
class View;
}  // namespace platform

// Told before each listed bundle is handed to a loader.
class MedialetsAdServerDelegate {
public:
    virtual ~MedialetsAdServerDelegate() = default;
    // `ordinal`: the download's number in this run (from 1); `count`: the ads in the reply.
    virtual void downloadingAdOf(int ordinal, int count) {}
};

// What an ad view asks for: its slot type or size, and its name and keywords.
struct MedialetsAdSlot {
    int adSlotType = 0;
    platform::Size adSlotSize;
    std::optional<std::string> adSlotKey;
    platform::Value adSlotKeywords;   // array of strings
    platform::Value adBlockKeywords;  // array of strings

    bool isValid() const { return adSlotType != 0 || adSlotSize.width != 0 || adSlotSize.height != 0; }
};

class MedialetsAdServer : public std::enable_shared_from_this<MedialetsAdServer> {
public:
    using Ads = std::vector<std::shared_ptr<MMCachedAd>>;

    // init: the live server, or a new one; null while the tracker is shut down or when the
    // ad and analytics libraries' versions differ.
    static std::shared_ptr<MedialetsAdServer> create();
    ~MedialetsAdServer();

    const std::shared_ptr<MMCachedAdDatabase>& adDB() const { return adDB_; }
    const std::shared_ptr<MMCachedCloseButtonDatabase>& closebuttonDB() const { return closebuttonDB_; }

    void setDelegate(std::weak_ptr<MedialetsAdServerDelegate> delegate) { delegate_ = std::move(delegate); }

    static std::string versionString() { return "2.3"; }
    static int buildNumber() { return 2; }

    // <Library>/Medialets/MMAdCache: one folder per ad, named by its ID (and the cache database).
    static std::string cachedAdsFolderPath();
    // <Library>/Medialets/MMCloseButtonCache: one folder per close-button skin.
    static std::string cachedCloseButtonsFolderPath();

    // "MMLibServerURL" of the settings store, else the test library server when
    // "MMUseTestServers" is on, else the production one.
    static std::string configLibURL();
    // "MedialetsAdServerURL", else the beta server when "MedialetsUseTestServers" is on,
    // else "MMAdServerURL", else by "MMUseTestServers" when given, else the production one.
    static std::string configURL();
    // Stores "MedialetsAdServerURL" in the user defaults.
    static void setConfigURL(const std::string& url);

    // ---- Starting and the cache load (see medialets_ad_server_cache_load.cpp)
    // The delay between start() and the first cache-load attempt (5 s unless changed).
    static void setCacheLoadAttemptInterval(double seconds);
    static void setCacheLoadAttemptIntervalToZero() { setCacheLoadAttemptInterval(0); }
    // Housekeeping, onboard expansion, then attemptCacheLoad after the initial delay.
    void start();
    // Loads when never loaded, when the last load is older than the interval, or when
    // cache debugging is on; offline, tries again after the retry delay.
    void attemptCacheLoad();
    // Asks the ad server for the list of ads (one request in flight).
    void startCacheLoad();
    // Slot-zero requests whose connection has not ended (tests wait for 0).
    static int cacheLoadsInFlight();
    // The slot-zero GET; clears the first-request-pending flag. Every value is escaped.
    std::optional<platform::URLRequest> slotZeroURLRequest();
    // The reply: an HTML or unreadable body counts a failed load and changes nothing;
    // a slot-zero list is downloaded, dated, and its ads' skins asked for.
    void processReceivedData(const platform::Data& body);
    void connectionDidFailWithError(const std::optional<platform::Error>& error);
    // Hands every listed bundle to a loader (in manual mode, those not handed over yet).
    void downloadAdsFromAdServer(const medialets::MMSlotZeroResponse& response);
    void downloadAd(const medialets::MMAdDownload& download);
    static void recordCacheLoadSuccess();
    static void recordCacheLoadFail();
    static int cacheLoadAttemptsSinceLastConnect();
    static std::optional<platform::Date> lastCacheLoadDate();
    // Schedules attemptCacheLoad after the retry delay.
    void retryCacheLoadAgainLater();
    // "MMCacheLoadInterval", else 0 until the run's first request and 7200 s after.
    static double cacheLoadInterval();
    // "MMCacheLoadRetryDelay", else 120 s.
    static double cacheLoadRetryDelay();
    static bool cacheLoadDisabled();
    // "MMCacheDebugLevel" equals the internal debug value.
    static bool cacheDebugEnabled();
    static bool isManualMediaDownload();
    static bool areGesturesShared();
    void anyAdsOnDevice();
    static bool readyForDisplayingAds();
    // Manual mode only: pausing stops handing bundles over; resuming goes on through the
    // kept reply from where the pass stopped.
    void pauseMediaDownload();
    void resumeMediaDownload();
    // The next attempt loads whatever the age of the last load.
    void resetForImmediateAdDownload();

    // ---- Slot bookkeeping
    // The text a web view is known by in the slot table.
    static std::string identifierForWebView(const platform::View& webView);
    // Records which slot the web view holds (nothing while the tracker is unavailable).
    void prepareWithWebViewWithSize(platform::Size slotSize, const std::string& slotName,
                                    const platform::Value& keywords, const platform::Value& blockKeywords,
                                    const platform::View& webView);
    void prepareWithWebView(int slotType, const std::string& slotName, const platform::Value& keywords,
                            const platform::Value& blockKeywords, const platform::View& webView);
    // Counts a request of the slot; the slots' counts go to the run's forecasting event.
    bool incrementRunForecastingForAdSlotID(const std::string& adSlotID, const std::string& currentAdID,
                                            int adSlotType, platform::Size adSlotSize,
                                            const platform::Value& blockList,
                                            const platform::Value& slotTargetKeywords);

    static std::string defaultAvcClassNameForAdType(unsigned adType);
    // By the file's extension, compared exactly in lower case.
    static std::string defaultAvcClassNameForMainFile(const std::string& mainFile);
    // "Other" and a zero size for a type outside the table.
    static std::string nameForSlotType(int slotType);
    static platform::Size frameSizeForSlotType(int slotType);

    // ---- View controllers (classes by name, platform::ClassRegistry)
    // The ad's own class name, else the default for its type.
    static std::string adViewControllerClassNameForAd(const MMCachedAd& ad);
    // A new controller of the ad's class; none (logged) when no class has that name.
    std::shared_ptr<MedialetsAdViewController> adViewControllerForAd(const MMCachedAd& ad);
    std::shared_ptr<MedialetsAdViewController> adViewControllerOfType(unsigned adType);
    // Whether adViewControllerForAd would make one (the failure is logged the same way).
    bool hasAdViewControllerClassForAd(const MMCachedAd& ad);

    // ---- Selection
    std::shared_ptr<MMCachedAd> nextAdForAdView(const MedialetsAdSlot& slot);
    std::shared_ptr<MMCachedAd> nextAdForAdViewWithID(const MedialetsAdSlot& slot, const std::string& adID);
    std::shared_ptr<MMCachedAd> nextAdForAdViewWithIDWithoutSlot(const std::string& adID);
    std::shared_ptr<MMCachedAd> nextAdForSlotType(int slotType);
    Ads availableAdsForAdView(const MedialetsAdSlot& slot);
    Ads qualifiedAdsFromListForAdView(const Ads& ads, const MedialetsAdSlot& slot);
    std::shared_ptr<MMCachedAd> nextAdFromListForTargetKeyKeywordsAndBlockKeywords(
        const Ads& ads, const std::optional<std::string>& targetKey, const platform::Value& keywords,
        const platform::Value& blockKeywords);
    // Weighted: r = random % 101 against the running share of 100 (single precision); the
    // last ad when none is picked.
    std::shared_ptr<MMCachedAd> nextAdFromRotation(const Ads& ads);
    bool qualifiedAdForAdSlotKey(const MMCachedAd& ad, const std::optional<std::string>& slotKey);
    bool adFitsSlotAdID(const MMSlotData& slot, const std::string& adID);
    bool isAdValidForSlotForTargetKeyKeywordsAndBlockKeywords(const MMCachedAd& ad,
                                                             const std::optional<std::string>& targetKey,
                                                             const platform::Value& keywords,
                                                             const platform::Value& blockKeywords);

    // ---- Close buttons
    // No cached skin has that name.
    bool blockedByCloseButtonNameAvailability(const std::string& name);
    // Asks for the skin once per run, unless it is cached.
    void verfiyThenDownloadCloseButtonByName(const std::string& name);
    // The skins asked for in this run.
    static std::vector<std::string> activeCloseButtonDownloads();

    // "MedialetsDisableAdDataOverride", else "MMDisableAdDataOverride", of the settings store.
    static bool isMediaOverrideDisabled();

    // ---- Cache upkeep
    // Once per run: clears the run tables, deletes expired ads' folders and cleans the ad folder.
    void houseKeeping();
    // The folders directly inside each cache folder (plain files skipped).
    static std::vector<std::string> cachedAdPaths();
    static std::vector<std::string> cachedCloseButtonPaths();
    // Asks for every skin a cached ad names that the device lacks.
    void downloadAnyNewCloseButtons();
    // Both caches clean their folders and delete all their rows.
    void deleteAllAdArtifacts();
    // A loader per dictionary: "adID", "lastModDate" (seconds since 1970, double precision)
    // and "bundleURL".
    void loadAdsForSlotZeroArray(const platform::Value& ads);
    // Every ZIP at the top of the application bundle whose name (without ".zip") names no
    // cached ad folder is expanded into the ads folder and recorded from its Info.plist.
    void expandOnboardAds();
    void expandOnboardAdAtPath(const std::string& zipPath);
    // Records the ad of the folder's "Info.plist" (an HTML ad); nothing without a readable one.
    void loadInfoForAdAtPath(const std::string& folder);

    // ---- Ads from control dictionaries
    // Reads a property-list dictionary from a file, http or https URL, then setUpAdFromDictionary.
    bool setUpAdFromURL(const std::string& url);
    // False when the cache already has the dictionary's "adID" or the record is not stored.
    bool setUpAdFromDictionary(const platform::Value& control);
    // A record of the control dictionary, with the default controller class of its type.
    bool loadAdFromDictionary(const platform::Value& control);

    // MedialetsZip into `toPath`, keeping only the folder `expectedFolder`.
    static int expandZipFileAtPathToPath(const std::string& path, const std::string& toPath,
                                         const std::string& expectedFolder);

    // The frame of the application's first visible window (a zero frame without one): the
    // resolution the slot-zero request and the ad view's resolution macros report.
    static platform::Rect determineAppResolution();

    // Sends loadAd to the controller's ad view (nothing without one).
    void refreshAdViewController(const MedialetsAdViewController& controller);

    // ---- Impressions
    bool saveImpressionDataForAd(const MMCachedAd& ad);

    // The rotation's random numbers (tests give fixed ones; null puts the generator back).
    static void setRandomNumberSource(std::function<std::uint32_t()> source);

private:
    MedialetsAdServer();
    // With `runImpressions` (this run's counts, read once for a whole list), the run limit
    // is checked against it instead of a query per ad.
    bool passesDisplayRules(const MMCachedAd& ad, const std::unordered_map<std::string, int>* runImpressions = nullptr);
    static std::uint32_t randomNumber();
    void scheduleCacheLoadAttempt(double delay);
    void prepareSlotOfWebView(int slotType, platform::Size slotSize, const std::string& slotName,
                              const platform::Value& keywords, const platform::Value& blockKeywords,
                              const platform::View& webView);

    std::shared_ptr<MMCachedAdDatabase> adDB_;
    std::shared_ptr<MMCachedCloseButtonDatabase> closebuttonDB_;
    std::weak_ptr<MedialetsAdServerDelegate> delegate_;
};
