/*
 * Keeps a feed tab's list filled. On each appearance it restores the feed archived under the tab
 * bar item title. On the first online appearance it starts a FeedParser download of rssFeedUrl_.
 * The parser's callbacks move the progress bar through loading, processing and done. The done
 * callback merges the download into feed_, archives it again, and stores this tab's story count
 * and byte total to size the next progress bar. Pull-to-refresh arrives through the two
 * scroll-view methods, gated by reloading_ and checkForRefresh_. hideProgressBar and
 * resetRefreshHeader return the bar, inset and header to rest. The ad strip joins resize's layout
 * once beforeAdLoaded_ is cleared.
 */
#include "src/app/screens/feed_list/feed_view_controller.h"

#include <algorithm>

#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/tab_bar_item.h"
#include "src/app/configuration/configuration_readings.h"
#include "src/app/storage/feed_archiver.h"
#include "src/app/feeds/feed_parser.h"
#include "src/app/configuration/global_variables.h"
#include "src/app/views/navigation_bar_background.h"
#include "src/app/screens/screen_context.h"
#include "src/app/services/network_check.h"
#include "src/http/url_download.h"
#include "src/app/views/device_landscape.h"
#include "src/app/views/navigation_bar_position.h"

namespace {

// Makes cleanTitle_ by turning spaces into underscores, so "Top News" gives "Top_News";
// viewDidAppear names the ad strip slot with it.
std::string withUnderscores(std::string text) {
    std::replace(text.begin(), text.end(), ' ', '_');
    return text;
}

// Builds a per-tab defaults key: kNumStoriesKey with index 2 gives "numStoriesKey_2", so each tab
// keeps its own counts.
std::string tabKey(const char* pattern, int index) { return platform::format(pattern, index); }

}  // namespace

// The archive path uses the raw title, spaces included, while cleanTitle_ gets underscores.
FeedViewController::FeedViewController(std::string feedURL, std::string title)
    : rssFeedUrl_(std::move(feedURL)),
      cleanTitle_(withUnderscores(title)),
      archivePath_(platform::Sandbox::documentsDirectory() + platform::format("/feed_archives/%@", title)) {
    setTitle(title);
    // At y 318 and 49 points high, the bar fills the bottom of the 367-point portrait scroll view;
    // resize moves it later.
    progressBarView_ = std::make_shared<ProgressBarView>(platform::Rect(0, 318, 320, 49));
    internalScrollView_ = std::make_shared<platform::ScrollView>(platform::Rect(0, 0, 320, 367));
}

// Cancels any delayed startProcessing or resetRefreshHeader call queued with this object as
// target, so none runs after destruction.
FeedViewController::~FeedViewController() { platform::RunLoop::main().cancelPerforms(this); }

// Gives the shared pointer handed to the parser, the ad slot and the delayed blocks; it is null if
// selfController is not a FeedViewController.
std::shared_ptr<FeedViewController> FeedViewController::selfFeedController() {
    return std::dynamic_pointer_cast<FeedViewController>(selfController());
}

bool FeedViewController::landscape() const { return deviceIsLandscape(); }

std::string FeedViewController::tabBarItemTitle() {
    // A tab's root screen is named by the tab the launch gave its navigation controller;
    // a screen pushed above it (a sub-feed) by its own item.
    auto navigation = navigationController();
    if (navigation && !navigation->viewControllers().empty() && navigation->viewControllers().front() == selfController())
        return navigation->tabBarItem()->title();
    return tabBarItem()->title();
}

// ---- lifecycle

void FeedViewController::viewDidLoad() {
    // At the top of its navigation controller's view, in that view's coordinates: the view
    // is not on screen yet, so a screen position cannot be converted here.
    if (auto navigation = navigationController()) placeNavigationBarAtTopOfItsView(*navigation->navigationBar());
    // Keeps the ad strip out of resize's layout until adReceivedCallback or adRequestSucceeded
    // clears the flag.
    beforeAdLoaded_ = true;
    platform::Rect bounds = view()->bounds();
    // Placed one full view height above the content's origin, so the header shows only when the
    // list is pulled below its top.
    refreshHeaderView_ = std::make_shared<RefreshTableHeaderView>(
        platform::Rect(0, -bounds.size.height, bounds.size.width, bounds.size.height));
    refreshHeaderView_->setBackgroundColor(
        platform::Color::colorWithRedGreenBlueAlpha(226.0 / 255.0, 231.0 / 255.0, 237.0 / 255.0, 0.5));
    // The progress bar sits on the view itself; the header goes into the scroll view so it moves
    // with the content.
    view()->addSubview(progressBarView_);
    internalScrollView_->addSubview(refreshHeaderView_);
    resize();
}

