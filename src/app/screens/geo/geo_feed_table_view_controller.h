// GeoFeedTableViewController: the list of a "georss" tab. It is the feed list with the
// reader's position in every feed request (the module's URL plus "&lat=..&lng=..", after
// a "?" when the URL had no query), the reader's town ("Town, State") in the
// pull-to-refresh header, and geotagged rows opening on a map (EntryMapViewController);
// rows without a position open as in any feed list.
//
// No request goes out before the first location update: until then a refresh shows
// "Waiting For Location Update..." and the update starts it; from then on every update
// refreshes the feed again. With location services off the tab tells the reader so on
// each appearance and never refreshes.
//
//   auto geo = GeoFeedTableViewController::create("http://127.0.0.1:8080/near.xml", "Nearby");
//   geo->setTabBarIndex(2);
//
// Owned by its navigation controller; listens to "did_update_location" for its whole
// life. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/device/reverse_geocoder.h"
#include "src/app/screens/feed_list/feed_table_view_controller.h"

class GeoFeedTableViewController : public FeedTableViewController, public platform::ReverseGeocoderDelegate {
public:
    static constexpr const char* kWaitingText = "Waiting For Location Update...";
    static constexpr const char* kAlertTitle = "location services are required";
    static constexpr const char* kAlertMessage =
        "Location Services are required for this tab to work.  Please go into your settings and turn location "
        "services on.";

    // initWithFeed:title: — also starts listening for location updates.
    static std::shared_ptr<GeoFeedTableViewController> create(std::string feedURL, std::string title);
    GeoFeedTableViewController(std::string feedURL, std::string title);
    ~GeoFeedTableViewController() override;

    void refreshEntries() override;
    // "did_update_location"
    void updateLocation();

    const std::string& originalRSSFeedURL() const { return originalRSSFeedURL_; }
    const std::optional<platform::Placemark>& currentPlacemark() const { return currentPlacemark_; }
    void setCurrentPlacemark(std::optional<platform::Placemark> placemark) { currentPlacemark_ = std::move(placemark); }
    bool isWaitingForLocationBeforeRefresh() const { return isWaitingForLocationBeforeRefresh_; }
    bool hasReceivedLocationNotification() const { return hasReceivedLocationNotification_; }
    bool hasShownLocationServicesMessage() const { return hasShownLocationServicesMessage_; }

    void viewWillAppear(bool animated) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;

    void reverseGeocoderDidFindPlacemark(platform::ReverseGeocoder& geocoder, const platform::Placemark& placemark) override;
    void reverseGeocoderDidFailWithError(platform::ReverseGeocoder& geocoder, const platform::Error& error) override;

private:
    bool isWaitingForLocationBeforeRefresh_ = false;
    bool hasReceivedLocationNotification_ = false;
    bool hasShownLocationServicesMessage_ = false;
    std::string originalRSSFeedURL_;
    std::optional<platform::Placemark> currentPlacemark_;
    std::shared_ptr<platform::ReverseGeocoder> geocoder_;
};
