// FeedViewController: the part of a feed tab that owns the feed and keeps it fresh. On
// screen it restores the tab's archived feed at once, and the first time it appears
// online it downloads the module's feed (FeedParser), showing the pull-to-refresh
// header's spinner and the progress bar ("Downloading...", then "Processing..."). The
// download is merged into the feed on screen, archived under the tab's title, and the
// counts that steer the next progress bar are kept in the user defaults:
//
//   "numStoriesKey_<tabBarIndex>"   entries after the last merge (decimal text)
//   "feedTotalKey_<tabBarIndex>"    bytes of the last download ("%f")
//
// Afterwards only pulling the list down past 65 points downloads again. Offline, the
// archive stays on screen and NetworkCheck tells the reader once per run. Going off
// screen cancels the queued thumbnail downloads and lets the feed go (it is read from the
// archive again on the next appearance); a download that ends meanwhile is dropped.
//
// The list itself is FeedTableViewController, which derives from this screen and passes
// its scroll-view calls here. An ad strip (AdStripSlot) sits at the bottom once it has an
// ad, unless `ad_type` or `ad_tag` is configured empty.
//
// Owned by its navigation controller. Main thread only; the parser's callbacks arrive there.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/scroll_view.h"
#include "src/app/model/feed.h"
#include "src/app/feeds/feed_parser_delegate.h"
#include "src/app/screens/ad_strip_slot.h"
#include "src/app/screens/master_controller.h"
#include "src/app/views/progress_bar_view.h"
#include "src/app/views/refresh_table_header_view.h"

class FeedViewController : public MasterController, public FeedParserDelegate, public AdStripOwner {
public:
    // Pulling down further than this (points) arms the refresh.
    static constexpr double kRefreshTrigger = 65;
    // Room kept above the list for the header while a refresh runs.
    static constexpr double kRefreshInset = 60;
    // The byte count a download of unknown length is measured against, before one is known.
    static constexpr float kEstimatedFeedLength = 75000;

    // initWithFeed:title: — `title` is the screen's title too.
    FeedViewController(std::string feedURL, std::string title);
    ~FeedViewController() override;

    // Starts a download of rssFeedUrl unless there is no Internet. The geo feed adds the
    // reader's position first.
    virtual void refreshEntries();
    void startProcessing();
    void hideProgressBar();
    void resetRefreshHeader();
    // Lays the screen out for the device's orientation (frames, header, bar, ad strip).
    virtual void resize();

    void feedParserStartedCallback(const std::shared_ptr<FeedParser>& parser) override;
    void feedParserLoadingCallback(const std::shared_ptr<FeedParser>& parser) override;
    void feedParserProcessingCallback(const std::shared_ptr<FeedParser>& parser) override;
    void feedParserIncrementProcessingProgress() override;
    void feedParserDoneCallback(const std::shared_ptr<Feed>& feed) override;
    void feedParserDidEndWithError(const std::string& reason) override;

    // The ad strip has an ad: make room for it.
    void adReceivedCallback() override;
    // Ad network callbacks the screen answers itself (they only log).
    void adWillOpenApp();
    void adWasTapped();
    void adRequestFailed();
    virtual void adRequestSucceeded();

    // The list's scroll-view calls (FeedTableViewController passes them on).
    void scrollViewDidScroll(platform::ScrollView& scrollView);
    void scrollViewDidEndDraggingWillDecelerate(platform::ScrollView& scrollView, bool decelerate);

    const std::shared_ptr<Feed>& feed() const { return feed_; }
    void setFeed(std::shared_ptr<Feed> feed) { feed_ = std::move(feed); }
    const std::string& rssFeedUrl() const { return rssFeedUrl_; }
    void setRssFeedUrl(std::string url) { rssFeedUrl_ = std::move(url); }
    const std::string& cleanTitle() const { return cleanTitle_; }
    const std::string& archivePath() const { return archivePath_; }
    int tabBarIndex() const { return tabBarIndex_; }
    void setTabBarIndex(int index) override { tabBarIndex_ = index; }
    const std::shared_ptr<AdStrip>& adManager() const { return adManager_; }
    const std::shared_ptr<platform::ScrollView>& internalScrollView() const { return internalScrollView_; }
    const std::shared_ptr<ProgressBarView>& progressBarView() const { return progressBarView_; }
    const std::shared_ptr<RefreshTableHeaderView>& refreshHeaderView() const { return refreshHeaderView_; }
    bool beforeAdLoaded() const { return beforeAdLoaded_; }
    bool didOnloadRefresh() const { return didOnloadRefresh_; }
    bool reloading() const { return reloading_; }
    bool checkForRefresh() const { return checkForRefresh_; }
    int numStories() const { return numStories_; }

    // The title of the screen's tab bar item, which names its archive: the tab the launch
    // made for it when it is a tab's root screen, else its own (a sub-feed's title).
    std::string tabBarItemTitle();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void willAnimateRotationToInterfaceOrientationDuration(platform::InterfaceOrientation o, double duration) override;
    void didReceiveMemoryWarning() override;

    static constexpr const char* kNumStoriesKey = "numStoriesKey_%d";
    static constexpr const char* kFeedTotalKey = "feedTotalKey_%d";

protected:
    void setInternalScrollView(std::shared_ptr<platform::ScrollView> scrollView) { internalScrollView_ = std::move(scrollView); }
    std::shared_ptr<FeedViewController> selfFeedController();
    bool landscape() const;

private:
    void setProgress(double progress);

    std::string rssFeedUrl_;
    std::string cleanTitle_;
    std::string archivePath_;
    std::shared_ptr<Feed> feed_;
    int tabBarIndex_ = 0;
    std::shared_ptr<ProgressBarView> progressBarView_;
    std::shared_ptr<RefreshTableHeaderView> refreshHeaderView_;
    std::shared_ptr<platform::ScrollView> internalScrollView_;
    std::shared_ptr<AdStrip> adManager_;
    bool beforeAdLoaded_ = true;
    bool didOnloadRefresh_ = false;
    bool reloading_ = false;
    bool checkForRefresh_ = false;
    int numStories_ = 0;
};
