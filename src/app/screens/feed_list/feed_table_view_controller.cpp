/*
 * Shows a feed as a table and decides what a tapped row opens. An entry with a media link plays
 * it: audio plays in the strip under the table, and other media plays over the tab bar
 * controller's view. A first link to the video site's watch page opens the shared web page screen,
 * a feed-typed first link pushes a sub-feed screen, and anything else pushes an entry page.
 * currentRow_ records the chosen row, and every action reads the entry through currentEntry. The
 * previous/next control is built once here and handed to each entry page.
 */
#include "src/app/screens/feed_list/feed_table_view_controller.h"

#include <algorithm>

#include "platform/foundation/log.h"
#include "platform/foundation/link_hosts.h"
#include "platform/foundation/settings.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/tab_bar_controller.h"
#include "src/app/configuration/configuration_readings.h"
#include "src/app/configuration/global_variables.h"
#include "src/app/views/navigation_bar_background.h"
#include "src/app/screens/entry/entry_view_controller.h"
#include "src/app/screens/movie_player_controller.h"
#include "src/app/screens/screen_context.h"
#include "src/app/screens/web/webpage_view_controller.h"
#include "src/app/services/network_check.h"
#include "src/app/launch/varnex_app_delegate.h"

namespace {

// True only when the text is present and contains `part`; an absent type never matches.
bool contains(const std::optional<std::string>& text, std::string_view part) {
    return text && text->find(part) != std::string::npos;
}

// These are substring matches, so a type with a suffix, such as "application/rss+xml", still
// counts as a feed.
bool isSubFeedLink(const Link& link) {
    return contains(link.type(), "application/rss") || contains(link.type(), "application/rdf") ||
           contains(link.type(), "application/atom");
}

}  // namespace

FeedTableViewController::FeedTableViewController(std::string feedURL, std::string title)
    : FeedViewController(std::move(feedURL), std::move(title)) {}

void FeedTableViewController::viewDidLoad() {
    // A fixed starting frame; resize() replaces it with one that fits the orientation and the ad
    // strip.
    tableView_ = std::make_shared<platform::TableView>(platform::Rect(0, 0, 320, 367), platform::TableViewStyle::Plain);
    tableView_->setRowHeight(kRowHeight);
    auto self = std::dynamic_pointer_cast<FeedTableViewController>(selfController());
    // The data source holds this screen weakly, so it does not keep the screen alive.
    dataSource_ = std::make_shared<FeedDataSource>(self, archivePath());
    tableView_->setDataSource(dataSource_);
    tableView_->setDelegate(self);
    view()->addSubview(tableView_);
    setInternalScrollView(tableView_);
    // -1 means no row is chosen, and currentEntry returns null for it.
    currentRow_ = -1;

    changePageButton_ = std::make_shared<platform::SegmentedControl>(std::vector<std::shared_ptr<platform::Image>>{
        platform::Image::imageNamed("up.png"), platform::Image::imageNamed("down.png")});
    // Momentary, so a tap leaves no segment selected and the same direction can be tapped again.
    changePageButton_->setMomentary(true);
    changePageButton_->setSegmentedControlStyle(platform::SegmentedControlStyle::Bar);
    changePageButton_->setFrame(platform::Rect(110, 7, 100, 30));

    // An 18-point strip along the table's bottom edge for the audio player, hidden until audio
    // plays.
    mediaPlayerView_ = std::make_shared<platform::View>(platform::Rect(0, 349, 320, 18));
    mediaPlayerView_->setHidden(true);
    mediaPlayerView_->setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth);
    view()->addSubview(mediaPlayerView_);

    FeedViewController::viewDidLoad();
}

void FeedTableViewController::viewWillAppear(bool animated) {
    FeedViewController::viewWillAppear(animated);
    auto player = MoviePlayerController::getMoviePlayer();
    // A player that is still playing or paused is moved into this screen's strip and fitted to the
    // strip's bounds.
    if (player->isPlayingOrPaused() && player->moviePlayer()) {
        auto playerView = player->moviePlayer()->view();
        playerView->setFrame(mediaPlayerView_->bounds());
        mediaPlayerView_->addSubview(playerView);
    }
}