void FeedViewController::viewWillAppear(bool animated) {
    platform::Value plist = GlobalVariables::getPlist();
    auto navigation = navigationController();
    if (navigation) {
        auto bar = navigation->navigationBar();
        if (plist.contains("configuration"))
            bar->setTintColor(configurationColor(plist, "header_bg_"));
        if (headerImageWanted(plist)) {
            setBackgroundImageWithTag(*bar, headerImage(), kHeaderImageViewTag);
            resetBackground(*bar, kHeaderImageViewTag);
            // The navigation controller's own title, not its tab's: the tab keeps its name.
            navigation->navigationItem()->setTitle("");
        }
        bar->setTranslucent(false);
    }
    if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(false);

    // The feed is read again on each appearance because viewWillDisappear released it. With no
    // archive an empty Feed is used, so feed_ is not null while on screen, which the done callback
    // needs in order to merge.
    feed_ = FeedArchiver().unarchiveWithTitle(tabBarItemTitle());
    if (!feed_) feed_ = std::make_shared<Feed>();
    // The list's own last update, under the name its archive has.
    refreshHeaderView_->showLastUpdateOf(tabBarItemTitle());
    resize();

    // Only the first online appearance refreshes by itself. didOnloadRefresh_ is set only after a
    // merge, so a failed download is tried again next time. The list is posed as if pulled: offset
    // -65, a 60-point inset holding the header open, and header tracking off.
    if (!didOnloadRefresh_ && NetworkCheck::hasInternet()) {
        reloading_ = true;
        refreshHeaderView_->animateActivityView(true);
        internalScrollView_->setContentOffset({0, -kRefreshTrigger});
        platform::EdgeInsets inset = internalScrollView_->contentInset();
        inset.top = kRefreshInset;
        internalScrollView_->setContentInset(inset);
        checkForRefresh_ = false;
        refreshEntries();
    }
}

void FeedViewController::viewDidAppear(bool animated) {
    // The container sizes its content after the will-appear call; lay out again in it.
    resize();
    // Creates a new slot on each appearance; viewDidDisappear removes its strip and releases it
    // under the same configuration test.
    if (adStripWanted(GlobalVariables::getPlist())) adManager_ = AdStripSlot::make(cleanTitle_, selfFeedController());
}

void FeedViewController::viewWillDisappear(bool animated) {
    // Cancels everything on URLDownload's shared queue. Dropping feed_ makes a parse that ends
    // while off screen skip the merge.
    URLDownload::downloadQueue().cancelAllOperations();
    feed_.reset();
}

void FeedViewController::viewDidDisappear(bool animated) {
    // Removes the header image from the More tab's navigation bar as well, by the same tag.
    if (auto tabs = tabBarController()) removeBackgroundWithTag(*tabs->moreNavigationController()->navigationBar(), kHeaderImageViewTag);
    if (adStripWanted(GlobalVariables::getPlist())) {
        if (adManager_)
            if (auto strip = adManager_->stripView()) strip->removeFromSuperview();
        adManager_.reset();
    }
}

void FeedViewController::willAnimateRotationToInterfaceOrientationDuration(platform::InterfaceOrientation o, double duration) {
    resize();
}

void FeedViewController::didReceiveMemoryWarning() {
    MasterController::didReceiveMemoryWarning();
    VNX_LOG("MEMORY WARNING IN TABLE VIEWCONTROLLER");
}

void FeedViewController::resize() {
    // The container places the view under the navigation bar; only its size is the screen's.
    platform::Rect frame = view()->frame();
    // Uses fixed sizes: 480×206 in landscape, 320×366 in portrait.
    frame.size = landscape() ? platform::Size{480, 206} : platform::Size{320, 366};
    view()->setFrame(frame);

    // The strip and bar are placed from the scroll view's size, not the view's. The strip goes
    // just below the list, and the bar fills the list's last 49 points. With the 367-point
    // portrait list that is y 367 and y 318.
    platform::Size list = internalScrollView_->frame().size;
    if (!beforeAdLoaded_ && adManager_) {
        if (auto strip = adManager_->stripView()) {
            // Adds the strip only once; later calls only move it.
            if (strip->superview() != view()) view()->addSubview(strip);
            strip->setFrame(platform::Rect(0, list.height, list.width, 49));
        }
    }
    if (refreshHeaderView_)
        refreshHeaderView_->setFrame(platform::Rect(0, -list.height, view()->frame().size.width, list.height));
    progressBarView_->setFrame(platform::Rect(0, list.height - 49, list.width, 49));
}

// ---- refreshing

void FeedViewController::setProgress(double progress) { progressBarView_->progressView()->setProgress(progress); }

