// MapView: a map of a region of the earth with annotations (pins) on it, without any map
// tiles behind it. It keeps the region it was given (regionThatFits gives the region a
// region can be shown as: the view's proportions and a minimum span), places one
// annotation view per annotation, asking its
// delegate for each view (a pin when the delegate gives none), keeps views that leave the
// map for reuse by identifier, shows the callout of the selected annotation, and reports
// loading its map: the first time the view is in a window, "will start" comes on a later
// pass and "did finish" on the pass after (or the load waits for a driver while the view
// holds loads).
//
//   auto map = std::make_shared<platform::MapView>(platform::Rect{0, 0, 320, 460});
//   map->setDelegate(screen);
//   map->setRegionAnimated(map->regionThatFits(region), false);
//   map->addAnnotation(pin);
//   ...                                          // after the next layout pass:
//   map->viewForAnnotation(pin);                 // the view the delegate made
//   map->tapRightCalloutAccessory(pin);          // the reader taps the callout's button
//
// Annotation views are made in the layout pass, so a map that is on screen has them after
// one pass of the main run loop (or updateScreen()).
//
// Create with std::make_shared. The delegate is held weakly. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/error.h"
#include "platform/foundation/location_coordinate.h"
#include "platform/ui/view.h"

namespace platform {

class Control;
class MapView;

struct CoordinateSpan {
    LocationDegrees latitudeDelta = 0;
    LocationDegrees longitudeDelta = 0;
    bool operator==(const CoordinateSpan&) const = default;
};

struct CoordinateRegion {
    LocationCoordinate2D center;
    CoordinateSpan span;
    bool operator==(const CoordinateRegion&) const = default;
};

// What a map shows a pin for.
class MapAnnotation {
public:
    virtual ~MapAnnotation() = default;
    virtual LocationCoordinate2D coordinate() const = 0;
    virtual std::optional<std::string> title() const { return std::nullopt; }
    virtual std::optional<std::string> subtitle() const { return std::nullopt; }
};

// The view of one annotation, with its callout (title, subtitle, accessory views) shown
// while the annotation is selected and canShowCallout is on.
class AnnotationView : public View {
public:
    AnnotationView(std::shared_ptr<MapAnnotation> annotation, std::string reuseIdentifier);

    const std::shared_ptr<MapAnnotation>& annotation() const { return annotation_; }
    void setAnnotation(std::shared_ptr<MapAnnotation> annotation) { annotation_ = std::move(annotation); }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    bool canShowCallout() const { return canShowCallout_; }
    void setCanShowCallout(bool on) { canShowCallout_ = on; }
    const std::shared_ptr<View>& rightCalloutAccessoryView() const { return rightAccessory_; }
    void setRightCalloutAccessoryView(std::shared_ptr<View> view) { rightAccessory_ = std::move(view); }
    const std::shared_ptr<View>& leftCalloutAccessoryView() const { return leftAccessory_; }
    void setLeftCalloutAccessoryView(std::shared_ptr<View> view) { leftAccessory_ = std::move(view); }
    bool isSelected() const { return selected_; }
    void setSelected(bool on) { selected_ = on; }
    // The callout shows: selected and allowed to.
    bool isCalloutShown() const { return selected_ && canShowCallout_; }
    // Called when the view is taken from the reuse queue.
    virtual void prepareForReuse() { selected_ = false; }

    std::string kindName() const override { return "AnnotationView"; }
    void describeAttributes(std::vector<std::string>& out) const override;
    std::vector<std::shared_ptr<View>> describedSubviews() const override;

private:
    std::shared_ptr<MapAnnotation> annotation_;
    std::string reuseIdentifier_;
    bool canShowCallout_ = false;
    bool selected_ = false;
    std::shared_ptr<View> rightAccessory_, leftAccessory_;
};

enum class PinAnnotationColor { Red = 0, Green = 1, Purple = 2 };

class PinAnnotationView : public AnnotationView {
public:
    PinAnnotationView(std::shared_ptr<MapAnnotation> annotation, std::string reuseIdentifier);

    PinAnnotationColor pinColor() const { return pinColor_; }
    void setPinColor(PinAnnotationColor color) { pinColor_ = color; }
    bool animatesDrop() const { return animatesDrop_; }
    void setAnimatesDrop(bool on) { animatesDrop_ = on; }

