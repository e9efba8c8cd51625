// MMJSBridge: how HTML ad pages and the app talk. Every ad page carries the bridge's script
// ("mmbridge.js", built in, replaceable through the user defaults), which gives the page a
// `Device` object; the page calls the app by navigating to "mmbridge:<method>?<args>" and
// the bridge answers by evaluating script in the page. The bridge also sorts every other
// link an ad page follows (stores, maps, mail, phone, video, browser, other apps) and
// counts it on the ad's tracking event; those that leave the application pass the page's
// gate (page_message_gate.h: asked by the page's own work, on the reader's tap only).
//
//   // in an ad page's web view delegate:
//   return MMJSBridge::sharedInstance()->webViewShouldStartLoadWithRequest(web, request, type, adView.get(), adFolder);
//
// The page's controller is the web view's delegate (a MedialetsAdViewController: its event,
// ad, click-through, video and app launching); the bridge's own delegate (expand, dismiss,
// content events) is whichever page holds the bridge at the moment.
//
// Only the ad's own pages reach the app: a bridge call ("mmbridge:" or "medialets:") is
// carried out only when the web view's document is a file inside the ad's folder (or
// another folder the page's controller names, see pageFolders), or an HTML string based
// there. From anywhere else it is refused and logged, so a page the ad leads to cannot
// read the device's identity, track events or open other apps. Files the pages name
// (links, sounds, videos) resolve only inside the ad's folder, and a file URL the page
// goes to loads only from the ad's folders: any other is refused and logged. Page text in
// a log line is cut to an excerpt.
//
// One per process (a platform::Singletons member). Holds its delegate and the observing
// web views weakly. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device/accelerometer.h"
#include "platform/foundation/value.h"
#include "platform/ui/web_view.h"

class MedialetsAdView;
class MedialetsAdViewController;

// The page that holds the bridge at the moment. Every message is optional.
class MMJSBridgeDelegate {
public:
    virtual ~MMJSBridgeDelegate() = default;
    virtual void expandAd() {}
    virtual void dismissAd() {}
    virtual void saveContentEventWithDictionary(const platform::Value& dictionary) {}
    // Declared for pages' controllers; the bridge sends it for no page call.
    virtual void incrementContentEventCounterWithKeyWithInfoDictionary(const std::string& key,
                                                                       const platform::Value& info) {}
};

class MMJSBridge : public platform::AccelerometerDelegate, public std::enable_shared_from_this<MMJSBridge> {
public:
    static std::shared_ptr<MMJSBridge> sharedInstance();
    // Installs the bridge's hooks in MedialetsAdPages and MMJSBridgeSeam (done at start-up).
    static void installPageHooks();
    MMJSBridge();
    ~MMJSBridge() override;

    static std::string jsBridgeURLScheme() { return "mmbridge"; }
    static std::string coreJSFileName() { return "mmbridge.js"; }
    // The user defaults' "MMJSBridgeCoreJS" when set, else the built-in script.
    static std::string coreJS();
    static std::string_view builtInCoreJS();
    // Stores a script under "MMJSBridgeCoreJS" and saves the defaults.
    static void setCoreJS(const std::string& script);

    std::shared_ptr<MMJSBridgeDelegate> delegate() const { return delegate_.lock(); }
    // Null empties the slot.
    void setDelegate(const std::shared_ptr<MMJSBridgeDelegate>& delegate);
    // Whether `candidate` is the delegate (usable from the candidate's destructor).
    bool isDelegate(const MMJSBridgeDelegate* candidate) const { return candidate && candidate == delegateIdentity_; }
    // Empties the slot when `candidate` holds it; leaves another holder alone.
    void clearDelegateIfItIs(const MMJSBridgeDelegate* candidate);

