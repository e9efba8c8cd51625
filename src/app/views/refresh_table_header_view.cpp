/*
 * Runs the pull-to-refresh header: the owning screen calls setStatus, followDrag,
 * flipImageAnimated and animateActivityView as the list is dragged and refreshed. The header turns
 * each call into label text, an arrow rotation or a spinner state. Refresh times for all lists
 * live in one user-defaults dictionary keyed by list name; setCurrentDate writes and trims it, and
 * showLastUpdateOf reads it. A failure reason is kept in failure_ and replaces the pull text until
 * a Loading status clears it. drawRect places every subview again from the current frame.
 */
#include "src/app/views/refresh_table_header_view.h"

#include <numbers>

#include "platform/foundation/clock.h"
#include "platform/foundation/date.h"
#include "platform/foundation/date_format.h"
#include "platform/foundation/format.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/current_context.h"
#include "platform/ui/graphics_context.h"
#include "platform/ui/image.h"
#include "platform/ui/layer.h"
#include "src/app/services/network_check.h"

namespace {

// Returns nullptr for any value outside the four statuses; setStatus takes that to mean "leave the
// text as it is".
const char* statusText(int status) {
    switch (status) {
        case kRefreshStatusRelease: return "Release to refresh...";
        case kRefreshStatusPull: return "Pull down to refresh...";
        case kRefreshStatusLoading: return "Loading...";
        case kRefreshStatusNoNetwork: return "No Network Connection";
    }
    return nullptr;
}

std::shared_ptr<platform::Label> headerLabel(platform::Rect frame, platform::Font font) {
    auto label = std::make_shared<platform::Label>(frame);
    label->setFont(std::move(font));
    label->setTextColor(RefreshTableHeaderView::textColor());
    label->setBackgroundColor(platform::Color::clearColor());
    label->setOpaque(false);
    label->setTextAlignment(platform::TextAlignment::Center);
    return label;
}

// The colon before the AM/PM marker comes from the pattern itself. The AM and PM symbols are set
// explicitly rather than taken from the locale.
std::string lastUpdatedText(double when) {
    platform::DateFormatter formatter("MM/dd/yyyy hh:mm:a");
    formatter.setAMSymbol("AM");
    formatter.setPMSymbol("PM");
    return platform::format("Last Updated: %@", formatter.stringFromDate(platform::Date{when}));
}

// The list of `stamps` refreshed longest ago.
std::string oldestStamp(const platform::Value& stamps) {
    // This is a linear scan. On a tie, the entry met first in dictionary order stays. An empty
    // dictionary gives an empty name.
    std::string oldest;
    double when = 0;
    bool found = false;
    for (const auto& [list, stamp] : stamps.asDictionary())
        if (!found || stamp.doubleValue() < when) {
            oldest = std::string(list.view());
            when = stamp.doubleValue();
            found = true;
        }
    return oldest;
}

}  // namespace

// The components are given on a 0-255 scale and divided down to 0-1.
platform::Color RefreshTableHeaderView::textColor() {
    return platform::Color::colorWithRedGreenBlueAlpha(87.0 / 255.0, 108.0 / 255.0, 137.0 / 255.0, 1.0);
}

RefreshTableHeaderView::RefreshTableHeaderView(platform::Rect frame) : View(frame) {
    double w = frame.size.width, h = frame.size.height;
    lastUpdatedLabel_ = headerLabel(platform::Rect(0, h - 30, w, 20), platform::Font::systemFontOfSize(12));
    addSubview(lastUpdatedLabel_);
    // Before its list is named and has completed a refresh there is no time to show: a header
    // stamped at its creation would tell the reader of a refresh that never happened.

    placemarkLabel_ = headerLabel(platform::Rect(0, h - 48, w, 20), platform::Font::systemFontOfSize(12));
    placemarkLabel_->setText("");
    addSubview(placemarkLabel_);

    statusLabel_ = headerLabel(platform::Rect(0, h - 48, w, 20), platform::Font::boldSystemFontOfSize(13));
    addSubview(statusLabel_);
    // The status is set only after statusLabel_ exists, because setStatus writes to it. If
    // NetworkCheck already reports no Internet, the header starts with "No Network Connection".
    setStatus(kRefreshStatusPull);

    arrowImage_ = std::make_shared<platform::ImageView>(platform::Rect(25, h - 65, 30, 55));
    arrowImage_->setContentMode(platform::ViewContentMode::ScaleAspectFit);
    arrowImage_->setImage(platform::Image::imageNamed("blueArrow.png"));
    // This starting rotation of pi is the unflipped state that flipImageAnimated toggles against.
    arrowImage_->layer().setTransform(platform::AffineTransform::makeRotation(std::numbers::pi));
    addSubview(arrowImage_);

    activityView_ = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorViewStyle::Gray);
    activityView_->setFrame(platform::Rect(25, h - 38, 20, 20));
    activityView_->setHidesWhenStopped(true);
    addSubview(activityView_);

    isFlipped_ = false;
}

void RefreshTableHeaderView::setStatus(int status) {
    // The network check runs on every call, so even Loading becomes NoNetwork while offline. In
    // that branch failure_ is left untouched.
    if (status == kRefreshStatusNoNetwork || !NetworkCheck::hasInternet()) {
        currentStatus_ = kRefreshStatusNoNetwork;
        statusLabel_->setText(statusText(kRefreshStatusNoNetwork));
        return;
    }
    currentStatus_ = status;
    // Starting a load forgets the earlier failure, so the next Pull shows the normal text again.
    if (status == kRefreshStatusLoading) failure_.clear();
    // For example, a failure_ of "timeout" shows "Not updated: timeout". Release and Loading
    // ignore failure_.
    if (status == kRefreshStatusPull && !failure_.empty()) statusLabel_->setText("Not updated: " + failure_);
    else if (const char* text = statusText(status)) statusLabel_->setText(text);
}

