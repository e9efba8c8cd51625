// FlurryAdListView: the drawer along the bottom of an ad canvas page: a tab and up to five
// rows of further ads that the user drags up and down between two limits. The page's web
// view follows it: every applied move changes the web view's height by the same amount,
// so the page always ends where the drawer begins. A tap (a touch without a drag) opens a
// closed drawer to its upper limit and closes an open one to its lower limit.
//
//   drawer->setUpperLocationLimit(211);
//   drawer->setLowerLocationLimit(451);
//   drawer->setWebView(webView);
//   drawer->dragToYPosition(211);      // fully open; the web view shrinks by the move
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/ui/view.h"

class FlurryAdListView : public platform::View {
public:
    explicit FlurryAdListView(const platform::Rect& frame);

    // Moves by dy, kept within [upper, lower] limit.
    void dragByYDisplacement(double dy);
    void dragToYPosition(double y);
    void updateWebViewFrame(double dh);

    void touchesBegan(const platform::TouchSet& touches, const platform::Event* event) override;
    void touchesMoved(const platform::TouchSet& touches, const platform::Event* event) override;
    void touchesEnded(const platform::TouchSet& touches, const platform::Event* event) override;
    void touchesCancelled(const platform::TouchSet& touches, const platform::Event* event) override;

    std::int32_t upperLocationLimit() const { return upperLocationLimit_; }
    void setUpperLocationLimit(std::int32_t limit) { upperLocationLimit_ = limit; }
    std::int32_t lowerLocationLimit() const { return lowerLocationLimit_; }
    void setLowerLocationLimit(std::int32_t limit) { lowerLocationLimit_ = limit; }
    std::shared_ptr<platform::View> webView() const { return webView_.lock(); }
    void setWebView(const std::shared_ptr<platform::View>& webView) { webView_ = webView; }
    bool dragInProgress() const { return dragInProgress_; }

    std::string kindName() const override { return "FlurryAdListView"; }

private:
    platform::Point touchLocation(const platform::TouchSet& touches) const;

    platform::Point lastLocation_;
    bool dragInProgress_ = false;
    std::int32_t upperLocationLimit_ = 0;
    std::int32_t lowerLocationLimit_ = 0;
    std::weak_ptr<platform::View> webView_;
};
