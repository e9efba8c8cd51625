/*
 * Turns an ad's click parameters into what happens on a tap.
 * populateWithDictionaryPublisherDelegate reads the dictionary's short keys into the action, the
 * URL list, the tracking URLs, the analytics and the page presentation settings. open then fires
 * the tracking URLs and dispatches on the action to a browser, a full-screen web page, a canvas, a
 * call alert or a launch outside the application. Outside launches go through one process-wide
 * PendingLaunches record: launchApplication stores the URL list and the reader tap, and
 * openNewApplicationIfSupposedTo opens the first usable URL, on the main thread only and only once
 * no opener's download is in flight. Each download keeps its opener alive through its callbacks
 * until it ends or is cancelled.
 */
#include "src/ads/admob/admob_opener.h"

#include <map>

#include <algorithm>
#include <mutex>

#include "platform/device/device.h"
#include "platform/foundation/format.h"
#include "platform/foundation/numeric_compare.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/singletons.h"
#include "platform/foundation/strings.h"
#include "platform/foundation/url.h"
#include "platform/ui/application.h"
#include "platform/ui/reader_tap.h"
#include "src/ads/admob/admob_analytics_data.h"
#include "src/ads/admob/admob_browser_controller.h"
#include "src/ads/admob/admob_canvas_controller.h"
#include "src/ads/admob/admob_util.h"
#include "src/ads/admob/admob_view.h"
#include "src/ads/admob/admob_web_view_controller.h"
#include "src/ads/admob/admob_click_to_call_alert.h"
#include "src/ads/admob/admob_delegate_wrapper.h"
#include "src/ads/admob/admob_url_download.h"
#include "src/formats/json_deserializer.h"