    std::string kindName() const override { return "PinAnnotationView"; }
    void describeAttributes(std::vector<std::string>& out) const override;

private:
    PinAnnotationColor pinColor_ = PinAnnotationColor::Red;
    bool animatesDrop_ = false;
};

// Every method is optional.
class MapViewDelegate {
public:
    virtual ~MapViewDelegate() = default;
    // Null lets the map use a red pin without a callout.
    virtual std::shared_ptr<AnnotationView> mapViewViewForAnnotation(MapView& mapView,
                                                                    const std::shared_ptr<MapAnnotation>& annotation) {
        return nullptr;
    }
    virtual void mapViewWillStartLoadingMap(MapView& mapView) {}
    virtual void mapViewDidFinishLoadingMap(MapView& mapView) {}
    virtual void mapViewDidFailLoadingMapWithError(MapView& mapView, const Error& error) {}
    virtual void mapViewAnnotationViewCalloutAccessoryControlTapped(MapView& mapView, AnnotationView& view,
                                                                    Control& control) {}
};

// The narrowest span, in degrees, a map shows (about 200 metres of latitude).
inline constexpr LocationDegrees kMinimumMapSpanDegrees = 0.002;

class MapView : public View {
public:
    explicit MapView(Rect frame = {});
    ~MapView() override;

    std::shared_ptr<MapViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<MapViewDelegate> delegate) { delegate_ = std::move(delegate); }

    const CoordinateRegion& region() const { return region_; }
    void setRegion(const CoordinateRegion& region) { setRegionAnimated(region, false); }
    void setRegionAnimated(const CoordinateRegion& region, bool animated);
    // The region the map would show for `region`: the same centre, with the spans widened
    // (never narrowed) to the view's proportions, a degree of longitude standing for
    // cos(latitude) of a degree of latitude, and to at least kMinimumMapSpanDegrees each.
    // A region a point wide in one direction thus still shows what lies around it.
    CoordinateRegion regionThatFits(const CoordinateRegion& region) const;
    LocationCoordinate2D centerCoordinate() const { return region_.center; }
    bool showsUserLocation() const { return showsUserLocation_; }
    void setShowsUserLocation(bool on) { showsUserLocation_ = on; }

    void addAnnotation(std::shared_ptr<MapAnnotation> annotation);
    void addAnnotations(const std::vector<std::shared_ptr<MapAnnotation>>& annotations);
    // Its view (when made) goes to the reuse queue of its identifier.
    void removeAnnotation(const std::shared_ptr<MapAnnotation>& annotation);
    const std::vector<std::shared_ptr<MapAnnotation>>& annotations() const { return annotations_; }
    // The annotation's view, or null while none is made.
    std::shared_ptr<AnnotationView> viewForAnnotation(const std::shared_ptr<MapAnnotation>& annotation) const;
    // A view that left the map with that identifier, or null.
    std::shared_ptr<AnnotationView> dequeueReusableAnnotationViewWithIdentifier(const std::string& identifier);

    // Selects one annotation (the one selected before is deselected); its callout shows
    // when its view allows.
    void selectAnnotationAnimated(const std::shared_ptr<MapAnnotation>& annotation, bool animated);
    void deselectAnnotationAnimated(const std::shared_ptr<MapAnnotation>& annotation, bool animated);
    std::vector<std::shared_ptr<MapAnnotation>> selectedAnnotations() const;

    bool isLoadingMap() const { return loading_; }
    bool hasLoadedMap() const { return loaded_; }

    // ---- Drivers

    // The reader taps the annotation's pin (it is selected) and then its callout's right
    // accessory control: the control sends its touch-up-inside actions and the delegate
    // hears the tap. False when the annotation has no view, no callout or no such control.
    bool tapRightCalloutAccessory(const std::shared_ptr<MapAnnotation>& annotation);
    // Map loads wait for finishLoadingMap / failLoadingMap.
    bool holdsLoads() const { return holdsLoads_; }
    void setHoldsLoads(bool on) { holdsLoads_ = on; }
    // End the map load in progress; false when none is.
    bool finishLoadingMap();
    bool failLoadingMap(const Error& error);

    void layoutSubviews() override;
    void didMoveToWindow() override;
    std::string kindName() const override { return "MapView"; }
    void describeAttributes(std::vector<std::string>& out) const override;

private:
    std::shared_ptr<AnnotationView> makeView(const std::shared_ptr<MapAnnotation>& annotation);
    Point pointForCoordinate(LocationCoordinate2D coordinate) const;
    void placeAnnotationViews();

    std::weak_ptr<MapViewDelegate> delegate_;
    CoordinateRegion region_;
    bool showsUserLocation_ = false;
    std::vector<std::shared_ptr<MapAnnotation>> annotations_;
    std::map<const MapAnnotation*, std::shared_ptr<AnnotationView>> views_;
    std::map<std::string, std::vector<std::shared_ptr<AnnotationView>>> reuseQueues_;
    std::shared_ptr<MapAnnotation> selected_;
    bool loading_ = false;
    bool loaded_ = false;
    bool loadRequested_ = false;
    bool holdsLoads_ = false;
};

}  // namespace platform
