/*
 * A feed list that puts the reader's last known coordinates into every feed request and shows the
 * reader's locality and region in the refresh header. create builds the screen and subscribes it
 * to kDidUpdateLocationNotification. Each notification records that a location has arrived and, if
 * a refresh was held back, runs refreshEntries. refreshEntries either shows a waiting state in the
 * progress bar, or rewrites the feed URL from originalRSSFeedURL_, runs the base refresh and
 * starts a reverse geocoder whose callbacks fill the placemark. Row taps open geotagged entries on
 * a map and leave other rows to the base list.
 */
#include "src/app/screens/geo/geo_feed_table_view_controller.h"

#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/navigation_controller.h"
#include "src/app/model/feed.h"
#include "src/app/screens/geo/entry_map_view_controller.h"
#include "src/app/services/location.h"
#include "src/app/services/network_check.h"

std::shared_ptr<GeoFeedTableViewController> GeoFeedTableViewController::create(std::string feedURL, std::string title) {
    auto screen = std::make_shared<GeoFeedTableViewController>(std::move(feedURL), std::move(title));
    // The observer block holds the screen weakly so the notification center does not keep it
    // alive. The destructor removes the observer.
    std::weak_ptr<GeoFeedTableViewController> weak = screen;
    platform::NotificationCenter::defaultCenter().addObserver(screen, kDidUpdateLocationNotification, nullptr,
                                                              [weak](const platform::Notification&) {
                                                                  if (auto self = weak.lock()) self->updateLocation();
                                                              });
    return screen;
}

// The stored URL always contains a '?'. "near.xml" becomes "near.xml?", while "near.xml?a=1" is
// kept as it is, so the "&lat=" appended later lands in the query either way.
GeoFeedTableViewController::GeoFeedTableViewController(std::string feedURL, std::string title)
    : FeedTableViewController(feedURL, std::move(title)),
      originalRSSFeedURL_(feedURL.find('?') != std::string::npos ? feedURL : feedURL + "?") {}

GeoFeedTableViewController::~GeoFeedTableViewController() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // A lookup still running when the screen goes away is cancelled.
    if (geocoder_) geocoder_->cancel();
}

void GeoFeedTableViewController::updateLocation() {
    // This flag is never cleared. After the first notification, only a missing last known location
    // can hold a refresh back.
    hasReceivedLocationNotification_ = true;
    // Nothing here clears the waiting flag, so once a refresh has waited, every later location
    // update runs a refresh.
    if (isWaitingForLocationBeforeRefresh_) refreshEntries();
}

void GeoFeedTableViewController::refreshEntries() {
    // With no connection the refresh returns before touching any state, so not even the waiting
    // message is shown.
    if (!NetworkCheck::hasInternet()) return;
    const auto& location = Location::sharedInstance()->lastKnownLocation();
    // A request needs both the first location notification and a known last location. Until then
    // the progress bar is reset to 0, made visible and given the waiting text.
    if (!hasReceivedLocationNotification_ || !location) {
        isWaitingForLocationBeforeRefresh_ = true;
        auto bar = progressBarView();
        bar->progressView()->setProgress(0);
        bar->setAlpha(1);
        bar->setHidden(false);
        bar->dataLabel()->setText(kWaitingText);
        return;
    }
    platform::LocationCoordinate2D here = location->coordinate();
    // For example, with the stored URL "near.xml?" and a position of 52.5, 13.4, the request goes
    // to "near.xml?&lat=52.500000&lng=13.400000", since %f gives six decimals.
    setRssFeedUrl(platform::format("%@&lat=%f&lng=%f", originalRSSFeedURL_, here.latitude, here.longitude));
    // The new URL must be set before the base refresh runs, which is why this call comes second.
    FeedTableViewController::refreshEntries();
    // A lookup from an earlier refresh is cancelled and replaced, so only the latest position is
    // reverse geocoded.
    if (geocoder_) geocoder_->cancel();
    geocoder_ = std::make_shared<platform::ReverseGeocoder>(here);
    geocoder_->setDelegate(std::dynamic_pointer_cast<GeoFeedTableViewController>(selfController()));
    geocoder_->start();
}

void GeoFeedTableViewController::reverseGeocoderDidFindPlacemark(platform::ReverseGeocoder& geocoder,
                                                                 const platform::Placemark& placemark) {
    VNX_LOG("reverse geocoding did finish");
    // The placemark is stored even when there is no header to show it in. The label reads
    // locality, a comma, then administrative area.
    currentPlacemark_ = placemark;
    if (auto header = refreshHeaderView())
        header->placemarkLabel()->setText(platform::format("%@, %@", placemark.locality, placemark.administrativeArea));
    // Only the geocoder currently held is released. A late callback from a replaced geocoder
    // leaves the current one running.
    if (geocoder_.get() == &geocoder) geocoder_.reset();
}

void GeoFeedTableViewController::reverseGeocoderDidFailWithError(platform::ReverseGeocoder& geocoder,
                                                                 const platform::Error& error) {
    VNX_LOG("reverse geocoding did fail error");
    if (geocoder_.get() == &geocoder) geocoder_.reset();
}

void GeoFeedTableViewController::viewWillAppear(bool animated) {
    // With location services on, the base appearance runs as usual. With them off, the base
    // viewWillAppear is skipped, the refresh header and progress bar are cleared, and the alert
    // shows on every appearance.
    if (Location::sharedInstance()->islocationServicesEnabled()) {
        FeedTableViewController::viewWillAppear(animated);
        return;
    }
    resetRefreshHeader();
    hideProgressBar();
    auto alert = std::make_shared<platform::AlertView>(kAlertTitle, kAlertMessage, std::weak_ptr<platform::AlertViewDelegate>(),
                                                       "OK", std::vector<std::string>{});
    alert->show();
    hasShownLocationServicesMessage_ = true;
}

void GeoFeedTableViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& tableView,
                                                                  const platform::IndexPath& indexPath) {
    tableView.deselectRowAtIndexPathAnimated(indexPath, true);
    // The tapped row is recorded before deciding, so both the map path and the base path see it.
    setCurrentRow(int(indexPath.row));
    std::shared_ptr<Entry> entry;
    if (feed() && indexPath.row >= 0 && std::size_t(indexPath.row) < feed()->entries().size())
        entry = feed()->entries()[std::size_t(indexPath.row)];
    // A null feed, an out-of-range row or an entry without a geo point falls back to the base
    // list's handling.
    if (!entry || !entry->geoPoint()) {
        FeedTableViewController::tableViewDidSelectRowAtIndexPath(tableView, indexPath);
        return;
    }
    auto navigation = navigationController();
    if (!navigation) return;
    // The map gets the last known location as of the tap. If that is empty, the map shows only the
    // entry.
    navigation->pushViewControllerAnimated(
        std::make_shared<EntryMapViewController>(feed(), Location::sharedInstance()->lastKnownLocation(), int(indexPath.row)),
        true);
}
