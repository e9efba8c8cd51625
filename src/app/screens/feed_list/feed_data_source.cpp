/*
 * Serves the feed list's rows from the controller's current feed and drives thumbnail downloads.
 * Drawing a cell starts a download the first time an entry with an unfetched thumbnail is shown.
 * The download callback scales the picture, stores it on the entry, archives the feed and reloads
 * that one row. Requests are tracked in two sets, one by guid and one by entry identity. The
 * controller is held weakly, so each call checks that it and its feed are still there.
 */
#include "src/app/screens/feed_list/feed_data_source.h"

#include <algorithm>

#include "platform/ui/application.h"
#include "platform/ui/image.h"
#include "src/app/storage/feed_archiver.h"
#include "src/app/configuration/global_variables.h"
#include "src/app/screens/feed_list/feed_table_view_controller.h"
#include "src/app/screens/screen_context.h"
#include "src/http/url_download.h"
#include "src/app/views/variety_table_cell.h"
#include "src/app/views/variety_view.h"
#include "src/formats/image_resizing.h"

FeedDataSource::FeedDataSource(std::weak_ptr<FeedTableViewController> tableViewController, std::string archivePath)
    : tableViewController_(std::move(tableViewController)), archivePath_(std::move(archivePath)) {}

long FeedDataSource::tableViewNumberOfRowsInSection(platform::TableView& tableView, long section) {
    auto screen = tableViewController_.lock();
    // A missing controller or feed yields an empty list rather than a failure.
    if (!screen || !screen->feed()) return 0;
    return long(screen->feed()->entries().size());
}

std::shared_ptr<platform::TableViewCell> FeedDataSource::tableViewCellForRowAtIndexPath(platform::TableView& tableView,
                                                                                       const platform::IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<VarietyTableCell>(tableView.dequeueReusableCellWithIdentifier(kReuseIdentifier));
    // A cell is built only when none can be reused; the title and description colours come from
    // the configuration dictionary when it has one and are otherwise left unset.
    if (!cell) {
        platform::Value plist = GlobalVariables::getPlist();
        std::optional<platform::Color> title, desc;
        if (plist.contains("configuration")) {
            title = configurationColor(plist, "row_title_");
            desc = configurationColor(plist, "row_desc_");
        }
        cell = std::make_shared<VarietyTableCell>(platform::TableViewCellStyle::Default, title, desc, kReuseIdentifier);
    }
    auto screen = tableViewController_.lock();
    std::shared_ptr<Entry> entry;
    // An out-of-range row leaves entry null, and the cell is still set up with that null entry.
    if (screen && screen->feed() && indexPath.row >= 0 && std::size_t(indexPath.row) < screen->feed()->entries().size())
        entry = screen->feed()->entries()[std::size_t(indexPath.row)];
    // A download starts only when the entry names a thumbnail, has no image yet and has not
    // already been asked for.
    if (entry && entry->thumbnail() && !entry->thumbnailImage() && !wasRequested(entry)) requestThumbnail(entry);
    cell->setupCellWithEntryWithIndention(entry, tableView.isEditing());
    return cell;
}

bool FeedDataSource::wasRequested(const std::shared_ptr<Entry>& entry) const {
    // Lookup by guid means a refreshed copy of the same entry counts as requested; entries without
    // a guid count only as the same object.
    if (entry->guid()) return imagesDidDownload_.count(*entry->guid()) != 0;
    return requestedEntries_.count(entry) != 0;
}

void FeedDataSource::recordRequest(const std::shared_ptr<Entry>& entry) {
    if (entry->guid())
        imagesDidDownload_[*entry->guid()] = "";
    else
        requestedEntries_.insert(entry);
}

void FeedDataSource::forgetRequest(const ThumbnailRequest& request) {
    if (request.guid)
        imagesDidDownload_.erase(*request.guid);
    else
        requestedEntries_.erase(request.entry);
}

