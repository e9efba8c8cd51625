// EntryMapViewController: one geotagged entry and the reader on a map. The entry's pin is
// purple, the reader's red; both drop in and show a callout, and the entry's callout has
// a disclosure button that opens the entry page. The map opens framed on both pins
// (entry_map_region.h); before the device has a position only the entry is shown.
//
//   auto map = std::make_shared<EntryMapViewController>(feed, Location::sharedInstance()->lastKnownLocation(), row);
//   navigationController->pushViewControllerAnimated(map, true);
//
// The network activity indicator shows while the map loads. Portrait only; the tab bar is
// hidden while it is pushed. Made per tap, owned by its navigation controller. Main
// thread only.
#pragma once

#include <memory>
#include <optional>

#include "platform/device/location.h"
#include "platform/ui/map_view.h"
#include "platform/ui/view_controller.h"

class Feed;

class EntryMapViewController : public platform::ViewController, public platform::MapViewDelegate {
public:
    static constexpr const char* kUserAnnotationIdentifier = "userAnnotationIdentifier";
    static constexpr const char* kEntryAnnotationIdentifier = "entryAnnotationIdentifier";

    // initWithFeed:userLocation:storyIndex:
    EntryMapViewController(std::shared_ptr<Feed> feed, std::optional<platform::Location> userLocation, int storyIndex);
    ~EntryMapViewController() override;

    const std::shared_ptr<platform::MapView>& mapView() const { return mapView_; }
    const std::shared_ptr<Feed>& feed() const { return feed_; }
    int storyIndex() const { return storyIndex_; }
    const std::optional<platform::Location>& userLocation() const { return userLocation_; }

    // The entry's disclosure button: pushes the entry page.
    void rightCalloutClicked();

    void viewDidLoad() override;
    // The bar over the map is opaque: an entry page opened from the map leaves it
    // translucent, and the map would come back under it.
    void viewWillAppear(bool animated) override;

    std::shared_ptr<platform::AnnotationView> mapViewViewForAnnotation(
        platform::MapView& mapView, const std::shared_ptr<platform::MapAnnotation>& annotation) override;
    void mapViewWillStartLoadingMap(platform::MapView& mapView) override;
    void mapViewDidFinishLoadingMap(platform::MapView& mapView) override;
    void mapViewDidFailLoadingMapWithError(platform::MapView& mapView, const platform::Error& error) override;

private:
    std::shared_ptr<platform::MapView> mapView_;
    std::shared_ptr<Feed> feed_;
    int storyIndex_;
    std::optional<platform::Location> userLocation_;
};
