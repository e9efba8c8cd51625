// MillennialAdView: the public face of the Millennial Media ad client. The host creates one
// with adWithFrameTypeApidDelegate, adds it to its ad area and hears about it through its
// MMAdDelegate; everything else (the request, the page, refresh, taps and overlays) runs
// inside the view:
//
//   auto ad = MillennialAdView::adWithFrameTypeApidDelegate({0, 0, 320, 50}, 2, "28911", strip);
//   stripView->addSubview(ad);           // it has already sent its first request
//
// The type chooses the kind and the name the server hears: 1 to 3 are banners (top,
// bottom, rectangle) in the given frame, 4 and 5 full-screen ads (launch, transition)
// with a zero frame, anything else a top banner. A null delegate is refused with the
// exception "Invalid delegate" ("delegate must not be nil").
//
// The delegate is held weakly. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/view.h"
#include "src/ads/millennial/mm_ad_delegate.h"

class MillennialAdView : public platform::View {
public:
    static std::shared_ptr<MillennialAdView> adWithFrameTypeApidDelegate(const platform::Rect& frame, int type,
                                                                         const std::string& apid,
                                                                         const std::shared_ptr<MMAdDelegate>& delegate);
    static std::string version();

    explicit MillennialAdView(platform::Rect frame = {}) : View(frame) {}

    std::shared_ptr<MMAdDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<MMAdDelegate> delegate) { delegate_ = std::move(delegate); }

    // Nothing at this level; the generic ad view gives them their behaviour.
    virtual void refreshAd() {}
    virtual void enableAdRefresh() {}
    virtual void disableAdRefresh() {}
    virtual void startConversionTrackerWithGoalId(const std::string& goalId) {}

    std::string kindName() const override { return "MillennialAdView"; }

private:
    std::weak_ptr<MMAdDelegate> delegate_;
};
