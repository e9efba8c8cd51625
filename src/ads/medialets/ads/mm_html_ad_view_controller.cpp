/*
 * Builds and drives the web view of an HTML ad. The constructor makes a temporary folder. Resource
 * loading goes through loadResourcesFromDict, which wipes that folder and writes the new files
 * into it, so each load replaces the files of the one before. loadView gathers the resources from
 * the ad record, builds a web view hidden at alpha 0, takes the shared MMJSBridge and loads the
 * page. Each web view callback first makes this controller the bridge's delegate and then hands
 * the event to the bridge, which decides whether a link loads. The destructor detaches from the
 * web view, the bridge and the notification center, then removes the folder.
 */
#include "src/ads/medialets/ads/mm_html_ad_view_controller.h"

#include "platform/foundation/file_system.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/string_encoding.h"
#include "platform/ui/color.h"
#include "platform/ui/device_orientation.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_input_traits.h"
#include "src/ads/medialets/ads/medialets_ad_view.h"
#include "src/ads/medialets/ads/mm_cached_ad.h"
#include "src/ads/medialets/ads/mm_folder_path.h"
#include "src/ads/medialets/analytics/medialets_event.h"
#include "src/ads/medialets/analytics/medialets_logging.h"

namespace {

// Slot types 5 and 6 count as interstitial both here and in webViewDidFinishLoad, where they also
// decide whether the page fades in.
bool isInterstitialSlot(int slotType) { return slotType == 5 || slotType == 6; }

// The ad's main page as text: UTF-8, else Latin-1 (every byte is a Latin-1 character).
std::optional<std::string> readPage(const std::string& path) {
    // A file that cannot be read gives no page at all, rather than an empty one.
    auto bytes = platform::readFileString(path);
    if (!bytes) return std::nullopt;
    // UTF-8 is tried first so multi-byte text keeps its characters; only when that decoding fails
    // is each byte read as one character.
    if (auto text = platform::decodeString(*bytes, platform::StringEncoding::UTF8)) return text;
    return platform::decodeString(*bytes, platform::StringEncoding::ISOLatin1);
}

}  // namespace

void MMHTMLAdViewController::registerClass() { registerAdViewControllerClass<MMHTMLAdViewController>(kClassName); }

MMHTMLAdViewController::MMHTMLAdViewController() {
    // If the temporary folder cannot be made, resourcesPath_ stays empty; deleteResourceFiles and
    // writeResourceFiles both skip an empty path, so such a controller writes no resources.
    resourcesPath_ = platform::Sandbox::createTemporaryDirectory("MMHTMLAd").value_or("");
}

std::shared_ptr<MMHTMLAdViewController> MMHTMLAdViewController::initWithResourceDict(const platform::Value& dictionary) {
    auto controller = std::make_shared<MMHTMLAdViewController>();
    // The keys are tried in order. For example, {otherResources: {images: [...]}} with no
    // "htmlString" falls to the last case, so its images under "otherResources" are not seen.
    if (!dictionary["htmlResources"].isNull())
        controller->loadResourcesFromDict(dictionary["htmlResources"]);
    else if (!dictionary["otherResources"]["htmlString"].isNull())
        controller->loadResourcesFromDict(dictionary["otherResources"]);
    else
        controller->loadResourcesFromDict(dictionary);
    return controller;
}

MMHTMLAdViewController::~MMHTMLAdViewController() {
    // The web view's delegate is cleared first so that no load callback reaches a controller being
    // destroyed.
    if (webView_) webView_->setDelegate({});
    // The bridge's delegate is cleared only while it is still this controller, since another
    // controller may have taken the bridge since.
    if (auto bridge = bridge_.lock()) bridge->clearDelegateIfItIs(this);
    platform::NotificationCenter::defaultCenter().removeObserver(observer_.get());
    // Removes the whole private folder with everything written into it.
    deleteResourceFiles();
}

std::shared_ptr<MMHTMLAdViewController> MMHTMLAdViewController::selfHTMLController() {
    // selfController gives the base-class pointer; the cast recovers this class so it can be
    // passed on as web view and bridge delegate.
    return platform::pointerCast<MMHTMLAdViewController>(selfController());
}

void MMHTMLAdViewController::takeBridge() {
    // Called before each web view callback, since another controller may have made itself the
    // shared bridge's delegate in the meantime.
    auto bridge = MMJSBridge::sharedInstance();
    bridge->setDelegate(selfHTMLController());
    // Kept weakly, only so that the destructor can find the bridge again.
    bridge_ = bridge;
}

// ---- Resources