    // ---- Page life
    void webViewDidStartLoad(platform::WebView& webView);
    void webViewDidFinishLoad(platform::WebView& webView);
    void webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) {}
    // A fresh page: new identity call, no observers.
    void webViewInitWithBridgeJS(platform::WebView& webView);
    // The ad went: the sound stops, nobody observes the accelerometer any more.
    void adDismissed();
    const std::optional<std::string>& getAlternateURL() const { return alternateURL_; }
    void setAlternateURL(std::optional<std::string> url) { alternateURL_ = std::move(url); }
    void removeAccelerationObserver(platform::WebView& webView);
    bool isObservingAcceleration(const platform::WebView& webView) const;

    // ---- Native to page
    void getLocationForWebView(platform::WebView& webView);
    void getBatteryLevel(platform::WebView& webView);
    void getDeviceID(platform::WebView& webView);
    void getSDKVersion(platform::WebView& webView);
    void getadID(platform::WebView& webView);
    // The angle plus the flip; a sum of 270 is sent as -90.
    void getOrientationAngle(platform::WebView& webView, int angle);
    void setOnExpandStart(platform::WebView& webView);
    void setOnExpandComplete(platform::WebView& webView);
    void setOnCollapseStart(platform::WebView& webView);
    void setOnCollapseComplete(platform::WebView& webView);
    // The device's orientation in degrees (upside down also sets the flip to 180).
    int initOrientation();
    void vibrate();
    void observeAccelerationForWebView(platform::WebView& webView, bool start, double frequency, double shakeThreshold,
                                       double filteringFactor);
    void accelerometerDidAccelerate(platform::Accelerometer& accelerometer,
                                    const platform::Acceleration& acceleration) override;

    // ---- Sound
    // Plays what a page asked for, or stops: the path of a file inside the ad's folder, or
    // nullopt to stop. The audio player installs it; without one nothing sounds.
    using SoundPlayer = std::function<void(const std::optional<std::string>& path)>;
    void setSoundPlayer(SoundPlayer player) { soundPlayer_ = std::move(player); }
    // `file` inside `basePath`; nullopt, "undefined" or a name that leaves the folder stops the sound.
    void playSound(const std::optional<std::string>& file, const std::optional<std::string>& basePath);

    // ---- Links
    // Whether the web view may load the request; the page's controller is the web view's
    // delegate, `basePath` the ad's folder.
    bool webViewShouldStartLoadWithRequest(platform::WebView& webView, const platform::URLRequest& request,
                                           platform::WebViewNavigationType navigationType, MedialetsAdView* adView,
                                           const std::string& basePath);
    // The text after "mmbridge:" up to the first "?".
    static std::string methodFromBridgeURL(const std::string& url);
    // Null without a "?"; else the arguments after the first one: a dictionary, or for
    // "batchedEvents" the list of queued events in order.
    static platform::Value argumentsFromBridgeString(const std::string& text);
    // A page's "mmbridge:" link: read and run once the page's gate lets it in
    // (platform/ui/page_message_gate.h), as processMMBridgeMethod.
    void receiveCall(platform::WebView& webView, const std::string& link, const std::string& basePath);
    // Runs a page's call, when the page belongs to the ad (see the header paragraph).
    void processMMBridgeMethod(const std::string& method, platform::WebView& webView, const platform::Value& arguments,
                               const std::string& basePath);
    // Whether the web view's document is a file inside `basePath` or one of the page
    // controller's own folders, or an HTML string based there.
    static bool pageBelongsToAd(const platform::WebView& webView, const std::string& basePath);
    // Whether `path` lies in `basePath`, the ad folder of the page's controller or one of
    // the controller's own folders.
    static bool pathBelongsToAd(const platform::WebView& webView, const std::string& path, const std::string& basePath);

private:
    // The controller of the page shown in `webView`: its delegate, when that is an ad controller.
    static MedialetsAdViewController* pageController(platform::WebView& webView);
    void send(platform::WebView& webView, std::string_view logLine, const std::string& script);
    // One entry of the dispatch table; a batch's events come back here without a batch of their own.
    void dispatch(const std::string& method, platform::WebView& webView, const platform::Value& arguments,
                  const std::string& basePath, bool insideBatch);
    // Whether the page may track a row of `row` (mm_bridge_page_bounds.h); counts it when so.
    bool mayTrackRow(platform::WebView& webView, const platform::Value& row);
    // Whether the rows the pages tracked and the queue keeps unsent are fewer than the run's bound.
    bool runHasRoomForTrackedRow();
    bool handleMedialetsLink(platform::WebView& webView, const std::string& url, const std::string& basePath);
    bool handleOtherLink(platform::WebView& webView, const platform::URLRequest& request,
                         platform::WebViewNavigationType navigationType, MedialetsAdView* adView,
                         const std::string& basePath);
    void launchApp(platform::WebView& webView, const platform::Value& arguments);
    void playVideo(platform::WebView& webView, const platform::Value& arguments, const std::string& basePath);
    // What the movie player is given for a page's video: a URL as it stands, or a name inside
    // the ad's folder as a file URL; null (logged) for a name that leads out of the ad.
    static std::optional<std::string> adVideoURL(const std::string& video, const std::string& basePath);
    void stopObservingAcceleration();
    std::string makeInitJS() const;

    std::string initJS_;
    std::optional<std::string> alternateURL_;
    std::vector<std::weak_ptr<platform::View>> accelerationObservers_;
    std::weak_ptr<MMJSBridgeDelegate> delegate_;
    const MMJSBridgeDelegate* delegateIdentity_ = nullptr;
    double rollingX_ = 0, rollingY_ = 0, rollingZ_ = 0;
    double filteringFactor_ = 0.1;
    double shakeThreshold_ = 2.0;
    int flip_ = 0;
    SoundPlayer soundPlayer_;
    // The rows the pages had tracked and the queue may still keep unsent (an upper bound).
    std::size_t trackedRowsKept_ = 0;
    // The accelerometer this bridge took, so that its end needs no shared instance.
    std::weak_ptr<platform::Accelerometer> accelerometer_;
};

// The folders whose pages count as the ad's own besides the ad's folder (the HTML
// controller's folder of written resources). The page's controller answers it.
class MMJSBridgePageFolders {
public:
    virtual ~MMJSBridgePageFolders() = default;
    virtual std::vector<std::string> bridgePageFolders() const = 0;
};
