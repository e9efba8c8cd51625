// AdMobPagingScrollView: the paged scroller of a flex ad. Its pages lie side by side in a
// paging scroll view whose content forwards every touch to the container, with a page
// control under them that lights up while the reader scrolls and fades to 0.3 after. Each
// time the middle between two pages is crossed it records "<page>,<seconds since the ad
// first drew>"; those records are its history ("scroll" by default).
//
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/page_control.h"
#include "platform/ui/scroll_view.h"
#include "src/ads/admob/flex/admob_flex_element_views.h"

class AdMobPagingScrollView : public platform::View,
                              public AdMobFlexAdViewProtocol,
                              public platform::ScrollViewDelegate {
public:
    // Make with std::make_shared, then call setNumberOfPagesTouchDelegate.
    AdMobPagingScrollView(platform::Rect frame, unsigned initialPage);

    // Sizes the content for `count` pages, makes the content (forwarding touches to
    // `touchDelegate`) and the page control, replacing earlier ones.
    void setNumberOfPagesTouchDelegate(std::size_t count, std::weak_ptr<platform::Responder> touchDelegate);
    // Adds `view` to the content, moved right by `page` widths.
    void addContentSubviewOnPage(const std::shared_ptr<platform::View>& view, std::size_t page);

    const std::shared_ptr<platform::ScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<platform::PageControl>& pageControl() const { return pageControl_; }
    const std::shared_ptr<AdMobTouchForwardingView>& touchForwardingView() const { return touchForwardingView_; }
    unsigned initialPage() const { return initialPage_; }
    const std::vector<std::string>& storedScrolls() const { return storedScrolls_; }

    // ---- AdMobFlexAdViewProtocol
    platform::Value userInteractionHistory() const override;
    void viewDidAppear() override;
    void setContainerView(std::weak_ptr<AdMobFlexAdContainerView> container) override { container_ = std::move(container); }

    // ---- ScrollViewDelegate
    void scrollViewDidScroll(platform::ScrollView& scrollView) override;
    void scrollViewDidEndDraggingWillDecelerate(platform::ScrollView& scrollView, bool decelerate) override;
    void scrollViewDidEndScrollingAnimation(platform::ScrollView& scrollView) override;

    void touchesBegan(const platform::TouchSet& touches, const platform::Event* event) override;
    std::string kindName() const override { return "AdMobPagingScrollView"; }

private:
    // Fades the page control to 0.3 over a second ("fadePageControl").
    void fadePageControl();

    std::shared_ptr<platform::ScrollView> scrollView_;
    std::shared_ptr<platform::PageControl> pageControl_;
    std::shared_ptr<AdMobTouchForwardingView> touchForwardingView_;
    unsigned initialPage_;
    std::vector<std::string> storedScrolls_;
    std::weak_ptr<AdMobFlexAdContainerView> container_;
};