void MMHTMLAdViewController::loadResourcesFromAd() {
    if (!ad()) return;
    // A non-empty main file means a bundle already in the ad's cache folder: only the index page
    // is recorded and the bridge's script is written beside it, and nothing goes to the private
    // folder.
    if (ad()->mainFile && !ad()->mainFile->empty()) {
        indexPage_ = ad()->mainFile;
        if (auto folder = ad()->path()) writeSharedInternalResourceFilesToPath(*folder);
    } else if (!ad()->htmlResources.isNull()) {
        loadResourcesFromDict(ad()->htmlResources);
    } else if (!ad()->otherResources["htmlString"].isNull()) {
        loadResourcesFromDict(ad()->otherResources);
    } else {
        MedialetsLogging::logDebug("No HTML resources to load for ad %@", ad()->adID.value_or(""));
    }
}

void MMHTMLAdViewController::loadResourcesFromDict(const platform::Value& dictionary) {
    if (dictionary.isNull()) return;
    auto either = [&](const char* key, const char* otherKey) {
        // Reads key, falling back to otherKey when key is null, so "images" wins over
        // "localImages" when both are present.
        return dictionary[key].isNull() && otherKey ? dictionary[otherKey] : dictionary[key];
    };
    // A missing or non-string "htmlString" leaves the previous htmlString_ as it was.
    if (const platform::ValueString* html = dictionary["htmlString"].stringIf()) htmlString_ = *html;
    // Item and name arrays are stored as given; their lengths are compared only when the files are
    // written.
    localImages_ = {either("images", "localImages"), either("imageNames", "localImageNames")};
    localJSFiles_ = {dictionary["jsFiles"], dictionary["jsFileNames"]};
    localOtherDataFiles_ = {dictionary["otherDataFiles"], dictionary["otherDataFileNames"]};
    localOtherTextFiles_ = {dictionary["otherTextFiles"], dictionary["otherTextFileNames"]};
    // The folder is wiped before writing, so files from an earlier dictionary do not linger.
    deleteResourceFiles();
    writeResourceFiles();
}

bool MMHTMLAdViewController::checkDirPath(const std::string& folder) {
    bool isDirectory = false;
    // An existing directory is accepted as it is; in every other case createDirectory is asked,
    // and its result decides.
    if (platform::fileExists(folder, &isDirectory) && isDirectory) return true;
    return platform::createDirectory(folder);
}

bool MMHTMLAdViewController::writeSharedInternalResourceFilesToPath(const std::string& folder) {
    std::string path = platform::joinPath(folder, MMJSBridge::coreJSFileName());
    platform::Error error;
    // error is filled only by a failing write, so when checkDirPath fails the log shows the
    // description of an untouched error.
    if (checkDirPath(folder) && platform::writeFileAtomically(path, MMJSBridge::coreJS(), &error)) return true;
    MedialetsLogging::logDebug("writing js file %@ - FAILED - %@", path, error.description());
    return false;
}

void MMHTMLAdViewController::deleteResourceFiles() {
    // Removes the folder itself, not only the files in it; writeResourceFiles makes it again
    // through checkDirPath.
    if (!resourcesPath_.empty()) platform::removeItem(resourcesPath_);
}

void MMHTMLAdViewController::writeResourceFiles() {
    MedialetsLogging::logInternal("writing HTML ad resources to %@", resourcesPath_);
    // An empty path or a folder that cannot be made ends the write here, with nothing written.
    if (resourcesPath_.empty() || !checkDirPath(resourcesPath_)) return;
    // The bridge script is written even when no other resource follows.
    writeSharedInternalResourceFilesToPath(resourcesPath_);

    // One entry per resource kind, with its two log texts; text kinds take string items and the
    // others take data items.
    struct Kind {
        const ResourceList& list;
        const char* mismatch;
        const char* failure;
        bool text;
    };
    const Kind kinds[] = {
        {localImages_, "localImages and localImageNames have different count!", "writing image %@ - FAILED - %@", false},
        {localJSFiles_, "localJSFiles and localJSFileNames have different count!", "writing js file %@ - FAILED - %@", true},
        {localOtherDataFiles_, "localOtherDataFiles and localOtherDataFileNames have different count!",
         "writing data file %@ - FAILED - %@", false},
        {localOtherTextFiles_, "localOtherTextFiles and localOtherTextFileNames have different count!",
         "writing file %@ - FAILED - %@", true},
    };
    // A value that is not an array counts as size 0, so a missing list behaves like an empty one.
    auto size = [](const platform::Value& v) { return v.arrayIf() ? v.arrayIf()->size() : 0; };
    bool anything = false;
    // Stops early when every item list and every name list is empty.
    for (const Kind& kind : kinds) anything = anything || size(kind.list.items) > 0 || size(kind.list.names) > 0;
    if (!anything) return;

    for (const Kind& kind : kinds) {
        std::size_t count = size(kind.list.items);
        // A count mismatch in one kind stops the whole write, so kinds later in the table are not
        // written while earlier ones are already on disk. For example, 2 JS files with 3 names
        // leaves the images written and no JS, data or text files.
        if (count != size(kind.list.names)) {
            MedialetsLogging::logDebug(kind.mismatch);
            return;
        }
        for (std::size_t i = 0; i < count; ++i) {
            const platform::Value& item = (*kind.list.items.arrayIf())[i];
            std::string name = (*kind.list.names.arrayIf())[i].stringValue();
            // Names come with the ad: they may only lead to files of its own folder.
            auto path = fileInsideFolder(resourcesPath_, name);
            platform::Error error;
            bool written = false;
            // fileInsideFolder gives no path for a name that would lead out of resourcesPath_;
            // that item is logged under its raw name and skipped.
            if (!path) {
                error = platform::Error::withDescription("MMHTMLAd", 1, "the name leaves the ad's folder");
            } else if (kind.text && item.stringIf()) {
                written = platform::writeFileAtomically(*path, *item.stringIf(), &error);
            } else if (!kind.text && item.dataIf()) {
                written = platform::writeFileAtomically(*path, *item.dataIf(), &error);
            } else {
                error = platform::Error::withDescription("MMHTMLAd", 2, "not a resource of this kind");
            }
            // The log shows the resolved path when there is one, else the name as given.
            if (!written) MedialetsLogging::logDebug(kind.failure, path.value_or(name), error.description());
        }
    }
}