void FeedTableViewController::viewWillDisappear(bool animated) {
    // Clearing the record lets missing thumbnails be requested again when the list is shown again.
    dataSource_->removeAllRequestedThumbnails();
    FeedViewController::viewWillDisappear(animated);
}

void FeedTableViewController::resize() {
    // Landscape uses 251. Portrait uses 318 when the configuration wants an ad strip and
    // beforeAdLoaded is false, and 367 otherwise.
    double height;
    if (landscape())
        height = 251;
    else
        height = adStripWanted(GlobalVariables::getPlist()) && !beforeAdLoaded() ? 318 : 367;
    double width = view()->frame().size.width;
    tableView_->setFrame(platform::Rect(0, 0, width, height));
    // The player strip stays pinned to the table's bottom edge: for a height of 367 it sits at y
    // 349.
    mediaPlayerView_->setFrame(platform::Rect(0, height - 18, width, 18));
    tableView_->reloadData();
    FeedViewController::resize();
}

void FeedTableViewController::feedParserDoneCallback(const std::shared_ptr<Feed>& feed) {
    FeedViewController::feedParserDoneCallback(feed);
    // Reloaded after the base class handles the parsed feed, so the rows are read from whatever
    // feed it leaves in place.
    tableView_->reloadData();
}

void FeedTableViewController::adRequestSucceeded() {
    FeedViewController::adRequestSucceeded();
    // An arriving ad changes the portrait height, so the frames are recomputed.
    resize();
}

std::shared_ptr<Entry> FeedTableViewController::currentEntry() const {
    const auto& feed = this->feed();
    // Null for no feed, for -1 or for a row past the end, so callers need not check the index
    // themselves.
    if (!feed || currentRow_ < 0 || std::size_t(currentRow_) >= feed->entries().size()) return nullptr;
    return feed->entries()[std::size_t(currentRow_)];
}

// ---- rows

void FeedTableViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& tableView,
                                                               const platform::IndexPath& indexPath) {
    tableView.deselectRowAtIndexPathAnimated(indexPath, true);
    currentRow_ = int(indexPath.row);
    auto entry = currentEntry();
    if (!entry) return;
    auto media = entry->getMediaLink();
    // Entries without a media link open their page; the row's selection has already been cleared
    // above.
    if (!media) {
        pushDescriptionViewWithIndexPath(indexPath);
        return;
    }
    auto player = MoviePlayerController::getMoviePlayer();
    // The strip is unhidden only for audio. When there is no tab bar controller, other media does
    // not play at all.
    if (media->isAudio()) {
        mediaPlayerView_->setHidden(false);
        player->playVideoWithLinkVideoView(media, mediaPlayerView_);
    } else if (auto tabs = tabBarController()) {
        player->playVideoWithLinkVideoView(media, tabs->view());
    }
    // Only the tapped row is redrawn after playback starts.
    tableView.reloadRowsAtIndexPathsWithRowAnimation({indexPath}, platform::TableViewRowAnimation::None);
}

void FeedTableViewController::tableViewAccessoryButtonTappedForRowWithIndexPath(platform::TableView& tableView,
                                                                                const platform::IndexPath& indexPath) {
    // The accessory button goes through the same routing as a tap on an entry that has no media.
    pushDescriptionViewWithIndexPath(indexPath);
}

void FeedTableViewController::tableViewDidEndEditingRowAtIndexPath(platform::TableView& tableView,
                                                                   const platform::IndexPath& indexPath) {
    tableView.deselectRowAtIndexPathAnimated(indexPath, true);
    tableView.reloadData();
}

