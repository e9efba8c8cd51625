/*
 * Shows an album feed as a grid of thumbnail buttons, keeps that feed fresh through FeedParser and
 * pull-to-refresh, and fetches missing thumbnails through URLDownload. loadFeed fills photoFeed_
 * from the archive once and then starts a parse. The parser callbacks switch isLoading_, merge the
 * result into the same Feed object, lay the grid out again and tell the viewer. displayThumbnails
 * keeps imageButtons_ and buttonEntries_ the same length as the feed and in step with its entries,
 * and asks for every thumbnail still missing. requestedThumbnails_ keeps a request from being
 * queued twice until it arrives or the grid goes off screen.
 */
#include "src/app/screens/photos/photo_thumbnail_controller.h"

#include <algorithm>

#include "platform/foundation/log.h"
#include "platform/ui/application.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/tab_bar_item.h"
#include "src/app/configuration/configuration_readings.h"
#include "src/app/model/entry_download_request.h"
#include "src/app/storage/feed_archiver.h"
#include "src/app/feeds/feed_parser.h"
#include "src/app/configuration/global_variables.h"
#include "src/app/views/navigation_bar_background.h"
#include "src/app/screens/screen_context.h"
#include "src/app/services/network_check.h"
#include "src/http/url_download.h"

namespace {

constexpr const char* kBlankThumbnail = "/blank_image_small.png";

// Only Portrait counts as portrait; every other orientation gets the six-column layout and a
// hidden navigation bar.
bool isPortrait(platform::InterfaceOrientation o) { return o == platform::InterfaceOrientation::Portrait; }

// Joins the guid (empty when absent) and the address with a newline. Guid "a" with address "x"
// gives "a\nx", so two entries naming the same address get two keys.
std::string thumbnailKey(const std::shared_ptr<Entry>& entry, const std::string& address) {
    return entry->guid().value_or("") + '\n' + address;
}

}  // namespace

// The scroll view starts at 320x420; the autoresizing mask set in displayThumbnails lets it follow
// the view from then on.
PhotoThumbnailController::PhotoThumbnailController(std::string feedURL, std::string title)
    : photosScrollView_(std::make_shared<platform::ScrollView>(platform::Rect(0, 0, 320, 420))),
      photoFeedURLString_(std::move(feedURL)),
      tabTitle_(std::move(title)) {
    setTitle(tabTitle_);
}

// The weak pointers handed to the parser, the scroll view delegate and the button actions are all
// made from this shared pointer.
std::shared_ptr<PhotoThumbnailController> PhotoThumbnailController::selfThumbnailController() {
    return std::dynamic_pointer_cast<PhotoThumbnailController>(selfController());
}

// Prefers the navigation controller's tab item and falls back to this controller's own. The result
// also names the feed archive.
std::string PhotoThumbnailController::tabItemTitle() {
    if (auto navigation = navigationController()) return navigation->tabBarItem()->title();
    return tabBarItem()->title();
}

// With a pitch of 78 and a margin of 8, the portrait columns start at x = 8, 86, 164 and 242, and
// the last one ends at 312.
int PhotoThumbnailController::columnsFor(platform::InterfaceOrientation orientation) {
    return isPortrait(orientation) ? 4 : 6;
}

// ---- the feed

void PhotoThumbnailController::loadFeed() {
    // The archive is read only while no feed is held, so a refresh keeps the same Feed object that
    // the viewer shares. When nothing was archived, the grid starts from an empty feed.
    if (!photoFeed_) {
        photoFeed_ = FeedArchiver().unarchiveWithTitle(tabItemTitle());
        if (!photoFeed_) photoFeed_ = std::make_shared<Feed>();
    }
    // The parser only gets a weak delegate. feedIsLoaded_ is set as soon as the parse starts, so a
    // later viewWillAppear does not start a second one.
    FeedParser::createWithURLId(photoFeedURLString_, std::weak_ptr<FeedParserDelegate>(selfThumbnailController()))->parse();
    feedIsLoaded_ = true;
}

