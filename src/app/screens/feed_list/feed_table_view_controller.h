// FeedTableViewController: a feed tab's list of entries (rows made by FeedDataSource) on
// top of FeedViewController's refreshing. A tapped row:
//   - with an audio link: plays it in the list's own player strip (mediaPlayerView);
//   - with another media link: plays it over the whole tab bar screen;
//   - otherwise opens the entry (pushDescriptionViewWithIndexPath) by its first link:
//     a video site's watch page opens in the web page screen, an RSS, RDF or Atom link
//     opens as a sub-feed (a new list pushed above), anything else pushes the entry page
//     (EntryViewController) with the list's previous/next control.
// The accessory button (shown for entries with media or a place) opens the entry too.
// Sub-feeds and web pages need the Internet (NetworkCheck).
//
//   auto list = std::make_shared<FeedTableViewController>("http://127.0.0.1:8080/news.xml", "News");
//   list->setTabBarIndex(0);
//   auto navigation = std::make_shared<platform::NavigationController>(list);
//
// The geo feed screen derives from it. Owned by its navigation controller. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/settings.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/table_view.h"
#include "src/app/screens/feed_list/feed_data_source.h"
#include "src/app/screens/feed_list/feed_view_controller.h"

class FeedTableViewController : public FeedViewController, public platform::TableViewDelegate {
public:
    static constexpr double kRowHeight = 95;

    // initWithFeed:title:
    FeedTableViewController(std::string feedURL, std::string title);

    void tableViewDidSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
    void tableViewAccessoryButtonTappedForRowWithIndexPath(platform::TableView& tableView,
                                                           const platform::IndexPath& indexPath) override;
    void tableViewDidEndEditingRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
    std::optional<std::string> tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(
        platform::TableView& tableView, const platform::IndexPath& indexPath) override {
        return std::string("Remove");
    }
    void scrollViewDidScroll(platform::ScrollView& scrollView) override { FeedViewController::scrollViewDidScroll(scrollView); }
    void scrollViewDidEndDraggingWillDecelerate(platform::ScrollView& scrollView, bool decelerate) override {
        FeedViewController::scrollViewDidEndDraggingWillDecelerate(scrollView, decelerate);
    }

    // Opens the row's entry by its first link (see above).
    void pushDescriptionViewWithIndexPath(const platform::IndexPath& indexPath);
    // The entry at currentRow as a sub-feed / as a web page (nothing offline or without links).
    void feedPressed();
    void webLinkPressed();
    // Pushes a new list for `address`, named after the entry at currentRow.
    void gotoRootView(const std::string& address);
    // Shows `address` in the application's shared web page screen.
    void gotoWebpageView(const std::string& address);
    // Pulling down: refresh.
    void reloadTableViewDataSource() { refreshEntries(); }

    void feedParserDoneCallback(const std::shared_ptr<Feed>& feed) override;
    void adRequestSucceeded() override;
    void resize() override;

    const std::shared_ptr<platform::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<FeedDataSource>& dataSource() const { return dataSource_; }
    int currentRow() const { return currentRow_; }
    const std::shared_ptr<platform::SegmentedControl>& changePageButton() const { return changePageButton_; }
    const std::shared_ptr<platform::View>& mediaPlayerView() const { return mediaPlayerView_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

protected:
    void setCurrentRow(int row) { currentRow_ = row; }

private:
    // The entry at currentRow of the feed on screen, or null.
    std::shared_ptr<Entry> currentEntry() const;

    std::shared_ptr<platform::TableView> tableView_;
    std::shared_ptr<FeedDataSource> dataSource_;
    int currentRow_ = -1;
    std::shared_ptr<platform::SegmentedControl> changePageButton_;
    std::shared_ptr<platform::View> mediaPlayerView_;
    bool openingFeed_ = false;     // a row is being opened as a sub-feed
    bool openingWebLink_ = false;  // a row is being opened as a web page
};