void FeedViewController::refreshEntries() {
    // Offline this returns before any state or display changes.
    if (!NetworkCheck::hasInternet()) return;
    checkForRefresh_ = false;
    // With feedStarted cleared, the next loading callback only chooses the byte total instead of
    // moving the bar.
    progressBarView_->setFeedStarted(false);
    FeedParser::createWithURLId(rssFeedUrl_, selfFeedController())->parse();
    setProgress(0);
    progressBarView_->setAlpha(1);
    progressBarView_->setHidden(false);
    progressBarView_->dataLabel()->setText("Downloading...");
    platform::Application::sharedApplication()->setNetworkActivityIndicatorVisible(true);
}

void FeedViewController::feedParserStartedCallback(const std::shared_ptr<FeedParser>& parser) {}

// The first loading call only picks the total. If the parser reports -1, it uses this tab's saved
// byte count, or 75000 when none is saved, and marks the length unknown. Later calls show
// done/total, capped at 0.95 when the length is unknown: 90000 of an estimated 75000 bytes shows
// 0.95, not 1.2.
void FeedViewController::feedParserLoadingCallback(const std::shared_ptr<FeedParser>& parser) {
    if (!progressBarView_->feedStarted()) {
        progressBarView_->setFeedStarted(true);
        if (parser->feedTotal() == -1) {
            float saved = platform::UserDefaults::standardUserDefaults()->floatForKey(tabKey(kFeedTotalKey, tabBarIndex_));
            parser->setFeedTotal(saved == 0 ? kEstimatedFeedLength : saved);
            parser->setKnownFeedLength(false);
        } else {
            parser->setKnownFeedLength(true);
        }
        return;
    }
    // Skips a zero or negative total, which would divide by zero.
    if (parser->feedTotal() <= 0) return;
    double ratio = double(parser->feedDone()) / double(parser->feedTotal());
    setProgress(parser->knownFeedLength() ? ratio : std::min(ratio, 0.95));
}

void FeedViewController::feedParserProcessingCallback(const std::shared_ptr<FeedParser>& parser) {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    // Saves the bytes downloaded as this tab's total, the estimate the next unknown-length
    // download is measured against.
    defaults->setObjectForKey(platform::Value(platform::format("%f", double(parser->feedDone()))),
                              tabKey(kFeedTotalKey, tabBarIndex_));
    setProgress(1);
    std::weak_ptr<FeedViewController> weak = selfFeedController();
    // Starts the processing phase a second later, so the full bar stays visible. The weak pointer
    // makes the block do nothing if the screen is gone.
    platform::RunLoop::main().performAfterDelay(this, "startProcessing", 1.0, [weak] {
        if (auto self = weak.lock()) self->startProcessing();
    });
}

void FeedViewController::startProcessing() {
    setProgress(0);
    progressBarView_->dataLabel()->setText("Processing...");
    // Reads the entry count saved by the last done callback, which sets the per-story step size.
    numStories_ = int(platform::UserDefaults::standardUserDefaults()->integerForKey(tabKey(kNumStoriesKey, tabBarIndex_)));
}

void FeedViewController::feedParserIncrementProcessingProgress() {
    // Each processed story adds 1/n, where n is the saved count or 20. With n = 20 the 0.05 steps
    // stop at about 0.95, so only the done callback fills the bar.
    double n = numStories_ == 0 ? 20 : numStories_;
    double p = progressBarView_->progressView()->progress();
    if (p < 1 - 1 / n) setProgress(p + 1 / n);
}

void FeedViewController::feedParserDoneCallback(const std::shared_ptr<Feed>& newFeed) {
    // The indicator goes off even when the result is dropped: nothing else would turn it off.
    platform::Application::sharedApplication()->setNetworkActivityIndicatorVisible(false);
    // Merging needs both feeds: feed_ is null after the screen went off, and newFeed may be null.
    // The archive name matches the one viewWillAppear unarchives by.
    if (feed_ && newFeed) {
        feed_->mergeFeed(*newFeed);
        VNX_LOG("%@ feed entries after merge %i", tabBarItemTitle(), int(feed_->entries().size()));
        FeedArchiver().archiveWithFeedTitle(feed_, tabBarItemTitle());
        setProgress(1);
        progressBarView_->setFeedStarted(false);
        didOnloadRefresh_ = true;
        // Only a refresh that completed is stamped: a failed one leaves the date of the
        // stories the list still shows.
        if (refreshHeaderView_) refreshHeaderView_->setCurrentDate(tabBarItemTitle());
        auto defaults = platform::UserDefaults::standardUserDefaults();
        // Stores the merged entry count as decimal text for the next startProcessing.
        defaults->setObjectForKey(platform::Value(platform::format("%d", int(feed_->entries().size()))),
                                  tabKey(kNumStoriesKey, tabBarIndex_));
    }
    // Runs in every case, so reloading_ and checkForRefresh_ are reset even when the result is
    // dropped.
    hideProgressBar();
}

