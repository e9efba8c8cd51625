/*
 * Shows one feed entry, picked by index, as a pin on a map, with an optional pin for the reader,
 * and frames the map on both. viewDidLoad builds the map view and makes this controller its
 * delegate. It then looks up the entry and, only when the entry exists and has a position,
 * computes the framing with entryMapFraming and adds the pins. The map then asks
 * mapViewViewForAnnotation for each pin's view. The entry pin gets a disclosure button that leads
 * to rightCalloutClicked, which pushes the entry page for the same feed and index. The three
 * map-loading callbacks switch the application's network activity indicator on and off.
 */
#include "src/app/screens/geo/entry_map_view_controller.h"

#include "platform/foundation/log.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_controller.h"
#include "src/app/model/feed.h"
#include "src/app/screens/geo/entry_map_annotations.h"
#include "src/app/screens/geo/entry_map_region.h"
#include "src/app/screens/entry/entry_view_controller.h"

EntryMapViewController::EntryMapViewController(std::shared_ptr<Feed> feed, std::optional<platform::Location> userLocation,
                                               int storyIndex)
    : feed_(std::move(feed)), storyIndex_(storyIndex), userLocation_(std::move(userLocation)) {
    setHidesBottomBarWhenPushed(true);
}

EntryMapViewController::~EntryMapViewController() {
    // The map view exists only once viewDidLoad has run; when it does, it is detached from the
    // view on destruction.
    if (mapView_) mapView_->removeFromSuperview();
}

void EntryMapViewController::viewDidLoad() {
    platform::Size size = view()->frame().size;
    // The map fills the view as sized at load time, and the autoresizing mask keeps it filling the
    // view when the view resizes.
    mapView_ = std::make_shared<platform::MapView>(platform::Rect(0, 0, size.width, size.height));
    mapView_->setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth | platform::ViewAutoresizing::FlexibleHeight);
    mapView_->setDelegate(std::dynamic_pointer_cast<EntryMapViewController>(selfController()));
    view()->addSubview(mapView_);

    std::shared_ptr<Entry> entry;
    // A null feed, a negative index or one at or past the end leaves entry null. With 3 entries,
    // only indexes 0, 1 and 2 are read.
    if (feed_ && storyIndex_ >= 0 && std::size_t(storyIndex_) < feed_->entries().size())
        entry = feed_->entries()[std::size_t(storyIndex_)];
    // An entry without a geo point gets an empty map: no region is set and no pins are added, only
    // a log line.
    if (!entry || !entry->geoPoint()) {
        VNX_LOG("no entry with a position at %d to show on the map", storyIndex_);
        return;
    }
    auto pin = std::make_shared<EntryAnnotation>(entry);
    std::optional<platform::LocationCoordinate2D> reader;
    // reader stays empty when no user location was given at construction, and the framing then
    // covers the entry alone.
    if (userLocation_) reader = userLocation_->coordinate();
    EntryMapFraming framing = entryMapFraming(pin->coordinate(), reader);
    VNX_LOG("placing pin for top left : %f %f", framing.top, framing.left);
    VNX_LOG("placing pin for bottom right : %f %f", framing.bottom, framing.right);
    // regionThatFits turns the computed region into one the map can show at its size. It is set
    // without animation because the view is only now loading.
    mapView_->setRegionAnimated(mapView_->regionThatFits(framing.region), false);

    VNX_LOG("placing pin for entry here: %f %f", pin->coordinate().latitude, pin->coordinate().longitude);
    // The entry pin always goes on the map here. The reader's pin follows only when a location was
    // passed in.
    mapView_->addAnnotation(pin);
    if (userLocation_) {
        // reader is filled here, because it was set from userLocation_ above.
        VNX_LOG("placing pin for user here: %f %f", reader->latitude, reader->longitude);
        mapView_->addAnnotation(std::make_shared<UserAnnotation>(*userLocation_));
    }
}

void EntryMapViewController::viewWillAppear(bool animated) {
    platform::ViewController::viewWillAppear(animated);
    // Runs on every appearance, not only the first, so the bar is opaque again when the map is
    // returned to.
    if (auto navigation = navigationController()) navigation->navigationBar()->setTranslucent(false);
}

// Hands the map a pin view per annotation, reusing a dequeued view under the identifier for its
// kind. A UserAnnotation gets a red pin under kUserAnnotationIdentifier; any other annotation gets
// a purple pin under kEntryAnnotationIdentifier.
std::shared_ptr<platform::AnnotationView> EntryMapViewController::mapViewViewForAnnotation(
    platform::MapView& mapView, const std::shared_ptr<platform::MapAnnotation>& annotation) {
    bool isReader = bool(std::dynamic_pointer_cast<UserAnnotation>(annotation));
    const char* identifier = isReader ? kUserAnnotationIdentifier : kEntryAnnotationIdentifier;
    // A dequeued view that is not a PinAnnotationView casts to null and counts as absent, so a new
    // pin is made.
    auto pin = std::dynamic_pointer_cast<platform::PinAnnotationView>(mapView.dequeueReusableAnnotationViewWithIdentifier(identifier));
    bool isNew = !pin;
    if (isNew) pin = std::make_shared<platform::PinAnnotationView>(annotation, identifier);
    // A reused view still holds the annotation it last showed, so the current one is always set
    // again.
    pin->setAnnotation(annotation);
    pin->setPinColor(isReader ? platform::PinAnnotationColor::Red : platform::PinAnnotationColor::Purple);
    pin->setAnimatesDrop(true);
    pin->setCanShowCallout(true);
    // Only a newly made entry pin gets the disclosure button. A reused entry pin already carries
    // the button it was given when it was made.
    if (!isReader && isNew) {
        auto disclosure = platform::Button::buttonWithType(platform::ButtonType::DetailDisclosure);
        // The action holds this controller weakly, so the button, which the map's pin view keeps,
        // does not keep the controller alive. A tap after it is gone does nothing.
        std::weak_ptr<EntryMapViewController> weak = std::dynamic_pointer_cast<EntryMapViewController>(selfController());
        disclosure->addTargetActionForControlEvents(
            selfController(),
            [weak](platform::Control&, const platform::Event*) {
                if (auto self = weak.lock()) self->rightCalloutClicked();
            },
            platform::ControlEvent::TouchUpInside);
        pin->setRightCalloutAccessoryView(disclosure);
    }
    return pin;
}

void EntryMapViewController::rightCalloutClicked() {
    VNX_LOG("right callout clicked!  adding more to the navigation");
    auto navigation = navigationController();
    if (!navigation) return;
    // The entry page gets the same feed and index that chose this map's entry.
    navigation->pushViewControllerAnimated(std::make_shared<EntryViewController>(feed_, storyIndex_, false), true);
}

// The indicator stays on from the start of map loading until loading finishes or fails; either
// ending turns it off.
void EntryMapViewController::mapViewWillStartLoadingMap(platform::MapView& mapView) {
    platform::Application::sharedApplication()->setNetworkActivityIndicatorVisible(true);
}
void EntryMapViewController::mapViewDidFinishLoadingMap(platform::MapView& mapView) {
    platform::Application::sharedApplication()->setNetworkActivityIndicatorVisible(false);
}
void EntryMapViewController::mapViewDidFailLoadingMapWithError(platform::MapView& mapView, const platform::Error& error) {
    platform::Application::sharedApplication()->setNetworkActivityIndicatorVisible(false);
}
