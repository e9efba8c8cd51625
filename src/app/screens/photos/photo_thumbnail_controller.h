// PhotoThumbnailController: the root screen of an "album" tab: the album feed's
// thumbnails in a grid of 70-point buttons, 4 a row in portrait and 6 in landscape, with
// pull-to-refresh above it. A tap on a thumbnail opens the viewer
// (PhotoDetailViewController) on that entry.
//
// The feed comes from the tab's archive at once and is downloaded (FeedParser) the first
// time the grid appears; afterwards only pulling the grid down past 65 points downloads
// it again. Each download is merged into the feed on screen. Thumbnails the entries do
// not have yet are fetched one at a time (URLDownload), shown on their button, kept on
// their entry and the feed archived under the tab's title; a thumbnail lands on the entry
// it was asked for (found by guid) and only while that entry still names the downloaded
// address, and a button always shows the entry now at its place. Going off screen
// cancels the queued downloads; those still missing are asked for again on return.
//
// Owned by its navigation controller. Main thread only; the parser's and the downloads'
// callbacks arrive there.
#pragma once

#include <any>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/data.h"
#include "platform/ui/button.h"
#include "platform/ui/scroll_view.h"
#include "src/app/model/feed.h"
#include "src/app/feeds/feed_parser_delegate.h"
#include "src/app/screens/master_controller.h"
#include "src/app/screens/photos/photo_detail_view_controller.h"
#include "src/app/views/refresh_table_header_view.h"

class URLDownload;

class PhotoThumbnailController : public MasterController, public FeedParserDelegate, public platform::ScrollViewDelegate {
public:
    // Pulling down further than this (points) arms the refresh.
    static constexpr double kRefreshTrigger = 65;
    // Room kept above the grid for the header while a refresh runs.
    static constexpr double kRefreshInset = 60;
    static constexpr double kThumbnailSize = 70;
    static constexpr double kCellPitch = 78;
    static constexpr double kCellMargin = 8;
    static constexpr double kRowHeight = 86;
    static constexpr double kMinimumContentHeight = 440;

    // initWithFeedURL:title:
    PhotoThumbnailController(std::string feedURL, std::string title);

    void loadFeed();
    // Lays the grid out for the orientation and the feed on screen.
    void displayThumbnails();
    // myButtonAction: — opens the viewer on the button's entry.
    void myButtonAction(platform::Control& sender);
    // updateThumbnailImage:urldownload:tag: — a thumbnail arrived.
    void updateThumbnailImage(const platform::Data& data, const std::shared_ptr<URLDownload>& download, const std::any& tag);

    void feedParserStartedCallback(const std::shared_ptr<FeedParser>& parser) override;
    void feedParserDoneCallback(const std::shared_ptr<Feed>& feed) override;
    void feedParserDidEndWithError(const std::string& reason) override;

    void scrollViewDidScroll(platform::ScrollView& scrollView) override;
    void scrollViewDidEndDraggingWillDecelerate(platform::ScrollView& scrollView, bool decelerate) override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override;
    void didReceiveMemoryWarning() override;

    const std::string& photoFeedURLString() const { return photoFeedURLString_; }
    const std::string& tabTitle() const { return tabTitle_; }
    const std::shared_ptr<Feed>& photoFeed() const { return photoFeed_; }
    bool feedIsLoaded() const { return feedIsLoaded_; }
    bool isLoading() const { return isLoading_; }
    const std::shared_ptr<platform::ScrollView>& photosScrollView() const { return photosScrollView_; }
    const std::vector<std::shared_ptr<platform::Button>>& imageButtons() const { return imageButtons_; }
    const std::shared_ptr<RefreshTableHeaderView>& refreshHeaderView() const { return refreshHeaderView_; }
    const std::shared_ptr<PhotoDetailViewController>& photoDetailVC() const { return photoDetailVC_; }

    // The grid's columns in an orientation.
    static int columnsFor(platform::InterfaceOrientation orientation);

private:
    std::shared_ptr<PhotoThumbnailController> selfThumbnailController();
    // The title of the tab the launch made for this screen, which names the feed archive.
    std::string tabItemTitle();
    void showEntryOnButton(std::size_t index);
    void requestThumbnail(const std::shared_ptr<Entry>& entry);
    void resetRefreshHeader();

    std::shared_ptr<platform::ScrollView> photosScrollView_;
    std::string photoFeedURLString_;
    std::string tabTitle_;
    std::shared_ptr<Feed> photoFeed_;
    bool feedIsLoaded_ = false;
    bool isLoading_ = false;
    std::vector<std::shared_ptr<platform::Button>> imageButtons_;
    std::vector<std::weak_ptr<Entry>> buttonEntries_;  // the entry each button shows
    std::set<std::string> requestedThumbnails_;         // addresses queued and not arrived
    std::shared_ptr<RefreshTableHeaderView> refreshHeaderView_;
    std::shared_ptr<PhotoDetailViewController> photoDetailVC_;
};