void PhotoThumbnailController::feedParserStartedCallback(const std::shared_ptr<FeedParser>& parser) {
    VNX_LOG("feed parsing has begun!");
    isLoading_ = true;
}

void PhotoThumbnailController::feedParserDoneCallback(const std::shared_ptr<Feed>& feed) {
    isLoading_ = false;
    // A null feed leaves photoFeed_ unchanged. The result is merged into the same object rather
    // than replacing it, so the viewer's pointer stays valid, and feedDidChange lets the viewer
    // rebuild its pages.
    if (feed) photoFeed_->mergeFeed(*feed);
    resetRefreshHeader();
    displayThumbnails();
    if (photoDetailVC_) photoDetailVC_->feedDidChange();
}

void PhotoThumbnailController::feedParserDidEndWithError(const std::string& reason) {
    // The grid keeps its feed; the header must not spin on, or the grid could never be
    // refreshed again. It says why it was not updated.
    isLoading_ = false;
    if (refreshHeaderView_) refreshHeaderView_->showRefreshFailure(reason);
    resetRefreshHeader();
}

void PhotoThumbnailController::resetRefreshHeader() {
    // Animates the content inset back to zero over 0.3 s, closing the room that
    // holdOpenWhileLoading kept above the grid. It then puts the header back to its pull status
    // with the spinner stopped.
    platform::View::beginAnimationsContext("resetRefreshHeader", nullptr);
    platform::View::setAnimationDuration(0.3);
    photosScrollView_->setContentInset(platform::EdgeInsets{});
    platform::View::commitAnimations();
    if (!refreshHeaderView_) return;
    refreshHeaderView_->setStatus(kRefreshStatusPull);
    refreshHeaderView_->animateActivityView(false);
}

// ---- the grid

void PhotoThumbnailController::displayThumbnails() {
    platform::InterfaceOrientation orientation = interfaceOrientation();
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(!isPortrait(orientation));
    if (!photoFeed_) return;

    const auto& entries = photoFeed_->entries();
    int columns = columnsFor(orientation);
    int count = int(entries.size());
    // Rounds the rows up: 9 entries in 4 columns give (9+3)/4 = 3 rows, which is 258 points, so
    // the content height falls back to the 440-point minimum.
    int rows = (count + columns - 1) / columns;
    photosScrollView_->setContentSize({320, std::max(rows * kRowHeight, kMinimumContentHeight)});
    photosScrollView_->setBackgroundColor(platform::Color::blackColor());
    photosScrollView_->setShowsVerticalScrollIndicator(false);
    photosScrollView_->setDelegate(std::weak_ptr<platform::ScrollViewDelegate>(selfThumbnailController()));
    photosScrollView_->setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth |
                                           platform::ViewAutoresizing::FlexibleHeight);

    // Buttons past the feed's end (a merge that trimmed it) would open nothing.
    while (imageButtons_.size() > entries.size()) {
        imageButtons_.back()->removeFromSuperview();
        imageButtons_.pop_back();
        buttonEntries_.pop_back();
    }
    std::weak_ptr<PhotoThumbnailController> weakSelf = selfThumbnailController();
    for (int i = 0; i < count; ++i) {
        int row = i / columns, column = i % columns;
        platform::Rect frame(column * kCellPitch + kCellMargin, row * kCellPitch + kCellMargin, kThumbnailSize, kThumbnailSize);
        VNX_LOG("the index is: %i", i);
        // An existing button is only moved. Its entry is compared by identity through the weak
        // pointer, and an expired or different entry is shown again.
        if (std::size_t(i) < imageButtons_.size()) {
            imageButtons_[std::size_t(i)]->setFrame(frame);
            // After a merge another entry may stand at this place.
            if (buttonEntries_[std::size_t(i)].lock() != entries[std::size_t(i)]) showEntryOnButton(std::size_t(i));
            continue;
        }
        // A new button is tagged with its index, which myButtonAction reads back into the feed.
        // The action captures a weak pointer, so the button does not keep the screen alive.
        auto button = platform::Button::buttonWithType(platform::ButtonType::Custom);
        button->setFrame(frame);
        button->setTag(i);
        button->setBackgroundColor(platform::Color::clearColor());
        button->addTargetActionForControlEvents(
            nullptr,
            [weakSelf](platform::Control& sender, const platform::Event*) {
                if (auto self = weakSelf.lock()) self->myButtonAction(sender);
            },
            platform::ControlEvent::TouchUpInside);
        photosScrollView_->addSubview(button);
        imageButtons_.push_back(button);
        // Adds an empty slot first, so that showEntryOnButton can write into it and the two
        // vectors stay aligned.
        buttonEntries_.emplace_back();
        showEntryOnButton(std::size_t(i));
    }
    // Thumbnails cancelled while the grid was away are asked for again.
    for (const auto& entry : entries)
        if (!entry->thumbnailImage()) requestThumbnail(entry);
}