// ---- View

void MMHTMLAdViewController::loadView() {
    // Resources are loaded and written before the web view exists, so delayedLoadRequest below
    // finds them in place.
    loadResourcesFromAd();
    auto adView = this->adView();
    // Without an ad view the web view starts at zero size.
    platform::Size size = adView ? adView->frame().size : platform::Size{};
    webView_ = std::make_shared<platform::WebView>(platform::Rect(0, 0, size.width, size.height));
    webView_->setDelegate(platform::pointerCast<platform::WebViewDelegate>(selfHTMLController()));
    webView_->setOpaque(false);
    webView_->setBackgroundColor(platform::Color::clearColor());
    // The background is black unless the ad asks for a transparent one; it is also black when
    // there is no ad.
    if (!ad() || !ad()->transparentBackground) webView_->setBackgroundColor(platform::Color::colorWithWhiteAlpha(0, 1.0));
    webView_->setContentMode(platform::ViewContentMode::Redraw);
    webView_->setClipsToBounds(true);
    webView_->setScalesPageToFit(false);
    webView_->setDataDetectorTypes(platform::DataDetectorTypes::PhoneNumber);
    webView_->setAutoresizesSubviews(true);
    // Hidden until webViewDidFinishLoad sets alpha to 1; refresh hides it again before reloading.
    webView_->setAlpha(0);
    setView(webView_);
    // The bridge is taken before the first load starts.
    takeBridge();
    delayedLoadRequest();
}

void MMHTMLAdViewController::viewDidLoad() {
    MedialetsAdViewController::viewDidLoad();
    auto& center = platform::NotificationCenter::defaultCenter();
    // The observers capture the controller weakly, so a notification after it is gone does
    // nothing; observer_ is the token the destructor removes.
    std::weak_ptr<MMHTMLAdViewController> weak = selfHTMLController();
    center.addObserver(observer_, platform::kKeyboardDidHideNotification, nullptr, [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->keyboardDidHide();
    });
    center.addObserver(observer_, platform::kDeviceOrientationDidChangeNotification, nullptr,
                       [weak](const platform::Notification&) {
                           if (auto self = weak.lock()) self->orientationDidChange();
                       });
    // A missing or empty click-through address turns touch capture off.
    if (!clickThroughURLString() || clickThroughURLString()->empty()) disableTouchCapture();
}

void MMHTMLAdViewController::delayedLoadRequest() {
    // Does nothing before loadView has made the web view, or when there is no ad.
    if (!webView_ || !ad()) return;
    auto folder = ad()->path();
    std::optional<platform::URL> base;
    // The ad's folder, as a directory URL, is the base for relative links in both kinds of page;
    // without a folder the page loads with no base.
    if (folder) base = platform::URL::fileURLWithPath(*folder, true);
    if (!indexPage_) {
        // Without an index page, the HTML text from the resources is loaded, or an empty string
        // when there is none.
        webView_->loadHTMLStringBaseURL(htmlString_.value_or(""), base);
        return;
    }
    MedialetsLogging::logDebug(" URL loading: %@", folder.value_or(""));
    auto mainFile = ad()->mainFilePath();
    // A missing or unreadable main file becomes an empty page.
    auto page = mainFile ? readPage(*mainFile) : std::nullopt;
    auto adView = this->adView();
    // The ad view fills the page's URL macros before loading; without an ad view the text is
    // loaded unchanged.
    std::string filled = adView ? adView->updateURLWithKeyValuePairs(page.value_or("")) : page.value_or("");
    webView_->loadHTMLStringBaseURL(filled, base);
}