void FeedViewController::feedParserDidEndWithError(const std::string& reason) {
    // The list springs back as it was; the header says why it was not updated.
    if (refreshHeaderView_) refreshHeaderView_->showRefreshFailure(reason);
    resetRefreshHeader();
    hideProgressBar();
    VNX_LOG("parser ended with error: %@", reason);
}

void FeedViewController::hideProgressBar() {
    // Clearing reloading_ allows another pull; checkForRefresh_ lets scrollViewDidScroll move the
    // header again.
    reloading_ = false;
    checkForRefresh_ = true;
    platform::View::beginAnimationsContext("hideProgressBar", nullptr);
    platform::View::setAnimationDuration(1.0);
    progressBarView_->setAlpha(0);
    platform::View::commitAnimations();
    progressBarView_->setHidden(true);
    resetRefreshHeader();
}

// Removes the inset that held the header open, turns the arrow back and sets the pull status, all
// in one 0.3-second animation.
void FeedViewController::resetRefreshHeader() {
    if (!refreshHeaderView_) return;
    if (refreshHeaderView_->isFlipped()) refreshHeaderView_->flipImageAnimated(false);
    platform::View::beginAnimationsContext("resetRefreshHeader", nullptr);
    platform::View::setAnimationDuration(0.3);
    internalScrollView_->setContentInset(platform::EdgeInsets{});
    // The list springs back to its top, as a scroll view does when its inset goes.
    if (!internalScrollView_->isDragging() && internalScrollView_->contentOffset().y < 0)
        internalScrollView_->setContentOffset({internalScrollView_->contentOffset().x, 0});
    refreshHeaderView_->setStatus(kRefreshStatusPull);
    refreshHeaderView_->animateActivityView(false);
    platform::View::commitAnimations();
}

// ---- pull to refresh

void FeedViewController::scrollViewDidScroll(platform::ScrollView& scrollView) {
    // Offline, every scroll shows the no-network status. Online, the pull status is set only
    // between 0 and -65 points and when not reloading. Tracking the drag is skipped while
    // checkForRefresh_ is off, from a refresh's start until hideProgressBar.
    if (!refreshHeaderView_) return;
    double y = scrollView.contentOffset().y;
    bool pulling = y > -kRefreshTrigger && y < 0;
    if (NetworkCheck::hasInternet()) {
        if (pulling && !reloading_) refreshHeaderView_->setStatus(kRefreshStatusPull);
    } else {
        refreshHeaderView_->setStatus(kRefreshStatusNoNetwork);
    }
    if (!checkForRefresh_) return;
    refreshHeaderView_->followDrag(y, kRefreshTrigger, reloading_);
}

void FeedViewController::scrollViewDidEndDraggingWillDecelerate(platform::ScrollView& scrollView, bool decelerate) {
    // Releasing at -65 points or beyond arms a refresh: y = -70 starts one, y = -40 does nothing.
    // reloading_ stops a second parse while one runs.
    if (scrollView.contentOffset().y > -kRefreshTrigger) return;
    if (NetworkCheck::hasInternet()) {
        if (reloading_) return;
        reloading_ = true;
        refreshEntries();
        if (refreshHeaderView_) refreshHeaderView_->animateActivityView(true);
        RefreshTableHeaderView::holdOpenWhileLoading(scrollView, kRefreshInset);
    } else {
        std::weak_ptr<FeedViewController> weak = selfFeedController();
        // Offline, the header springs back one second after the release.
        platform::RunLoop::main().performAfterDelay(this, "resetRefreshHeader", 1.0, [weak] {
            if (auto self = weak.lock()) self->resetRefreshHeader();
        });
    }
}

// ---- ad strip

void FeedViewController::adReceivedCallback() {
    // The resize that follows adds the strip below the list.
    beforeAdLoaded_ = false;
    resize();
}

void FeedViewController::adWillOpenApp() { VNX_LOG("millennial will open app"); }
void FeedViewController::adWasTapped() { VNX_LOG("millennial ad was tapped"); }
void FeedViewController::adRequestFailed() { VNX_LOG("Millennial ad request failed"); }

// Only clears the flag; unlike adReceivedCallback it lays nothing out itself.
void FeedViewController::adRequestSucceeded() {
    VNX_LOG("Millennial ad request succeeded");
    beforeAdLoaded_ = false;
}