// Needs index to be within both the feed's entries and the button vectors. Falls back to the blank
// image while the entry has no thumbnail image.
void PhotoThumbnailController::showEntryOnButton(std::size_t index) {
    const auto& entry = photoFeed_->entries()[index];
    buttonEntries_[index] = entry;
    auto image = entry->thumbnailImage();
    imageButtons_[index]->setImageForState(image ? image : platform::Image::imageNamed(kBlankThumbnail),
                                           platform::ControlState::Normal);
}

void PhotoThumbnailController::requestThumbnail(const std::shared_ptr<Entry>& entry) {
    // Entries without a thumbnail address are skipped. When insert reports the key as already
    // present, the download is already queued.
    if (!entry->thumbnail()) return;
    const std::string& address = *entry->thumbnail();
    if (!requestedThumbnails_.insert(thumbnailKey(entry, address)).second) return;
    // The tag carries the entry and its address, so the reply can find the entry again by guid
    // after merges.
    URLDownload::initWithURLSenderSelectorTag(address, selfThumbnailController(), &PhotoThumbnailController::updateThumbnailImage,
                                              std::any(EntryDownloadRequest::forEntry(entry, address)));
}

void PhotoThumbnailController::updateThumbnailImage(const platform::Data& data, const std::shared_ptr<URLDownload>& download,
                                                    const std::any& tag) {
    const auto* request = std::any_cast<EntryDownloadRequest>(&tag);
    if (!request || !photoFeed_) return;
    // The key is erased before any check, so a reply that is later dropped can be asked for again
    // on the next layout.
    if (auto asked = request->entry.lock()) requestedThumbnails_.erase(thumbnailKey(asked, request->address));
    auto found = request->findIn(*photoFeed_);
    // The reply is dropped when the entry is gone or now names another address.
    if (!found || found.entry->thumbnail() != request->address) return;
    requestedThumbnails_.erase(thumbnailKey(found.entry, request->address));
    auto image = platform::Image::imageWithData(data);
    // Bytes that are not a picture are dropped. Since the key is already erased, the next
    // displayThumbnails asks for that thumbnail again.
    if (!image) return;
    found.entry->setThumbnailImage(image);
    // Only a button that exists is updated; a later layout shows the image on any other.
    if (found.index < imageButtons_.size()) showEntryOnButton(found.index);
    VNX_LOG("archiving feed with title in thumbnail controller %@", tabItemTitle());
    // The whole feed is archived after each thumbnail, under the same title it is read from.
    FeedArchiver().archiveWithFeedTitle(photoFeed_, tabItemTitle());
}

void PhotoThumbnailController::myButtonAction(platform::Control& sender) {
    VNX_LOG("the button action was pressed");
    // Ignores tags outside the feed's current range.
    if (!photoFeed_ || sender.tag() < 0 || std::size_t(sender.tag()) >= photoFeed_->entries().size()) return;
    // The viewer is made once with the shared feed pointer and then reused. Its selectedIndex is
    // set before each push.
    if (!photoDetailVC_) photoDetailVC_ = std::make_shared<PhotoDetailViewController>(photoFeed_);
    photoDetailVC_->setSelectedIndex(sender.tag());
    if (auto navigation = navigationController()) navigation->pushViewControllerAnimated(photoDetailVC_, true);
}

