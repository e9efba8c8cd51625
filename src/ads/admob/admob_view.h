// AdMobView: the AdMob banner, the library's public face. The host makes one with
// requestAdWithDelegate (or a size), places it in its own views and answers AdMobDelegate;
// requests, refresh, drawing and clicks run behind it. The first ad request starts as the
// banner is made, before the host has placed it.
//
//   auto banner = AdMobView::requestAdWithDelegate(strip);   // 320 x 48, format "bar"
//   banner->setFrame(platform::Rect(0, 0, 320, 50));
//   parent->addSubview(banner);
//
// The banner owns its AdMobController; the delegate is held weakly, so the host clears it
// (setDelegate({})) or simply lets it go before the banner. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/view.h"
#include "src/ads/admob/admob_delegate.h"

class AdMobController;

class AdMobView : public platform::View {
public:
    static std::shared_ptr<AdMobView> requestAdWithDelegate(std::weak_ptr<AdMobDelegate> delegate);
    // A size of exactly 320 x 48 asks for the "bar" format, any other for "view".
    static std::shared_ptr<AdMobView> requestAdOfSizeWithDelegate(platform::Size size,
                                                                 std::weak_ptr<AdMobDelegate> delegate);
    // The library's version, "20100614".
    static std::string version();

    std::shared_ptr<AdMobDelegate> delegate() const;
    void setDelegate(std::weak_ptr<AdMobDelegate> delegate);
    // A new ad now, unless the ad on show carries the server's refresh interval.
    void requestFreshAd();

    const std::shared_ptr<AdMobController>& controller() const { return controller_; }

    std::string kindName() const override { return "AdMobView"; }

protected:
    explicit AdMobView(platform::Rect frame) : platform::View(frame) {}
    std::shared_ptr<AdMobController> controller_;
};

// The class actually made: it tells its controller of size changes and layouts.
class AdMobViewInternal : public AdMobView {
public:
    explicit AdMobViewInternal(platform::Rect frame) : AdMobView(frame) {}
    ~AdMobViewInternal() override;

    void setController(std::shared_ptr<AdMobController> controller) { controller_ = std::move(controller); }

    void layoutSubviews() override;
    void setFrame(const platform::Rect& frame) override;
    void setBounds(const platform::Rect& bounds) override;
};
