// MMAd: one Millennial ad page: the HTML of one reply, shown in one of the ad view's web
// views, and the conversation the client holds with it. The page steers the client
// through script functions it may define ("overlayTitle()", "shouldShowModal()", ...);
// each query evaluates the function in the page and reads the text it returns. An empty
// text is no answer and gives the query's default; a page made without text, web view or
// ad view answers every query with its default and runs nothing.
//
// While it lives the page polls "shouldResizeAdTo()" every second (until it has no
// answer) and, between startCloseOverlayTimer and stopCloseOverlayTimer,
// "shouldCloseOverlay()". When its ad view wants accelerometer samples it takes the shared
// accelerometer and hands samples to "didAccelerate(x,y,z)" once the page has loaded and
// said it wants them; it gives the accelerometer up when it goes, if it still holds it.
//
//   auto page = MMAd::initWithAdContentsWebViewAdView(replyText, webView, adView);
//   page->htmlDidLoad();                 // the ad view, when the web view finished
//   std::string title = page->overlayTitle();
//
// Owned by its ad view (which it holds weakly); its timers hold it weakly too, so a
// replaced page stops polling when its owner lets it go. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/device/accelerometer.h"
#include "platform/foundation/timer.h"
#include "platform/foundation/url.h"
#include "platform/ui/color.h"
#include "platform/ui/geometry.h"
#include "platform/ui/view_animation.h"
#include "platform/ui/web_view.h"

class MMGenericAdView;

class MMAd : public platform::AccelerometerDelegate, public std::enable_shared_from_this<MMAd> {
public:
    // The style put in front of every reply text.
    static constexpr const char* kStylePrefix =
        "<style type=\"text/css\">body{ margin-left:auto; margin-right:auto; margin:0; padding:0; text-align:left;}</style>";

    // initWithAdContents:webView:adView: — loads the page and starts its resize poll, unless
    // one of the three is missing (then the page stays empty).
    static std::shared_ptr<MMAd> initWithAdContentsWebViewAdView(const std::optional<std::string>& contents,
                                                                 const std::shared_ptr<platform::WebView>& webView,
                                                                 const std::shared_ptr<MMGenericAdView>& adView);
    MMAd() = default;
    ~MMAd() override;
    MMAd(const MMAd&) = delete;
    MMAd& operator=(const MMAd&) = delete;

    const std::string& ad() const { return ad_; }
    const std::shared_ptr<platform::WebView>& webView() const { return webView_; }
    std::shared_ptr<MMGenericAdView> adView() const { return adView_.lock(); }
    bool htmlHasLoaded() const { return htmlHasLoaded_; }
    bool accelerometerIsEnabled() const { return accelerometerIsEnabled_; }
    double accelX() const { return accelX_; }
    double accelY() const { return accelY_; }
    double accelZ() const { return accelZ_; }
    const std::shared_ptr<platform::Timer>& shouldCloseOverlayTimer() const { return shouldCloseOverlayTimer_; }
    const std::shared_ptr<platform::Timer>& shouldResizeAdToTimer() const { return shouldResizeAdToTimer_; }

    void htmlDidLoad() { htmlHasLoaded_ = true; }
    // The crossfade's end messages, which the page hears and leaves alone.
    void crossfadeDidEnd1() {}
    void crossfadeDidEnd2() {}
    void loadHTML();
    void startCloseOverlayTimer();
    void stopCloseOverlayTimer();

    // ---- The page's answers (defaults in brackets: no web view / empty answer)
    double transitionDuration();          // 2.0 / 2.0
    bool shouldAccelerate();              // NO / NO, kept once YES
    platform::Color titlebarColor();      // black / black
    platform::Color modalBorderColor();   // black / black
    std::string overlayTransition();      // "" / ""
    bool shouldMakeOverlayTransparent();  // NO / NO, kept once YES
    std::string overlayTitle();           // "Advertisement" / "Advertisement"
    bool showTitlebar();                  // YES / YES, kept once YES
    double alphaForModalBorder();         // 1.0 / 1.0
    bool shouldShowModal();               // YES / NO, kept once YES
    platform::Point modalLocation();      // (0, 0) / (0, 0)
    platform::Size modalSize();           // (0, 0) / (0, 0)
    std::optional<platform::URL> openURL();  // none / none; none (logged) for a file address

    // The view transition a transition name asks for: "CurlUp", "CurlDown", "FlipRight",
    // "FlipLeft"; none for the four slides; curl down for anything else.
    static platform::ViewAnimationTransition transitionFromHeader(const std::string& name);
    // Whether a page of this HTML, loaded in a fresh web view, answers shouldShowModal()
    // true at once.
    static bool showModalOverlay(const std::string& html);
    // Logs the main answers (a debugging aid).
    void test();

    // A sample from the shared accelerometer.
    void accelerometerDidAccelerate(platform::Accelerometer& accelerometer,
                                    const platform::Acceleration& acceleration) override;
    void didAccelerate(const platform::Acceleration& acceleration);

private:
    // The page's answer to `script`; nullopt without a web view.
    std::optional<std::string> ask(const std::string& script);
    // A boolean kept once the page has answered it true.
    bool askKept(bool& kept, const char* script, bool noWebView);
    void shouldResizeAdTo();
    void shouldCloseOverlay();

    std::string ad_;
    std::shared_ptr<platform::WebView> webView_;
    std::weak_ptr<MMGenericAdView> adView_;
    bool shouldAccelerate_ = false;
    bool shouldShowTitlebar_ = false;
    bool shouldShowFullscreenOverlay_ = false;
    bool shouldShowModal_ = false;
    bool shouldMakeOverlayTransparent_ = false;
    double accelX_ = 0;
    double accelY_ = 0;
    double accelZ_ = 0;
    bool accelerometerIsEnabled_ = false;
    bool htmlHasLoaded_ = false;
    std::shared_ptr<platform::Timer> shouldCloseOverlayTimer_;
    std::shared_ptr<platform::Timer> shouldResizeAdToTimer_;
};