// ---- pull to refresh

void PhotoThumbnailController::scrollViewDidScroll(platform::ScrollView& scrollView) {
    if (!refreshHeaderView_) return;
    // The offset goes negative when the grid is pulled down. For example, y = -30 counts as
    // pulling, while y = -70 is past the trigger.
    double y = scrollView.contentOffset().y;
    bool pulling = y > -kRefreshTrigger && y < 0;
    if (!NetworkCheck::hasInternet())
        refreshHeaderView_->setStatus(kRefreshStatusNoNetwork);
    else if (pulling && !isLoading_)
        refreshHeaderView_->setStatus(kRefreshStatusPull);
    refreshHeaderView_->followDrag(y, kRefreshTrigger, isLoading_);
}

void PhotoThumbnailController::scrollViewDidEndDraggingWillDecelerate(platform::ScrollView& scrollView, bool decelerate) {
    // Refreshes only when the grid is released at 65 points or more above its top (y = -70 does, y
    // = -50 does not), while nothing is loading and the network is up.
    if (scrollView.contentOffset().y > -kRefreshTrigger || isLoading_ || !NetworkCheck::hasInternet()) return;
    loadFeed();
    if (refreshHeaderView_) refreshHeaderView_->animateActivityView(true);
    // Keeps a 60-point inset open; resetRefreshHeader closes it on both success and error.
    RefreshTableHeaderView::holdOpenWhileLoading(scrollView, kRefreshInset);
}

// ---- lifecycle

void PhotoThumbnailController::viewDidLoad() {
    // The header sits just above the content at y = -30, so it is only seen while the grid is
    // pulled down.
    refreshHeaderView_ = std::make_shared<RefreshTableHeaderView>(platform::Rect(0, -30, 320, 30));
    photosScrollView_->addSubview(refreshHeaderView_);
    view()->addSubview(photosScrollView_);
}

void PhotoThumbnailController::viewWillAppear(bool animated) {
    VNX_LOG("view will appear");
    // Only the first appearance downloads the feed; after that, only pull-to-refresh does.
    if (!feedIsLoaded_) loadFeed();
    platform::Value plist = GlobalVariables::getPlist();
    if (auto navigation = navigationController()) {
        auto bar = navigation->navigationBar();
        if (plist.contains("configuration")) bar->setTintColor(configurationColor(plist, "header_bg_"));
        if (headerImageWanted(plist)) {
            setBackgroundImageWithTag(*bar, headerImage(), kHeaderImageViewTag);
            resetBackground(*bar, kHeaderImageViewTag);
            // While the header image is shown, the bar's title is cleared.
            navigation->navigationItem()->setTitle("");
        }
    }
    view()->setBackgroundColor(platform::Color::blackColor());
    displayThumbnails();
}

void PhotoThumbnailController::viewWillDisappear(bool animated) {
    VNX_LOG("view will disappear and going to cancel all operations");
    // Cancels every operation on URLDownload's shared queue. Clearing requestedThumbnails_ lets
    // displayThumbnails ask for the missing thumbnails again on return.
    URLDownload::downloadQueue().cancelAllOperations();
    requestedThumbnails_.clear();
}

// Lays the grid out again with the new orientation's column count.
void PhotoThumbnailController::didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) { displayThumbnails(); }

void PhotoThumbnailController::didReceiveMemoryWarning() {
    // Releases nothing of its own; the feed, buttons and images are all kept.
    MasterController::didReceiveMemoryWarning();
    VNX_LOG("\n\n\n\n Photo Album VC - MEMORY WARNING !!!!  - NOT calling RESET  \n\n\n");
}
