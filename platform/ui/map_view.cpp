/*
 * Lays out annotation views over a map without tiles. Coordinates map linearly into the bounds
 * through the current region, and each annotation's view is made lazily in the layout pass, asked
 * of the delegate with a red pin as fallback. views_ keys views by annotation pointer; a removed
 * annotation's view goes to a queue for its reuse identifier. The single selected_ annotation
 * drives the views' selected flags, hence their callouts. Loading is simulated across two posted
 * run-loop passes after the first move into a window, with drivers to finish or fail a held load.
 */
#include "platform/ui/map_view.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/foundation/format.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/control.h"
#include "platform/ui/label.h"

namespace platform {

namespace {

// The size every new annotation view starts with; layout keeps each view's own size when it places
// it.
constexpr double kPinWidth = 32, kPinHeight = 39;

// The name used in the screen dump; a value outside the three cases falls back to red.
const char* colorName(PinAnnotationColor color) {
    switch (color) {
        case PinAnnotationColor::Red: return "red";
        case PinAnnotationColor::Green: return "green";
        case PinAnnotationColor::Purple: return "purple";
    }
    return "red";
}

}  // namespace

// ---- AnnotationView

AnnotationView::AnnotationView(std::shared_ptr<MapAnnotation> annotation, std::string reuseIdentifier)
    : View(Rect(0, 0, kPinWidth, kPinHeight)), annotation_(std::move(annotation)), reuseIdentifier_(std::move(reuseIdentifier)) {}

// The title is listed whenever the annotation has one, the subtitle only while the callout shows.
void AnnotationView::describeAttributes(std::vector<std::string>& out) const {
    if (annotation_)
        if (auto t = annotation_->title()) out.push_back("title=" + quoted(*t));
    if (!reuseIdentifier_.empty()) out.push_back("reuse=" + quoted(reuseIdentifier_));
    if (isCalloutShown()) {
        out.push_back("callout");
        if (annotation_)
            if (auto s = annotation_->subtitle()) out.push_back("subtitle=" + quoted(*s));
    }
}

// The accessories are listed after the real subviews without being added as subviews, so they
// appear in the dump only while the callout shows.
std::vector<std::shared_ptr<View>> AnnotationView::describedSubviews() const {
    // The callout's accessories show only while the callout does.
    std::vector<std::shared_ptr<View>> shown = subviews();
    if (isCalloutShown()) {
        if (leftAccessory_) shown.push_back(leftAccessory_);
        if (rightAccessory_) shown.push_back(rightAccessory_);
    }
    return shown;
}

PinAnnotationView::PinAnnotationView(std::shared_ptr<MapAnnotation> annotation, std::string reuseIdentifier)
    : AnnotationView(std::move(annotation), std::move(reuseIdentifier)) {}

// The pin's colour and drop flag are listed before the base attributes.
void PinAnnotationView::describeAttributes(std::vector<std::string>& out) const {
    out.push_back(std::string("pin=") + colorName(pinColor_));
    if (animatesDrop_) out.push_back("drop");
    AnnotationView::describeAttributes(out);
}

// ---- MapView

MapView::MapView(Rect frame) : View(frame) { setClipsToBounds(true); }

MapView::~MapView() = default;

// `animated` is ignored: the region changes at once and the next layout pass moves every
// annotation view to it.
void MapView::setRegionAnimated(const CoordinateRegion& region, bool animated) {
    region_ = region;
    setNeedsLayout();
}

CoordinateRegion MapView::regionThatFits(const CoordinateRegion& region) const {
    Size size = bounds().size;
    // With empty bounds there are no proportions to match, so the region comes back unchanged, not
    // even widened to the minimum span.
    if (!(size.width > 0 && size.height > 0)) return region;
    // Degrees of latitude per degree of longitude over the same distance at the centre
    // (held above zero near the poles).
    double squash = std::max(0.01, std::cos(region.center.latitude * std::numbers::pi / 180));
    // Negative spans are taken by magnitude and raised to at least the minimum.
    double latitudeDelta = std::max(std::abs(region.span.latitudeDelta), kMinimumMapSpanDegrees);
    double longitudeDelta = std::max(std::abs(region.span.longitudeDelta), kMinimumMapSpanDegrees);
    // Points per degree of longitude: the tighter of what each span leaves, so both fit.
    double scale = std::min(size.width / longitudeDelta, size.height * squash / latitudeDelta);
    // Example: a 320x460 view at the equator (squash 1) asked for 0.01 by 0.01 degrees gets scale
    // min(32000, 46000) = 32000, so a span of 460/32000 = 0.014375 latitude by 0.01 longitude; the
    // caps keep it within 180 by 360.
    CoordinateSpan span{std::min(size.height * squash / scale, 180.0), std::min(size.width / scale, 360.0)};
    return {region.center, span};
}

void MapView::addAnnotation(std::shared_ptr<MapAnnotation> annotation) {
    // Null, and an annotation already present (the same pointer), are ignored, so each annotation
    // appears once.
    if (!annotation || std::find(annotations_.begin(), annotations_.end(), annotation) != annotations_.end()) return;
    annotations_.push_back(std::move(annotation));
    setNeedsLayout();
}

void MapView::addAnnotations(const std::vector<std::shared_ptr<MapAnnotation>>& annotations) {
    for (const auto& a : annotations) addAnnotation(a);
}

void MapView::removeAnnotation(const std::shared_ptr<MapAnnotation>& annotation) {
    auto it = std::find(annotations_.begin(), annotations_.end(), annotation);
    if (it == annotations_.end()) return;
    annotations_.erase(it);
    if (selected_ == annotation) selected_.reset();
    // An annotation never laid out has no view, so nothing is queued for it.
    auto view = views_.find(annotation.get());
    if (view == views_.end()) return;
    auto reusable = view->second;
    views_.erase(view);
    reusable->removeFromSuperview();
    // Unselected before queuing, so a reused view does not come back with the old callout showing.
    reusable->setSelected(false);
    reuseQueues_[reusable->reuseIdentifier()].push_back(reusable);
}

std::shared_ptr<AnnotationView> MapView::viewForAnnotation(const std::shared_ptr<MapAnnotation>& annotation) const {
    auto it = views_.find(annotation.get());
    return it == views_.end() ? nullptr : it->second;
}

std::shared_ptr<AnnotationView> MapView::dequeueReusableAnnotationViewWithIdentifier(const std::string& identifier) {
    auto it = reuseQueues_.find(identifier);
    if (it == reuseQueues_.end() || it->second.empty()) return nullptr;
    // Last in, first out: the most recently recycled view comes back first.
    auto view = it->second.back();
    it->second.pop_back();
    view->prepareForReuse();
    return view;
}

void MapView::selectAnnotationAnimated(const std::shared_ptr<MapAnnotation>& annotation, bool animated) {
    // Null, or an annotation not on the map, leaves the selection as it was.
    if (!annotation || std::find(annotations_.begin(), annotations_.end(), annotation) == annotations_.end()) return;
    if (selected_ && selected_ != annotation) deselectAnnotationAnimated(selected_, animated);
    selected_ = annotation;
    // Without a view yet the selection is still recorded; makeView applies it when the view is
    // built.
    if (auto view = viewForAnnotation(annotation)) view->setSelected(true);
}

void MapView::deselectAnnotationAnimated(const std::shared_ptr<MapAnnotation>& annotation, bool animated) {
    // Does nothing unless the annotation is the selected one.
    if (!annotation || selected_ != annotation) return;
    auto deselected = std::move(selected_);  // `annotation` may be a reference to selected_
    if (auto view = viewForAnnotation(deselected)) view->setSelected(false);
}

std::vector<std::shared_ptr<MapAnnotation>> MapView::selectedAnnotations() const {
    if (!selected_) return {};
    return {selected_};
}

std::shared_ptr<AnnotationView> MapView::makeView(const std::shared_ptr<MapAnnotation>& annotation) {
    std::shared_ptr<AnnotationView> view;
    // Whatever view the delegate returns, setAnnotation below binds it to this annotation.
    if (auto d = delegate()) view = d->mapViewViewForAnnotation(*this, annotation);
    if (!view) view = std::make_shared<PinAnnotationView>(annotation, "");
    view->setAnnotation(annotation);
    view->setSelected(selected_ == annotation);
    return view;
}

// West edge maps to x 0 and north edge to y 0. Example: centre longitude 10, span 2, width 320:
// longitude 10.5 gives (10.5 - 9) / 2 * 320 = 240. A span of zero or less puts every coordinate in
// the middle.
Point MapView::pointForCoordinate(LocationCoordinate2D c) const {
    Size size = bounds().size;
    const CoordinateSpan& span = region_.span;
    double x = span.longitudeDelta > 0
                   ? (c.longitude - (region_.center.longitude - span.longitudeDelta / 2)) / span.longitudeDelta * size.width
                   : size.width / 2;
    double y = span.latitudeDelta > 0
                   ? ((region_.center.latitude + span.latitudeDelta / 2) - c.latitude) / span.latitudeDelta * size.height
                   : size.height / 2;
    return {x, y};
}

void MapView::placeAnnotationViews() {
    for (const auto& annotation : annotations_) {
        // operator[] inserts an empty slot for a new annotation, which makeView fills on the next
        // line.
        auto& view = views_[annotation.get()];
        if (!view) view = makeView(annotation);
        // Added only when it is not already a subview here, so repeated layouts do not re-add it.
        if (view->superview().get() != this) addSubview(view);
        // The pin's point sits at the bottom centre of its view.
        Point at = pointForCoordinate(annotation->coordinate());
        Size size = view->frame().size;
        // Example: a 32x39 pin whose point is (240, 200) gets its origin at (224, 161).
        view->setFrame(Rect(at.x - size.width / 2, at.y - size.height, size.width, size.height));
    }
}

void MapView::layoutSubviews() { placeAnnotationViews(); }

void MapView::didMoveToWindow() {
    // Only the first arrival in a window starts a load; later moves, and moves out of a window, do
    // nothing.
    if (!window() || loadRequested_) return;
    loadRequested_ = true;
    // The posted blocks hold the map weakly, so a map freed before a pass runs skips its load.
    auto weak = std::weak_ptr<MapView>(platform::pointerCast<MapView>(selfView()));
    RunLoop::main().post([weak] {
        auto self = weak.lock();
        if (!self) return;
        self->loading_ = true;
        if (auto d = self->delegate()) d->mapViewWillStartLoadingMap(*self);
        // A held load stays in progress until finishLoadingMap or failLoadingMap is called.
        if (self->holdsLoads_) return;
        // Finishing comes one pass after will-start; if a driver has already ended the load,
        // finishLoadingMap returns false and nothing is reported.
        RunLoop::main().post([weak] {
            if (auto again = weak.lock()) again->finishLoadingMap();
        });
    });
}

bool MapView::finishLoadingMap() {
    // False with no load in progress, so each load is reported as ended once.
    if (!loading_) return false;
    loading_ = false;
    loaded_ = true;
    if (auto d = delegate()) d->mapViewDidFinishLoadingMap(*this);
    return true;
}

bool MapView::failLoadingMap(const Error& error) {
    if (!loading_) return false;
    // A failed load leaves loaded_ false, so hasLoadedMap stays false.
    loading_ = false;
    if (auto d = delegate()) d->mapViewDidFailLoadingMapWithError(*this, error);
    return true;
}

bool MapView::tapRightCalloutAccessory(const std::shared_ptr<MapAnnotation>& annotation) {
    auto view = viewForAnnotation(annotation);
    // The accessory must also be a Control, or there are no actions to send.
    if (!view || !view->canShowCallout()) return false;
    auto control = std::dynamic_pointer_cast<Control>(view->rightCalloutAccessoryView());
    if (!control) return false;
    // The annotation is selected first, as a tap on its pin would do, before the control fires and
    // the delegate hears it.
    selectAnnotationAnimated(annotation, false);
    control->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    if (auto d = delegate()) d->mapViewAnnotationViewCalloutAccessoryControlTapped(*this, *view, *control);
    return true;
}

void MapView::describeAttributes(std::vector<std::string>& out) const {
    // The region is printed to six decimals, followed by the count of annotations.
    out.push_back(format("center={%.6f, %.6f} span={%.6f, %.6f}", region_.center.latitude, region_.center.longitude,
                         region_.span.latitudeDelta, region_.span.longitudeDelta));
    out.push_back(format("annotations=%d", int(annotations_.size())));
}

}  // namespace platform
