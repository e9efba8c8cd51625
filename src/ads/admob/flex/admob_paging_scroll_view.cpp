/*
 * Lays out a flex ad's pages side by side in a horizontally paging scroll view, with a small page
 * control over its bottom edge. The constructor makes only the scroller;
 * setNumberOfPagesTouchDelegate must run before any content is added, because it sizes the
 * content, makes the touch-forwarding content view and makes the page control. Scroll callbacks
 * derive the current page from the offset, log each change with the time since the container first
 * rendered, and brighten the page control. The end of a drag or of an animation fades the control
 * again. viewDidAppear jumps to the initial page without animation.
 */
#include "src/ads/admob/flex/admob_paging_scroll_view.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/foundation/format.h"
#include "platform/foundation/pointer_cast.h"
#include "src/ads/admob/flex/admob_flex_ad_container_view.h"

namespace {
constexpr double kPageControlHeight = 12;
constexpr double kPageControlRestingAlpha = 0.3;
constexpr double kPageControlScale = 0.7;
constexpr double kFadeSeconds = 1.0;
}  // namespace

AdMobPagingScrollView::AdMobPagingScrollView(platform::Rect frame, unsigned initialPage)
    : platform::View(frame), initialPage_(initialPage) {
    setUiTag("scroll");
    scrollView_ = std::make_shared<platform::ScrollView>(bounds());
    scrollView_->setPagingEnabled(true);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setShowsVerticalScrollIndicator(false);
    scrollView_->setScrollsToTop(false);
    scrollView_->setCanCancelContentTouches(true);
    scrollView_->setDelaysContentTouches(true);
    addSubview(scrollView_);
}

void AdMobPagingScrollView::setNumberOfPagesTouchDelegate(std::size_t count,
                                                          std::weak_ptr<platform::Responder> touchDelegate) {
    // Set here rather than in the constructor because it needs the view's shared pointer.
    scrollView_->setDelegate(platform::pointerCast<AdMobPagingScrollView>(selfView()));
    platform::Size page = bounds().size;
    // For example, 3 pages of 320×50 give 960×50 of content.
    platform::Size content{double(count) * page.width, page.height};
    scrollView_->setContentSize(content);

    if (touchForwardingView_) touchForwardingView_->removeFromSuperview();
    // The forwarding view spans the whole content and sits at index 0, below any other subviews of
    // the scroller.
    touchForwardingView_ = std::make_shared<AdMobTouchForwardingView>(platform::Rect({0, 0}, content), std::move(touchDelegate));
    scrollView_->insertSubviewAtIndex(touchForwardingView_, 0);

    if (pageControl_) pageControl_->removeFromSuperview();
    pageControl_ = std::make_shared<platform::PageControl>();
    double controlWidth = pageControl_->sizeForNumberOfPages(long(count)).width;
    // The control is centred across one page and pinned to the bottom. For example, a 320-point
    // page and a 60-point control give x = 130 and y = height − 12.
    pageControl_->setFrame({(page.width - controlWidth) / 2, page.height - kPageControlHeight, controlWidth,
                            kPageControlHeight});
    pageControl_->setHidesForSinglePage(true);
    pageControl_->setNumberOfPages(long(count));
    // The initial page is not checked against count here.
    pageControl_->setCurrentPage(long(initialPage_));
    pageControl_->setAlpha(kPageControlRestingAlpha);
    pageControl_->setTransform(platform::AffineTransform::makeScale(kPageControlScale, kPageControlScale));
    // The control takes no touches, so they reach the scroller beneath it.
    pageControl_->setUserInteractionEnabled(false);
    addSubview(pageControl_);
}

void AdMobPagingScrollView::addContentSubviewOnPage(const std::shared_ptr<platform::View>& view, std::size_t page) {
    if (!view || !touchForwardingView_) return;
    platform::Rect frame = view->frame();
    // The view's own frame is shifted by whole scroller widths. For example, x = 10 on page 2 with
    // a width of 320 becomes x = 650.
    view->setFrame(frame.offset(double(page) * scrollView_->bounds().size.width, 0));
    touchForwardingView_->addSubview(view);
}

platform::Value AdMobPagingScrollView::userInteractionHistory() const {
    platform::Array records;
    for (const auto& record : storedScrolls_) records.push_back(platform::Value(record));
    return platform::Value::array(std::move(records));
}

void AdMobPagingScrollView::viewDidAppear() {
    // Not animated, so the ad appears already on its initial page.
    scrollView_->setContentOffsetAnimated({double(initialPage_) * scrollView_->bounds().size.width, 0}, false);
    if (pageControl_) {
        pageControl_->setAlpha(1);
        fadePageControl();
    }
    addAnimationTo(*this);
}

void AdMobPagingScrollView::scrollViewDidScroll(platform::ScrollView& scrollView) {
    double width = scrollView.bounds().size.width;
    if (!pageControl_ || !(width > 0)) return;
    // Subtracting half a width makes the page change at the midpoint. With a width of 320, an
    // offset of 159 gives floor(−0.003) + 1 = 0 and an offset of 161 gives floor(0.003) + 1 = 1.
    double exactPage = std::floor((scrollView.contentOffset().x - width / 2) / width) + 1;
    if (!std::isfinite(exactPage)) return;  // an offset or width without end names no page
    // A page too far for the record's number (a width of almost nothing) is held at its end.
    long page = long(std::clamp(exactPage, double(std::numeric_limits<int>::min()),
                                double(std::numeric_limits<int>::max())));
    // A record is added only when the page changes, so scrolling within a page logs nothing.
    if (page != pageControl_->currentPage()) {
        auto container = container_.lock();
        double seconds = container ? container->timeIntervalSinceFirstRender() : 0;
        storedScrolls_.push_back(platform::format("%i,%f", int(page), seconds));
        pageControl_->setCurrentPage(page);
    }
    // The control is lit while the finger drives the scroll; during deceleration it is left alone
    // so that the fade can run.
    if (!scrollView.isDecelerating()) pageControl_->setAlpha(1);
}

void AdMobPagingScrollView::scrollViewDidEndDraggingWillDecelerate(platform::ScrollView&, bool) { fadePageControl(); }

void AdMobPagingScrollView::scrollViewDidEndScrollingAnimation(platform::ScrollView&) { fadePageControl(); }

void AdMobPagingScrollView::touchesBegan(const platform::TouchSet& touches, const platform::Event* event) {
    if (pageControl_) pageControl_->setAlpha(1);
    platform::View::touchesBegan(touches, event);
}

void AdMobPagingScrollView::fadePageControl() {
    if (!pageControl_) return;
    // beginsFromCurrentState lets a fade start partway through a brightening.
    platform::View::beginAnimationsContext("fadePageControl", nullptr);
    platform::View::setAnimationDuration(kFadeSeconds);
    platform::View::setAnimationCurve(platform::ViewAnimationCurve::EaseIn);
    platform::View::setAnimationBeginsFromCurrentState(true);
    pageControl_->setAlpha(kPageControlRestingAlpha);
    platform::View::commitAnimations();
}
