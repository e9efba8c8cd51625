// FeedDataSource: fills a feed list with one VarietyTableCell per entry of the screen's
// feed, and fetches each entry's thumbnail in the background (URLDownload, one at a time),
// scales it into the row's thumbnail box, keeps it on the entry and archives the feed.
//
// A thumbnail is asked for once while the list is shown: entries are recorded by guid
// (by the entry itself when it has none) until the picture arrives. A picture is put on
// the entry it was asked for, found again by guid (or identity) in the feed on screen at
// arrival, and only while that entry's `thumbnail` is still the address downloaded; a
// refresh that reorders or replaces rows meanwhile cannot move it to another entry.
// Pictures of 25 points or less on a side are ignored (and not asked for again while
// the list is shown). Only http and https thumbnails are fetched.
//
// Owned by its FeedTableViewController (held weakly here). Main thread only.
#pragma once

#include <any>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/foundation/data.h"
#include "platform/ui/geometry.h"
#include "platform/ui/table_view.h"
#include "src/app/model/entry.h"

class FeedTableViewController;
class URLDownload;

class FeedDataSource : public platform::TableViewDataSource, public std::enable_shared_from_this<FeedDataSource> {
public:
    static constexpr const char* kReuseIdentifier = "MyIdentifier";
    // Pictures must be wider and taller than this (points) to be shown.
    static constexpr double kSmallestThumbnail = 25;

    // initWithFeedTableViewController: (the archive path is kept, not read).
    FeedDataSource(std::weak_ptr<FeedTableViewController> tableViewController, std::string archivePath);

    long numberOfSectionsInTableView(platform::TableView& tableView) override { return 1; }
    long tableViewNumberOfRowsInSection(platform::TableView& tableView, long section) override;
    bool tableViewCanEditRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override {
        return false;
    }
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& tableView,
                                                                           const platform::IndexPath& indexPath) override;

    // updateItemWithImageData:urldownload:tag: — a thumbnail arrived.
    void updateItemWithImageDataUrldownloadTag(const platform::Data& data, const std::shared_ptr<URLDownload>& download,
                                               const std::any& tag);

    // Thumbnails asked for, by guid (the value is always "").
    const std::map<std::string, std::string>& imagesDidDownload() const { return imagesDidDownload_; }
    // Forgets every thumbnail asked for (the list went off screen).
    void removeAllRequestedThumbnails();
    const std::string& archivePath() const { return archivePath_; }

    // An image of `size` scaled to fit a `box` by `box` square, keeping its proportions.
    static platform::Size thumbnailSizeFitting(platform::Size size, double box);

private:
    struct ThumbnailRequest {
        std::optional<std::string> guid;
        std::weak_ptr<Entry> entry;  // for entries without a guid
        std::string address;
    };
    bool wasRequested(const std::shared_ptr<Entry>& entry) const;
    void recordRequest(const std::shared_ptr<Entry>& entry);
    void forgetRequest(const ThumbnailRequest& request);
    void requestThumbnail(const std::shared_ptr<Entry>& entry);

    std::weak_ptr<FeedTableViewController> tableViewController_;
    std::map<std::string, std::string> imagesDidDownload_;
    std::set<std::weak_ptr<Entry>, std::owner_less<std::weak_ptr<Entry>>> requestedEntries_;
    std::string archivePath_;
};