namespace {

// Tracking requests ignore local and remote caches.
constexpr unsigned kReloadIgnoringCaches = 4;

// A missing key, or a value that is not a string, gives none.
std::optional<std::string> stringIn(const platform::Value& dictionary, const char* key) {
    const platform::ValueString* text = dictionary[key].stringIf();
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

// The first two entries of an array of at least two, each read as an integer; none otherwise.
std::optional<std::pair<double, double>> integerPair(const platform::Value& value) {
    const auto* items = value.arrayIf();
    // A null first or second entry also gives none; further entries are ignored.
    if (!items || items->size() < 2 || (*items)[0].isNull() || (*items)[1].isNull()) return std::nullopt;
    // Each entry goes through intValue and back to double, so the pair always holds whole numbers.
    return std::make_pair(double((*items)[0].intValue()), double((*items)[1].intValue()));
}

// The process's launches: the URLs waiting to be opened outside the application, and the
// opener downloads in flight (a launch waits for them).
struct PendingLaunches {
    // Every access to these fields in this file takes this lock.
    std::mutex mutex;
    // Empty when no launch is waiting; a later launchApplication replaces a list still waiting.
    std::optional<std::vector<std::string>> urls;
    // The reader's tap the launch goes on, carried past the downloads it waits for.
    std::shared_ptr<platform::ReaderActivation> activation;
    // Counts the downloads of every opener, so one opener's launch also waits for the others'
    // downloads.
    int activeDownloads = 0;
};

std::shared_ptr<PendingLaunches> pendingLaunches() {
    // One shared record for the process, created on first use.
    return platform::Singletons::instance<PendingLaunches>([] { return std::make_shared<PendingLaunches>(); });
}

std::vector<std::string> storeHosts() {
    std::vector<std::string> hosts;
    // The setting is re-read and split on each call; blanks are dropped and the rest lowercased,
    // e.g. " X, ,y" gives ["x", "y"].
    for (auto& host : platform::split(platform::Settings::value(kAdMobStoreHostsSetting), ","))
        if (auto trimmed = platform::trimWhitespaceAndNewlines(host); !trimmed.empty()) hosts.push_back(platform::lowercase(trimmed));
    return hosts;
}

bool isStoreHost(const std::string& host) {
    auto hosts = storeHosts();
    // An exact, case-insensitive host match; subdomains of a listed host do not match.
    return std::find(hosts.begin(), hosts.end(), platform::lowercase(host)) != hosts.end();
}

// Maps the "mps" letter to the number that createFullScreenBrowser casts to
// platform::ModalPresentationStyle.
int presentationStyleFrom(const std::string& word) {
    if (word == "p") return 1;
    if (word == "f") return 2;
    if (word == "c") return 3;
    return 0;  // "s" and anything else: full screen
}

}  // namespace

// The opener is always owned by a shared_ptr, which addDownload and the main-thread re-posts need
// for shared_from_this.
std::shared_ptr<AdMobOpener> AdMobOpener::create() { return std::shared_ptr<AdMobOpener>(new AdMobOpener()); }

AdMobOpener::~AdMobOpener() {
    // Pages that outlive the opener are left with an empty publisher delegate.
    for (auto& page : controllers_) page->setPubDelegate({});
    if (webViewController_) webViewController_->setPubDelegate({});
}

void AdMobOpener::setPublisherDelegate(std::weak_ptr<AdMobDelegateWrapper> delegate) {
    publisherDelegate_ = std::move(delegate);
    // Pages already presented get the new delegate as well.
    for (auto& page : controllers_) page->setPubDelegate(publisherDelegate_);
}

std::shared_ptr<AdMobOpener> AdMobOpener::initWithDictionaryPublisherDelegate(
    const platform::Value& dictionary, std::weak_ptr<AdMobDelegateWrapper> delegate) {
    auto opener = create();
    // Gives null when the dictionary names no known action or has no URL.
    if (!opener->populateWithDictionaryPublisherDelegate(dictionary, std::move(delegate))) return nullptr;
    return opener;
}

std::shared_ptr<AdMobOpener> AdMobOpener::initWithJSONPublisherDelegate(const platform::Data& json,
                                                                        std::weak_ptr<AdMobDelegateWrapper> delegate) {
    auto opener = create();
    auto dictionary = CJSONDeserializer::deserializer()->deserializeAsDictionary(json);
    // A body that does not deserialize to a dictionary is populated from an empty value.
    opener->populateWithDictionaryPublisherDelegate(dictionary ? *dictionary : platform::Value(), std::move(delegate));
    return opener;
}

bool AdMobOpener::populateWithDictionaryPublisherDelegate(const platform::Value& dictionary,
                                                          std::weak_ptr<AdMobDelegateWrapper> delegate) {
    // The whole dictionary is kept, because open and createFullScreenBrowser read "p" and "sc"
    // from it later.
    openParameters_ = dictionary;
    publisherDelegate_ = std::move(delegate);
    action_ = actionFromString(stringIn(dictionary, "a"));
    urlArray_.clear();
    // "u" comes first, then the strings of "ua" in order, skipping non-strings; this is the order
    // in which an outside launch tries them.
    if (auto url = stringIn(dictionary, "u")) urlArray_.push_back(*url);
    if (const auto* more = dictionary["ua"].arrayIf())
        for (const auto& url : *more)
            if (const platform::ValueString* text = url.stringIf()) urlArray_.push_back(*text);
    // On this early return the fields read below keep their earlier values.
    if (action_ == kAdMobActionNone || urlArray_.empty()) return false;

    accountingURL_ = stringIn(dictionary, "au");
    thirdPartyTrackingURL_ = stringIn(dictionary, "tu");
    const platform::Value& stats = dictionary["stats"];
    if (stats.isDictionary()) {
        auto wrapper = publisherDelegate_.lock();
        // Analytics are built only when "stats" is a dictionary; the publisher id is passed only
        // while the delegate wrapper is still alive.
        analytics_ = AdMobAnalyticsData::create(stringIn(stats, "id"), wrapper ? std::optional(wrapper->publisherId()) : std::nullopt,
                                                stringIn(stats, "url"));
    }
    // "l" gives 1 and any other string 0; an absent key keeps the current value.
    if (auto orientation = stringIn(dictionary, "or")) allowedOrientations_ = *orientation == "l" ? 1 : 0;
    // Only the exact string "1" turns the prompt on.
    if (auto prompt = stringIn(dictionary, "p")) prompt_ = *prompt == "1";
    acquisitionURL_ = stringIn(dictionary, "acquisition_url");
    if (dictionary["contact"].isDictionary()) contactInfo_ = dictionary["contact"];
    // The key's presence alone makes the background transparent, whatever its value.
    if (dictionary.contains("t")) transparentBackground_ = true;
    if (auto title = stringIn(dictionary, "title")) title_ = title;
    if (auto style = stringIn(dictionary, "mps")) modalPresentationStyle_ = presentationStyleFrom(*style);
    formSheetModalSize_ = {};
    // Negative sizes clamp to zero, e.g. [-10, 400] gives 0 by 400; a missing or short array
    // leaves zero.
    if (auto size = integerPair(dictionary["fss"])) formSheetModalSize_ = {std::max(0.0, size->first), std::max(0.0, size->second)};
    closeButtonOrigin_ = {};
    // Unlike the sizes, the close-button origin is not clamped.
    if (auto origin = integerPair(dictionary["co"])) closeButtonOrigin_ = {origin->first, origin->second};
    contentSize_ = {};
    if (auto size = integerPair(dictionary["cs"])) contentSize_ = {std::max(0.0, size->first), std::max(0.0, size->second)};
    // "Preload first": the page starts loading before the tap has finished.
    if (action_ == kAdMobActionScreen && dictionary.contains("pf")) createFullScreenBrowser();
    return true;
}

int AdMobOpener::actionFromString(const std::optional<std::string>& word) {
    static const std::map<std::string, int> actions{
        {"url", kAdMobActionURL},     {"screen", kAdMobActionScreen}, {"canvas", kAdMobActionCanvas},
        {"call", kAdMobActionCall},   {"contact", kAdMobActionContact}, {"app", kAdMobActionApp},
        {"itunes", kAdMobActionITunes}, {"map", kAdMobActionMap},     {"video", kAdMobActionVideo},
        {"movie", kAdMobActionMovie}, {"audio", kAdMobActionAudio},
    };
    // The match is case-sensitive; an absent or unknown word gives kAdMobActionNone.
    if (!word) return kAdMobActionNone;
    auto found = actions.find(*word);
    return found == actions.end() ? kAdMobActionNone : found->second;
}

void AdMobOpener::fireAccountingURL(const std::optional<std::string>& url) {
    fireAccountingURLPostBodyContentType(url, std::nullopt, std::nullopt);
}

void AdMobOpener::fireAccountingURLPostBodyContentType(const std::optional<std::string>& url,
                                                       std::optional<platform::Data> body,
                                                       std::optional<std::string> contentType) {
    if (!url) return;
    // Each tracking URL gets a fresh opener, kept alive only by its download's callbacks, and
    // skips caches.
    create()->addDownload(*url, std::nullopt, std::move(body), std::move(contentType), kReloadIgnoringCaches);
}

void AdMobOpener::addDownload(const std::string& url, std::optional<std::string> identifier,
                              std::optional<platform::Data> body, std::optional<std::string> contentType,
                              unsigned cachePolicy, platform::Value userInfo,
                              std::shared_ptr<platform::PageHoldings::Holding> holding) {
    auto download = AdMobURLDownload::create();
    download->setIdentifier(std::move(identifier));
    download->setCachePolicy(cachePolicy);
    download->setUserInfo(std::move(userInfo));
    // The download's callbacks keep the opener alive until it has ended.
    auto self = shared_from_this();
    download->setDelegate(self);
    // The success and failure callbacks both lead to downloadDidSucceed, so a failed store
    // redirect still launches with the URL it started with.
    download->setSuccessSelector([self](AdMobURLDownload& d) { self->downloadDidSucceed(d); });
    download->setFailureSelector([self](AdMobURLDownload& d) { self->downloadDidSucceed(d); });
    // The page holding, if any, is kept with the download until the download ends.
    activeDownloads_.push_back(ActiveDownload{download, std::move(holding)});
    {
        auto launches = pendingLaunches();
        std::lock_guard lock(launches->mutex);
        // The download is counted before it starts loading, so a launch checked in between waits
        // for it.
        ++launches->activeDownloads;
    }
    download->loadContentsOfURLAtStringPostBodyContentType(url, std::move(body), std::move(contentType));
}

void AdMobOpener::downloadDidSucceed(AdMobURLDownload& download) {
    // Keeps the opener alive through this method even if the download's callbacks held the last
    // references to it.
    auto self = shared_from_this();
    auto found = std::find_if(activeDownloads_.begin(), activeDownloads_.end(),
                              [&](const ActiveDownload& d) { return d.download.get() == &download; });
    // A download not on the list, such as one whose callback comes again, is ignored.
    if (found == activeDownloads_.end()) return;
    // Moving the entry out keeps the download alive until it is cancelled at the end.
    ActiveDownload held = std::move(*found);
    activeDownloads_.erase(found);
    {
        auto launches = pendingLaunches();
        std::lock_guard lock(launches->mutex);
        --launches->activeDownloads;
    }
    if (loadingAssets_) {
        assetDownloadDidFinish(download);
        // A launch that waited for this download goes now (it waits for every opener's).
        openNewApplicationIfSupposedTo();
    } else if (download.identifier() == std::optional<std::string>("affiliateLink")) {
        if (auto last = download.redirectFreeURL()) setURL(last->absoluteString());
        launchApplication();
    } else {
        openNewApplicationIfSupposedTo();
    }
    held.download->cancel();  // also drops its callbacks' hold on the opener
}

void AdMobOpener::stopDownloads() {
    auto self = shared_from_this();
    // The moved-from vector is cleared explicitly, so the opener's list is certainly empty.
    std::vector<ActiveDownload> stopped = std::move(activeDownloads_);
    activeDownloads_.clear();
    loadingAssets_ = false;
    assetsAwaited_ = 0;
    for (auto& d : stopped) d.download->cancel();
    {
        auto launches = pendingLaunches();
        std::lock_guard lock(launches->mutex);
        // All the cancelled downloads are uncounted in one step.
        launches->activeDownloads -= int(stopped.size());
    }
    // A launch may have been waiting only for these downloads.
    if (!stopped.empty()) openNewApplicationIfSupposedTo();
}

int AdMobOpener::activeDownloadCount() {
    auto launches = pendingLaunches();
    std::lock_guard lock(launches->mutex);
    // The count spans every opener, not only this one.
    return launches->activeDownloads;
}

bool AdMobOpener::isITunesURL(const std::string& url) {
    auto address = platform::URL::URLWithString(url);
    // A string that does not parse as a URL is not a store URL.
    return address && isITunesURL(*address);
}

bool AdMobOpener::isITunesURL(const platform::URL& address) {
    std::string host = platform::lowercase(address.host().value_or(""));
    // Store hosts, the affiliate host from the settings, and the "itms" scheme all count.
    return isStoreHost(host) || host == platform::lowercase(platform::Settings::value(kAdMobAffiliateHostSetting)) ||
           address.scheme() == std::optional<std::string>("itms");
}

bool AdMobOpener::iTunesURLMightHaveRedirects(const std::string& url) {
    auto address = platform::URL::URLWithString(url);
    // Only URLs on a listed store host go straight out; anything else, including the affiliate
    // host or an unparseable string, is downloaded first to follow its redirects.
    return !address || !isStoreHost(address->host().value_or(""));
}

void AdMobOpener::launchStoreOrApplication() {
    // A store link may first follow its redirects in a download: the launch after it goes on
    // the tap that asked for it.
    if (auto tap = platform::ReaderActivation::current()) activation_ = std::move(tap);
    // Only the first URL decides between the store path and a direct launch.
    if (!urlArray_.empty() && isITunesURL(urlArray_.front()))
        launchStore();
    else
        launchApplication();
}

void AdMobOpener::launchStore() {
    if (!urlArray_.empty() && iTunesURLMightHaveRedirects(urlArray_.front()))
        addDownload(urlArray_.front(), std::string("affiliateLink"), std::nullopt, std::nullopt, kReloadIgnoringCaches);
    else
        launchApplication();
}

void AdMobOpener::launchApplication() {
    {
        auto launches = pendingLaunches();
        std::lock_guard lock(launches->mutex);
        // The whole URL list is stored, replacing one still waiting from any opener.
        launches->urls = urlArray_;
        auto tap = platform::ReaderActivation::current();
        // The tap current now is preferred; otherwise the one remembered by
        // launchStoreOrApplication is used.
        launches->activation = tap ? std::move(tap) : activation_;
    }
    openNewApplicationIfSupposedTo();
}

void AdMobOpener::openNewApplicationIfSupposedTo() {
    if (!platform::RunLoop::isMainThread()) {
        // Off the main thread, the attempt is posted to the main run loop and this call returns at
        // once.
        platform::RunLoop::main().post([self = shared_from_this()] { self->openNewApplicationIfSupposedTo(); });
        return;
    }
    std::vector<std::string> urls;
    std::shared_ptr<platform::ReaderActivation> activation;
    {
        auto launches = pendingLaunches();
        std::lock_guard lock(launches->mutex);
        // With nothing waiting, or downloads still in flight, nothing happens; the download that
        // finishes last calls this again.
        if (!launches->urls || launches->activeDownloads > 0) return;
        // The list is taken and cleared under the lock, so only one call opens any given list.
        urls = std::move(*launches->urls);
        launches->urls.reset();
        activation = std::move(launches->activation);
    }
    // The open calls below run under the tap that asked for the launch.
    platform::ReaderActivation::Scope tap(std::move(activation));
    // The delegate wrapper is told before any URL is opened.
    if (auto wrapper = publisherDelegate_.lock()) wrapper->applicationWillTerminate();
    auto application = platform::Application::sharedApplication();
    // The application answers canOpenURL: from system 3.0 on; before, each URL is tried.
    bool answersCanOpen = platform::compareNumerically(platform::Device::currentDevice()->systemVersion(), "3.0") >= 0;
    // URLs are tried in list order, and the first one the application takes ends the loop; if none
    // is taken, nothing opens.
    for (const auto& url : urls) {
        if (answersCanOpen) {
            if (application->canOpenURL(url)) {
                application->openURL(url);
                break;
            }
        } else if (application->openURL(url)) {
            break;
        }
    }
}

void AdMobOpener::launchNewApplicationDelegate(std::string url, std::weak_ptr<AdMobDelegateWrapper> delegate) {
    publisherDelegate_ = std::move(delegate);
    setURL(std::move(url));
    launchStoreOrApplication();
}

void AdMobOpener::call() {
    // With no URL the alert gets none; a null alert is simply not shown.
    auto alert = AdMobClickToCallAlert::create(urlArray_.empty() ? std::nullopt : std::optional(urlArray_.front()), prompt_,
                                               acquisitionURL_, publisherDelegate_);
    if (alert) alert->show();
}

void AdMobOpener::callWithBestGuessForWhetherToPrompt() {
    // Only system 3.0 (any 3.0.x) calls without asking first.
    auto parts = platform::split(platform::Device::currentDevice()->systemVersion(), ".");
    // E.g. "3.0.1" gives parts 3 and 0, so prompt_ becomes false; "3.1" or "4.0" give prompt_
    // true.
    bool systemAsks = parts.size() >= 2 && platform::stringIntValue(parts[0]) == 3 && platform::stringIntValue(parts[1]) == 0;
    prompt_ = !systemAsks;
    call();
}

void AdMobOpener::setURL(std::optional<std::string> url) {
    urlArray_.clear();
    // None leaves the list empty, which makes open do nothing.
    if (url) urlArray_.push_back(std::move(*url));
}

void AdMobOpener::setOpenAnimationFromAd(int animation, std::weak_ptr<AdMobView> adView) {
    animation_ = animation;
    animationFromAdView_ = std::move(adView);
}

// Call counts as leaving the application, while the browser, full-screen page, canvas, movie and
// contact actions do not.
bool AdMobOpener::actionLeavesApplication() const {
    switch (action_) {
        case kAdMobActionApp:
        case kAdMobActionITunes:
        case kAdMobActionCall:
        case kAdMobActionMap:
        case kAdMobActionVideo:
        case kAdMobActionAudio: return true;
        default: return false;
    }
}

void AdMobOpener::open() {
    // Without a URL, not even the tracking URLs are fired.
    if (urlArray_.empty()) return;
    if (accountingURL_) {
        // Posted as JSON with the body, if any, then cleared, so a second open does not fire it
        // again.
        fireAccountingURLPostBodyContentType(accountingURL_, accountingURLPostBody_, std::string("application/json"));
        accountingURL_.reset();
        accountingURLPostBody_.reset();
    }
    if (thirdPartyTrackingURL_) {
        fireAccountingURL(thirdPartyTrackingURL_);
        thirdPartyTrackingURL_.reset();
    }
    switch (action_) {
    case kAdMobActionApp:
    case kAdMobActionITunes:
        launchStoreOrApplication();
        break;
    case kAdMobActionCall:
        // A prompt given by the ad's "p" key is used as parsed; otherwise the system version
        // decides.
        if (openParameters_.contains("p"))
            call();
        else
            callWithBestGuessForWhetherToPrompt();
        break;
    case kAdMobActionMap:
    case kAdMobActionVideo:
    case kAdMobActionAudio:
        launchApplication();
        break;
    case kAdMobActionURL:
        displayBrowser();
        break;
    case kAdMobActionScreen:
        displayFullScreenBrowser();
        break;
    case kAdMobActionCanvas:
        displayCanvas();
        break;
    case kAdMobActionMovie:
        loadVideoPlayer();
        break;
    default:
        break;  // "contact" and none: tracking only
    }
}

void AdMobOpener::presentPage(const std::shared_ptr<AdMobModalViewController>& page) {
    // A page is added to controllers_ only once but is presented on each call.
    if (std::find(controllers_.begin(), controllers_.end(), page) == controllers_.end()) controllers_.push_back(page);
    page->commandeerScreenFromAdViewAnimationDelegate(animationFromAdView_.lock(), animation_, publisherDelegate_);
}

void AdMobOpener::displayBrowser() {
    if (urlArray_.empty()) return;
    // The browser is always opaque, whatever the "t" key said.
    auto browser = AdMobBrowserController::initWithTransparency(false);
    browser->setAllowedOrientations(allowedOrientations_);
    browser->setAnalytics(analytics_);
    browser->setPubDelegate(publisherDelegate_);
    browser->load(urlArray_.front());
    presentPage(browser);
}

void AdMobOpener::displayBrowserDelegate(std::string url, std::weak_ptr<AdMobDelegateWrapper> delegate) {
    setURL(std::move(url));
    publisherDelegate_ = std::move(delegate);
    displayBrowser();
}

void AdMobOpener::createFullScreenBrowser() {
    if (!platform::RunLoop::isMainThread()) {
        platform::RunLoop::main().invoke([self = shared_from_this()] { self->createFullScreenBrowser(); });
        return;
    }
    webViewController_ = AdMobWebViewController::initWithTransparency(transparentBackground_);
    webViewController_->setAllowedOrientations(allowedOrientations_);
    webViewController_->setAnalytics(analytics_);
    webViewController_->setInterstitialAd(interstitialAd_.lock());
    webViewController_->setPubDelegate(publisherDelegate_);
    // Presentation style, form-sheet size and content size apply only on a pad.
    if (AdMobUtil::userInterfaceIdiomIsPad()) {
        webViewController_->setModalPresentationStyle(platform::ModalPresentationStyle(modalPresentationStyle_));
        webViewController_->setResizeFormSheetSize(formSheetModalSize_);
        webViewController_->setContentSize(contentSize_);
    }
    // Without "sc" the controller keeps its own default for the close button.
    if (openParameters_.contains("sc")) webViewController_->setShowCloseButton(openParameters_["sc"].intValue() != 0);
    webViewController_->setCloseButtonOrigin(closeButtonOrigin_);
    if (!urlArray_.empty()) webViewController_->load(urlArray_.front());
}

void AdMobOpener::displayFullScreenBrowser() {
    // A page preloaded because of the "pf" key is reused rather than built again.
    if (!webViewController_) createFullScreenBrowser();
    presentPage(webViewController_);
}

void AdMobOpener::displayCanvas() {
    if (urlArray_.empty()) return;
    auto canvas = AdMobCanvasController::initWithTransparency(transparentBackground_);
    canvas->setAllowedOrientations(allowedOrientations_);
    canvas->setAnalytics(analytics_);
    canvas->setPubDelegate(publisherDelegate_);
    // The canvas is added without a duplicate check and presents itself instead of going through
    // presentPage.
    controllers_.push_back(canvas);
    canvas->presentCanvasFromViewUrlTitleDelegate(animationFromAdView_.lock(), urlArray_.front(), title_, publisherDelegate_);
}

std::string AdMobOpener::description() const {
    platform::Value urls = platform::Value::array();
    for (const auto& url : urlArray_) urls.mutableArray().push_back(url);
    // The action shows both as a number and as the raw "a" string it came from.
    return platform::format("<AdMobOpener: action=%i (%@) url=%@ openParameters=%@>", action_,
                            openParameters_["a"].description(), urls.description(), openParameters_.description());
}
