/*
 * Builds the slideshow ad page in code and feeds it from the ad's resources. readOtherResources
 * fills the images, title and timeout; loadView lays out the slideshow, skip button and labels at
 * fixed positions; refresh pushes the resources into those views and arms the button. refresh runs
 * on viewWillAppear and after a successful load. The button's delayed enable is a main run loop
 * perform keyed by this object and "enable", cancelled before each new one and when the page
 * leaves or is tapped.
 */
#include "src/ads/medialets/ads/mm_kb_view_ad_controller.h"

#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/button.h"
#include "platform/ui/font.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "src/ads/medialets/ads/mm_cached_ad.h"
#include "src/ads/medialets/ads/mm_kb_view.h"
#include "src/ads/medialets/ads/mm_touch_tracking.h"

namespace {

constexpr double kCancelEnabledAfterSeconds = 3.0;
constexpr const char* kEnableSelector = "enable";

std::shared_ptr<platform::Label> clearLabel(platform::Rect frame, const std::string& text, double fontSize) {
    auto label = std::make_shared<platform::Label>(frame);
    label->setText(text);
    label->setFont(platform::Font::systemFontOfSize(fontSize));
    label->setBackgroundColor(platform::Color::clearColor());
    return label;
}

}  // namespace

void MMKBViewAdController::loadResourcesFromDict(const platform::Value& dictionary) {
    // A null dictionary changes nothing, not even the base class's resources.
    if (dictionary.isNull()) return;
    MedialetsAdViewController::loadResourcesFromDict(dictionary);
    readOtherResources(dictionary["otherResources"]);
}

void MMKBViewAdController::setAd(std::shared_ptr<MMCachedAd> ad) {
    MMAnimatedAdViewController::setAd(ad);
    if (ad) readOtherResources(ad->otherResources);
}

void MMKBViewAdController::readOtherResources(const platform::Value& resources) {
    // Entries that are not data, or that do not decode as images, are skipped, so images_ may be
    // shorter than the list.
    images_.clear();
    if (const platform::Array* items = resources["images"].arrayIf()) {
        for (const auto& item : *items) {
            const platform::Data* bytes = item.dataIf();
            if (auto image = bytes ? platform::Image::imageWithData(*bytes) : nullptr) images_.push_back(image);
        }
    }
    const platform::Value& title = resources["titleString"];
    titleString_ = title.isString() ? std::optional<std::string>(title.stringValue()) : std::nullopt;
    timeoutInterval_ = resources["timeoutInterval"].doubleValue();
}

void MMKBViewAdController::loadView() {
    auto page = std::make_shared<platform::View>(platform::Screen::applicationFrame());
    page->setBackgroundColor(platform::Color::colorWithWhiteAlpha(0.35, 1));
    page->setAutoresizesSubviews(true);

    // Frames are fixed point values, not derived from the application frame.
    kbView_ = std::make_shared<MMKBView>(platform::Rect(20, 111, 280, 303));
    kbView_->setBackgroundColor(platform::Color::blackColor());
    page->addSubview(kbView_);

    cancelButton_ = platform::Button::buttonWithType(platform::ButtonType::DetailDisclosure);
    cancelButton_->setFrame(platform::Rect(265, 39, 29, 15));
    cancelButton_->addTargetActionForControlEvents(
        selfController(),
        [weak = std::weak_ptr(selfController())](platform::Control&, const platform::Event*) {
            if (auto self = platform::pointerCast<MMKBViewAdController>(weak.lock())) self->returnToApp();
        },
        platform::ControlEvent::TouchUpInside);
    page->addSubview(cancelButton_);

    skipLabel_ = clearLabel(platform::Rect(185, 36, 75, 21), "Skip this ad", 14);
    page->addSubview(skipLabel_);
    titleLabel_ = clearLabel(platform::Rect(20, 74, 280, 15), "", 18);
    page->addSubview(titleLabel_);
    setView(page);
}

void MMKBViewAdController::viewDidLoad() {
    MedialetsAdViewController::viewDidLoad();
    auto self = selfController();
    MMTouchTracking::tellObjectAboutTouchInRectOfView(self, kbView_->bounds(), *kbView_);
    MMTouchTracking::tellObjectAboutTouchInRectOfView(self, titleLabel_->bounds(), *titleLabel_);
}

void MMKBViewAdController::viewWillAppear(bool) { refresh(); }

void MMKBViewAdController::loadAdViewController() {
    MedialetsAdViewController::loadAdViewController();
    if (loaded()) refresh();
}

void MMKBViewAdController::refresh() {
    // Before loadView there are no views to fill; viewWillAppear refreshes again later.
    if (!isViewLoaded()) return;
    cancelButton_->setEnabled(false);
    titleLabel_->setText(titleString_.value_or(""));
    kbView_->setImages(images_);
    // Cancelling first leaves one pending enable, so repeated refreshes count the 3 seconds from
    // the last one.
    cancelPendingEnable();
    platform::RunLoop::main().performAfterDelay(this, kEnableSelector, kCancelEnabledAfterSeconds,
                                                [button = std::weak_ptr(cancelButton_)] {
                                                    // The button is held weakly; if it is gone, the
                                                    // enable does nothing.
                                                    if (auto b = button.lock()) b->setEnabled(true);
                                                });
}

void MMKBViewAdController::cancelPendingEnable() { platform::RunLoop::main().cancelPerforms(this, kEnableSelector); }

void MMKBViewAdController::returnToApp() {
    auto keep = selfController();
    // A pending enable must not fire on a page that is being unloaded.
    cancelPendingEnable();
    unloadAdViewController();
}

void MMKBViewAdController::performTouchAction() {
    auto keep = selfController();
    cancelPendingEnable();
    // The slideshow stops after its current cross-fade, before the base click-through runs.
    stopAnimation(keep);
    MedialetsAdViewController::performTouchAction();
}

void MMKBViewAdController::timerStop() {
    auto keep = selfController();
    postNotification(kMMADDidTimeout);
    unloadAdViewController();
}

void MMKBViewAdController::startAnimation() {
    if (kbView_) kbView_->startAnimation();
}

void MMKBViewAdController::stopAnimation() {
    if (kbView_) kbView_->stopAnimation();
}