void FeedDataSource::removeAllRequestedThumbnails() {
    imagesDidDownload_.clear();
    requestedEntries_.clear();
}

void FeedDataSource::requestThumbnail(const std::shared_ptr<Entry>& entry) {
    // Recorded before the address check, so an address that cannot be downloaded is not checked
    // again for that entry while the list is shown.
    recordRequest(entry);
    // Feeds are outside input: only web addresses are fetched (never local files).
    if (!URLDownload::canDownloadAddress(*entry->thumbnail())) return;
    ThumbnailRequest request{entry->guid(), entry, *entry->thumbnail()};
    // The request rides along as the download's tag and comes back unchanged to the callback.
    URLDownload::initWithURLSenderSelectorTag(*entry->thumbnail(), shared_from_this(),
                                              &FeedDataSource::updateItemWithImageDataUrldownloadTag, std::any(request));
    platform::Application::sharedApplication()->setNetworkActivityIndicatorVisible(true);
}

platform::Size FeedDataSource::thumbnailSizeFitting(platform::Size size, double box) {
    // The larger ratio sets the scale: a 200 by 100 picture in a 50 box gives factor 4, so 50 by
    // 25.
    double factor = std::max(size.width / box, size.height / box);
    // A size with no positive side comes back unchanged instead of being divided by zero or a
    // negative factor.
    if (factor <= 0) return size;
    return {size.width / factor, size.height / factor};
}

void FeedDataSource::updateItemWithImageDataUrldownloadTag(const platform::Data& data,
                                                           const std::shared_ptr<URLDownload>& download,
                                                           const std::any& tag) {
    // The destructor turns the network indicator off on every return path of the callback.
    struct IndicatorOff {
        ~IndicatorOff() { platform::Application::sharedApplication()->setNetworkActivityIndicatorVisible(false); }
    } indicatorOff;

    const auto* request = std::any_cast<ThumbnailRequest>(&tag);
    auto screen = tableViewController_.lock();
    // A tag of another type, a controller that is gone, or a missing feed drops the picture.
    if (!request || !screen || !screen->feed()) return;

    auto image = platform::Image::imageWithData(data);
    if (!image) return;

    // The entry it was asked for, wherever a refresh has put it since.
    const auto& entries = screen->feed()->entries();
    auto wanted = request->entry.lock();
    auto found = std::find_if(entries.begin(), entries.end(), [&](const std::shared_ptr<Entry>& e) {
        return request->guid ? e->guid() == request->guid : e == wanted;
    });
    if (found == entries.end()) return;
    std::shared_ptr<Entry> entry = *found;
    if (entry->thumbnail() != request->address) {
        // The entry names another picture now; it is asked for when its row is shown again.
        forgetRequest(*request);
        return;
    }

    platform::Size size = image->size();
    // Returning before forgetRequest leaves the request recorded.
    if (size.width <= kSmallestThumbnail || size.height <= kSmallestThumbnail) return;
    // Forgotten once accepted, because the image set on the entry then stops further requests by
    // itself.
    forgetRequest(*request);
    platform::Size fitted = thumbnailSizeFitting(size, VarietyView::thumbnailBoxSize(*entry));
    auto scaled = resizedImageInterpolationQuality(*image, fitted, platform::InterpolationQuality::High);
    // If scaling fails, the request is already forgotten, so the row asks again the next time it
    // is drawn.
    if (!scaled) return;
    entry->setThumbnailImage(scaled);
    // The whole feed is archived under the screen's tab bar item title after each accepted
    // picture.
    FeedArchiver().archiveWithFeedTitle(screen->feed(), screen->tabBarItemTitle());
    if (auto table = screen->tableView()) {
        // The row is the entry's position found above, not the row that asked for it, since a
        // refresh may have moved the entry.
        platform::IndexPath path{0, long(found - entries.begin())};
        table->reloadRowsAtIndexPathsWithRowAnimation({path}, platform::TableViewRowAnimation::None);
    }
}