void RefreshTableHeaderView::showLastUpdateOf(const std::string& list) {
    platform::Value stamps = platform::UserDefaults::standardUserDefaults()->dictionaryForKey(kLastRefreshOfListKey);
    // A missing defaults dictionary comes back as a null Value. The lookup is then skipped and the
    // null itself means "no time". A stored value that is not a number also empties the label.
    const platform::Value& when = stamps.isNull() ? stamps : stamps[list];
    lastUpdatedLabel_->setText(when.isNumber() ? lastUpdatedText(when.doubleValue()) : std::string());
}

void RefreshTableHeaderView::setCurrentDate(const std::string& list) {
    double now = platform::Clock::now();
    lastUpdatedLabel_->setText(lastUpdatedText(now));
    auto defaults = platform::UserDefaults::standardUserDefaults();
    platform::Value stamps = defaults->dictionaryForKey(kLastRefreshOfListKey);
    // The first stamp ever written creates the dictionary.
    if (stamps.isNull()) stamps = platform::Value::dictionary();
    stamps.set(list, platform::Value(now));
    // Lists come and go with the feeds (a sub-feed is a list of its own): the least recently
    // refreshed leave once there are more than kListsStamped.
    while (stamps.count() > kListsStamped) stamps.remove(oldestStamp(stamps));
    defaults->setObjectForKey(stamps, kLastRefreshOfListKey);
    // Drops the old single-text key so it is never shown.
    defaults->removeObjectForKey(kLastRefreshKey);
    defaults->synchronize();
}

void RefreshTableHeaderView::showRefreshFailure(const std::string& reason) {
    failure_ = reason;
    // If the header already shows NoNetwork, it keeps that. Otherwise Pull is redisplayed so the
    // failure line appears at once.
    setStatus(currentStatus_ == kRefreshStatusNoNetwork ? kRefreshStatusNoNetwork : kRefreshStatusPull);
}

void RefreshTableHeaderView::flipImageAnimated(bool animated) {
    View::beginAnimationsContext("flipImage", nullptr);
    View::setAnimationDuration(animated ? 0.18 : 0.0);
    // The arrow is set to an absolute angle, not turned by an increment. When flipped, it goes
    // back to pi (the start); otherwise it goes to 2pi. The flag toggles after the commit.
    double angle = isFlipped_ ? std::numbers::pi : 2 * std::numbers::pi;
    arrowImage_->layer().setTransform(platform::AffineTransform::makeRotation(angle));
    View::commitAnimations();
    isFlipped_ = !isFlipped_;
}

void RefreshTableHeaderView::animateActivityView(bool animate) {
    if (animate) {
        activityView_->startAnimating();
        arrowImage_->setHidden(true);
        // Going through setStatus means an offline device shows No Network rather than Loading.
        // Stopping the spinner leaves the status to the screen.
        setStatus(kRefreshStatusLoading);
    } else {
        activityView_->stopAnimating();
        arrowImage_->setHidden(false);
    }
}

// Toggles by the spinner's own state, not by currentStatus_.
void RefreshTableHeaderView::toggleActivityView() { animateActivityView(!activityView_->isAnimating()); }

void RefreshTableHeaderView::drawRect(const platform::Rect& rect) {
    if (auto context = platform::GraphicsGetCurrentContext()) {
        platform::Rect b = bounds();
        context->setStrokeColor(textColor());
        context->setLineWidth(1);
        context->beginPath();
        // Drawing at height minus one keeps the one-point line inside the bounds.
        context->moveToPoint(0, b.size.height - 1);
        context->addLineToPoint(b.size.width, b.size.height - 1);
        context->strokePath();
    }
    double h = frame().size.height, w = frame().size.width;
    // These positions differ from the constructor's: the status line moves up to h-58, and the
    // placemark goes below the last-update line at h-22.
    lastUpdatedLabel_->setFrame(platform::Rect(0, h - 40, w, 20));
    statusLabel_->setFrame(platform::Rect(0, h - 58, w, 20));
    placemarkLabel_->setFrame(platform::Rect(0, h - 22, w, 20));
    arrowImage_->setFrame(platform::Rect(25, h - 65, 30, 55));
    activityView_->setFrame(platform::Rect(25, h - 38, 20, 20));
}

void RefreshTableHeaderView::describeAttributes(std::vector<std::string>& out) const {
    out.push_back(platform::format("status=%d", currentStatus_));
}

void RefreshTableHeaderView::followDrag(double y, double trigger, bool loading) {
    // Pulling means strictly between -trigger and 0. With a trigger of 65, y=-30 is pulling and
    // y=-70 is past the trigger.
    bool pulling = y > -trigger && y < 0;
    bool offline = currentStatus_ == kRefreshStatusNoNetwork;
    // The arrow turns back only while nothing loads, so it stays put during a refresh.
    if (isFlipped_ && pulling && !loading) {
        flipImageAnimated(true);
        // While offline the arrow still turns, but "No Network Connection" stays.
        if (!offline) setStatus(kRefreshStatusPull);
    } else if (!isFlipped_ && y < -trigger) {
        flipImageAnimated(true);
        if (!offline) setStatus(kRefreshStatusRelease);
    }
}

// Only the top inset changes; the others keep their values.
void RefreshTableHeaderView::holdOpenWhileLoading(platform::ScrollView& scrollView, double inset) {
    platform::View::beginAnimationsContext("pullToRefresh", nullptr);
    platform::View::setAnimationDuration(0.2);
    platform::EdgeInsets insets = scrollView.contentInset();
    insets.top = inset;
    scrollView.setContentInset(insets);
    platform::View::commitAnimations();
}