void MMHTMLAdViewController::viewWillDisappear(bool) {
    // Loading an empty document in place of the ad's page ends that page.
    if (webView_) webView_->loadHTMLStringBaseURL("<html></html>", std::nullopt);
}

void MMHTMLAdViewController::refresh() {
    // Hides the page, rewrites the private folder from the stored lists and reloads;
    // webViewDidFinishLoad shows the page again.
    if (webView_) webView_->setAlpha(0);
    deleteResourceFiles();
    writeResourceFiles();
    delayedLoadRequest();
}

// ---- Commands

void MMHTMLAdViewController::dismissAd() {
    // Besides the slot type, a size of 1024 by 768 in either orientation counts as interstitial;
    // with no ad nothing does.
    bool interstitial = ad() && (isInterstitialSlot(ad()->adSlotType) || (ad()->width == 1024 && ad()->height == 768) ||
                                 (ad()->width == 768 && ad()->height == 1024));
    if (interstitial) {
        if (auto adView = this->adView()) adView->dismissInterstitial();
        // The exit is recorded as dismissed only when the ad has an event.
        if (event()) event()->setNumberForKey(MMAdExit::Dismissed, MMAdExitKey);
    } else if (modalAdVC()) {
        modalAdVC()->dismissAd();
    }
}

void MMHTMLAdViewController::orientationDidChange() {
    if (!webView_) return;
    int angle = 0;
    switch (platform::deviceOrientation()) {
        case platform::DeviceOrientation::Portrait: angle = 0; break;
        case platform::DeviceOrientation::PortraitUpsideDown: angle = 180; break;
        case platform::DeviceOrientation::LandscapeLeft: angle = 90; break;
        case platform::DeviceOrientation::LandscapeRight: angle = -90; break;
        default: return;  // face up, face down, unknown: nothing to tell
    }
    // The bridge adds its own flip before sending. For example, LandscapeLeft gives 90, and with a
    // flip of 180 the bridge sends -90.
    MMJSBridge::sharedInstance()->getOrientationAngle(*webView_, angle);
}

void MMHTMLAdViewController::keyboardDidHide() {
    if (webView_ && webView_->scrollView()) webView_->scrollView()->scrollRectToVisibleAnimated(platform::Rect(), true);
}

// ---- Web view delegate

bool MMHTMLAdViewController::webViewShouldStartLoadWithRequestNavigationType(platform::WebView& webView,
                                                                             const platform::URLRequest& request,
                                                                             platform::WebViewNavigationType navigationType) {
    // Every request refused by the bridge sets the flag; no ad means every load is refused.
    takeBridge();
    if (!ad()) return false;
    // Reset for each request, so the flag always describes the latest one.
    lastURLLoadWasMMBridge_ = false;
    const platform::URL& url = request.url();
    MedialetsLogging::logDebug("Ad WebView got URL request: %@:%@ for nav type: %d", url.absoluteString(),
                               url.host().value_or(""), int(navigationType));
    bool allowed = MMJSBridge::sharedInstance()->webViewShouldStartLoadWithRequest(webView, request, navigationType,
                                                                                  adView().get(), ad()->path().value_or(""));
    // webViewDidFailLoadWithError reads this flag to decide whether the bridge hears of a failure.
    if (!allowed) lastURLLoadWasMMBridge_ = true;
    return allowed;
}

void MMHTMLAdViewController::webViewDidStartLoad(platform::WebView& webView) {
    takeBridge();
    MMJSBridge::sharedInstance()->webViewDidStartLoad(webView);
}

void MMHTMLAdViewController::webViewDidFinishLoad(platform::WebView& webView) {
    takeBridge();
    MMJSBridge::sharedInstance()->webViewDidFinishLoad(webView);
    // Only interstitial slots fade in inside an animation block; every other ad appears at once.
    if (ad() && isInterstitialSlot(ad()->adSlotType)) {
        platform::View::beginAnimationsContext("MMHTMLAdFadeIn", nullptr);
        webView.setAlpha(1.0);
        platform::View::commitAnimations();
    } else {
        webView.setAlpha(1.0);
    }
    // Rendering is reported only after the page has been made visible.
    adDidFinishRendering();
    if (webView.scrollView()) webView.scrollView()->setScrollsToTop(false);
}

void MMHTMLAdViewController::webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) {
    takeBridge();
    // The failing URL is read from the error's user info for the log only.
    auto failing = error.userInfo["NSErrorFailingURLStringKey"].stringValue();
    MedialetsLogging::logDebug("Ad WebView failed load with error: %@ %@", error.description(), failing);
    // Only a failure that follows a request the bridge refused is passed on to it.
    if (lastURLLoadWasMMBridge_) MMJSBridge::sharedInstance()->webViewDidFailLoadWithError(webView, error);
}