void FeedTableViewController::pushDescriptionViewWithIndexPath(const platform::IndexPath& indexPath) {
    // Every way in (a tap, the accessory button) opens the row it names.
    currentRow_ = int(indexPath.row);
    auto entry = currentEntry();
    if (!entry) return;
    if (!entry->links().empty() && entry->links().front()) {
        const Link& link = *entry->links().front();
        // The marker is the video site host from settings followed by "/watch", matched anywhere
        // in the first link's href.
        std::string watchPage = platform::Settings::value(platform::kVideoSiteHostSetting) + std::string("/watch");
        if (contains(link.href(), watchPage)) {
            webLinkPressed();
            return;
        }
        if (isSubFeedLink(link)) {
            feedPressed();
            return;
        }
    }
    VNX_LOG("entries for feed controller %@", title());
    auto navigation = navigationController();
    if (!navigation) return;
    // The third argument is whether the audio strip is currently visible.
    auto page = std::make_shared<EntryViewController>(feed(), currentRow_, !mediaPlayerView_->isHidden());
    // Every page gets this screen's single previous/next control, so all pages opened from the
    // list share it.
    page->setChangePageButton(changePageButton_);
    navigation->pushViewControllerAnimated(page, true);
}

void FeedTableViewController::feedPressed() {
    auto entry = currentEntry();
    // Nothing happens without a network, a current entry, or a first link.
    if (!NetworkCheck::hasInternet() || !entry || entry->links().empty() || !entry->links().front()) return;
    openingFeed_ = true;
    // openingFeed_ is true only while gotoRootView runs, and is false again once it returns.
    gotoRootView(entry->links().front()->href().value_or(""));
    openingFeed_ = false;
}

void FeedTableViewController::webLinkPressed() {
    auto entry = currentEntry();
    if (!NetworkCheck::hasInternet() || !entry || entry->links().empty() || !entry->links().front()) return;
    openingWebLink_ = true;
    // An absent href opens an empty address.
    gotoWebpageView(entry->links().front()->href().value_or(""));
    openingWebLink_ = false;
}

void FeedTableViewController::gotoRootView(const std::string& address) {
    auto navigation = navigationController();
    auto entry = currentEntry();
    if (!navigation || !entry) return;
    std::string title = entry->title().value_or("");
    // Spaces become underscores, so "Top Stories" gives the sub-feed the title "Top_Stories".
    std::replace(title.begin(), title.end(), ' ', '_');
    auto subFeed = std::make_shared<FeedTableViewController>(address, title);
    // A sub-feed belongs to this screen's module; its own tab item (its title) names its archive.
    subFeed->setTabBarIndex(tabBarIndex());
    subFeed->tabBarItem();
    navigation->pushViewControllerAnimated(subFeed, true);
    // The shown title is cleared only after the push.
    subFeed->navigationItem()->setTitle("");
}

void FeedTableViewController::gotoWebpageView(const std::string& address) {
    auto navigation = navigationController();
    auto delegate = currentAppDelegate();
    auto web = delegate ? std::dynamic_pointer_cast<WebpageViewController>(delegate->webpageController()) : nullptr;
    // Proceeds only when there is a navigation controller and the app delegate's shared web page
    // screen is a WebpageViewController; otherwise it logs and returns.
    if (!navigation || !web) {
        VNX_LOG("no web page screen to show %@", address);
        return;
    }
    auto entry = currentEntry();
    // The shared screen is told the feed, the row, the address, and a parent of "root" before it
    // is pushed.
    web->setFeed(feed());
    web->setStoryIndex(currentRow_);
    web->setEntryURL(address);
    web->setParentController("root");
    // The entry's title is used only when the configuration's display_details_title is set.
    if (entry && entry->title() && GlobalVariables::getPlist()["display_details_title"].boolValue())
        web->setTitle(*entry->title());
    // The navigation bar is shown and its header background removed before the web page screen is
    // pushed.
    navigation->setNavigationBarHidden(false);
    removeBackgroundWithTag(*navigation->navigationBar(), kHeaderImageViewTag);
    web->pushOntoNavigationController(navigation, true);
    web->showWebPageView();
}
