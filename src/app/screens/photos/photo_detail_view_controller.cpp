/*
 * A paging photo viewer over a feed's entries: one PhotoDetailView per entry in a horizontally
 * paging scroll view, each page one view width plus kPageGap wide. Full-resolution photos are
 * downloaded through URLDownload, stored with ObjectArchiver and marked downloaded in the archived
 * feed; stored photos are decoded on a background queue. Only the selected page and its two
 * neighbours hold an image. selectedIndex_ is the state that layout, downloads and image loading
 * all follow. A changed feed rebuilds the pages, moves pending downloads to their entries' new
 * indexes and keeps the selected photo.
 */
#include "src/app/screens/photos/photo_detail_view_controller.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/tab_bar_item.h"
#include "src/app/model/entry_download_request.h"
#include "src/app/storage/feed_archiver.h"
#include "src/app/views/navigation_bar_background.h"
#include "src/app/storage/object_archiver.h"
#include "src/app/storage/photo_storage.h"
#include "src/http/url_download.h"

namespace {

constexpr auto kFlexibleSize = platform::ViewAutoresizing::FlexibleWidth | platform::ViewAutoresizing::FlexibleHeight;

}  // namespace

// A null feed becomes an empty one, so photoFeed_ is never null in the other methods.
PhotoDetailViewController::PhotoDetailViewController(std::shared_ptr<Feed> feed)
    : photoFeed_(feed ? std::move(feed) : std::make_shared<Feed>()),
      scrollView_(std::make_shared<platform::ScrollView>(platform::Rect(0, 0, 330, 460))) {
    VNX_LOG("the photo details view was initialized and feed entries has %i count", int(photoFeed_->entries().size()));
    setHidesBottomBarWhenPushed(true);
}

platform::OperationQueue& PhotoDetailViewController::imageDecodingQueue() {
    // Never destroyed, like the download queue: a decode may still be reading at exit.
    static auto* queue = new platform::OperationQueue(3);
    return *queue;
}

std::shared_ptr<PhotoDetailViewController> PhotoDetailViewController::selfPhotoController() {
    return std::dynamic_pointer_cast<PhotoDetailViewController>(selfController());
}

double PhotoDetailViewController::pageWidth() { return view()->frame().size.width + kPageGap; }

int PhotoDetailViewController::currentPage() {
    double width = pageWidth();
    // The page changes halfway through a turn: with width 340, an offset of 169 gives
    // floor(-1/340) + 1 = 0, and 170 gives floor(0) + 1 = 1.
    int page = int(std::floor((scrollView_->contentOffset().x - width / 2) / width)) + 1;
    int last = int(photoFeed_->entries().size()) - 1;
    // Clamped into the entries' range; an empty feed gives 0.
    return std::clamp(page, 0, std::max(last, 0));
}

// ---- pages

bool PhotoDetailViewController::pagesFollowFeed() const {
    const auto& entries = photoFeed_->entries();
    // Pages match the feed only if the counts match and each page holds the very same entry object
    // at the same position.
    if (entries.size() != photoImageViews_.size()) return false;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (photoImageViews_[i]->entry() != entries[i]) return false;
    return true;
}

void PhotoDetailViewController::makePages() {
    // Every page is rebuilt from scratch; each one is given its index i, which the image code
    // compares with selectedIndex_ through the page's tag.
    for (const auto& page : photoImageViews_) page->removeFromSuperview();
    photoImageViews_.clear();
    const auto& entries = photoFeed_->entries();
    double width = pageWidth();
    auto self = selfPhotoController();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Pages start at 320 by 460, at i times the page width; layoutPhotos resizes them to the
        // view.
        auto page = std::make_shared<PhotoDetailView>(platform::Rect(double(i) * width, 0, 320, 460), entries[i], int(i),
                                                      std::weak_ptr<PhotoDetailViewDelegate>(self));
        page->setAutoresizingMask(kFlexibleSize);
        scrollView_->addSubview(page);
        photoImageViews_.push_back(page);
    }
    scrollView_->setContentSize({double(entries.size()) * width, 460});
    // The selection is kept inside the new range; an empty feed gives 0.
    selectedIndex_ = std::clamp(selectedIndex_, 0, std::max(int(entries.size()) - 1, 0));

    // Downloads still waiting keep their place in the queue; only their index moves.
    std::map<int, std::shared_ptr<URLDownload>> rekeyed;
    // A download whose tag is not an EntryDownloadRequest, or whose entry has left the feed, is
    // dropped from the map; it is not cancelled here.
    for (const auto& [index, download] : urlDownloads_) {
        const auto* request = std::any_cast<EntryDownloadRequest>(&download->objectIdentifier());
        if (auto found = request ? request->findIn(*photoFeed_) : EntryDownloadRequest::Found{})
            rekeyed[int(found.index)] = download;
    }
    urlDownloads_ = std::move(rekeyed);
}

void PhotoDetailViewController::feedDidChange() {
    // Nothing is done before viewDidLoad has built the pages, or when the pages already match the
    // feed.
    if (!isViewLoaded() || pagesFollowFeed()) return;
    // The reader stays on the photo they look at, wherever the merge moved it.
    if (std::size_t(selectedIndex_) < photoImageViews_.size())
        if (auto found = EntryDownloadRequest::forEntry(photoImageViews_[std::size_t(selectedIndex_)]->entry(), "").findIn(*photoFeed_))
            selectedIndex_ = int(found.index);
    makePages();
    layoutPhotos();
    // Images are only loaded while the screen is fully on show.
    if (appearance() == Appearance::Appeared) presentImageViews();
}

void PhotoDetailViewController::layoutPhotos() {
    platform::Size size = view()->frame().size;
    double width = size.width + kPageGap;
    // One page and its gap wide, from the view's corner (its width past the view's edge
    // keeps the gap out of sight).
    scrollView_->setFrame({0, 0, width, size.height});
    // The offset puts the selected page at the left edge: with width 340 and selectedIndex_ 2 it
    // is 680.
    scrollView_->setContentOffset({double(selectedIndex_) * width, 0});
    for (std::size_t i = 0; i < photoImageViews_.size(); ++i)
        photoImageViews_[i]->setFrame({double(i) * width, 0, size.width, size.height});
    scrollView_->setContentSize({double(photoImageViews_.size()) * width, size.height});
    VNX_LOG("####### %@", view()->frame().description());
    VNX_LOG("%f ################### %i", width, selectedIndex_);
}

// ---- lifecycle

void PhotoDetailViewController::viewDidLoad() {
    VNX_LOG("view is loading");
    platform::Rect frame = view()->frame();
    // The view's frame is moved to 0,0, whatever origin its container gave it.
    frame.origin = {0, 0};
    view()->setFrame(frame);
    view()->setAutoresizesSubviews(true);
    view()->setAutoresizingMask(kFlexibleSize);
    view()->setBackgroundColor(platform::Color::blackColor());
    scrollView_->setBackgroundColor(platform::Color::blackColor());
    scrollView_->setPagingEnabled(true);
    // The view takes its final size from its container later; the pages follow it.
    scrollView_->setAutoresizingMask(kFlexibleSize);
    scrollView_->setDelegate(std::weak_ptr<platform::ScrollViewDelegate>(selfPhotoController()));
    view()->addSubview(scrollView_);
    makePages();
}

void PhotoDetailViewController::viewWillAppear(bool animated) {
    if (auto navigation = navigationController()) {
        navigation->setNavigationBarHidden(false);
        auto bar = navigation->navigationBar();
        removeBackgroundWithTag(*bar, kHeaderImageViewTag);
        bar->setTranslucent(true);
        bar->setAlpha(0.75);
    }
    // Pages are rebuilt only when they no longer match the feed.
    if (!pagesFollowFeed()) makePages();
    layoutPhotos();
    // The parent's tab title names the feed archive that updateFullResImage writes.
    if (auto parent = parentViewController()) tabBarTitle_ = parent->tabBarItem()->title();
    VNX_LOG("going to select with index: %i", selectedIndex_);
    queueFullResDownloads();
    scrollView_->setContentOffset({double(selectedIndex_) * pageWidth(), 0});
    VNX_LOG("completed view will appear");
}

void PhotoDetailViewController::queueFullResDownloads() {
    const auto& entries = photoFeed_->entries();
    int count = int(entries.size());
    auto self = selfPhotoController();
    for (int step = 0; step < count; ++step) {
        // The loop starts at the selected photo and wraps around: with 5 entries and selection 3
        // the order is 3, 4, 0, 1, 2.
        int index = (selectedIndex_ + step) % count;
        const auto& entry = entries[std::size_t(index)];
        if (entry->mediaContentIsDownloaded() || !entry->mediaContentURL()) continue;
        // An index with a download already in the map is skipped, so repeated appearances do not
        // queue it twice.
        if (urlDownloads_.count(index)) continue;
        urlDownloads_[index] = URLDownload::initWithURLSenderSelectorTag(
            *entry->mediaContentURL(), self, &PhotoDetailViewController::updateFullResImage,
            std::any(EntryDownloadRequest::forEntry(entry, *entry->mediaContentURL())));
    }
}

void PhotoDetailViewController::viewDidAppear(bool animated) {
    // The container sizes the view after the will-appear call (no tab bar under a
    // viewer); lay the pages out again in it.
    layoutPhotos();
    // The bounds check covers an empty feed.
    if (std::size_t(selectedIndex_) < photoImageViews_.size()) photoImageViews_[std::size_t(selectedIndex_)]->showCaptionView();
    presentImageViews();
}

void PhotoDetailViewController::viewWillDisappear(bool animated) {
    VNX_LOG("cancelling all operations because view will dissapear");
    if (auto navigation = navigationController()) {
        auto bar = navigation->navigationBar();
        bar->setAlpha(1.0);
        bar->setTranslucent(false);
    }
    // Cancels all operations on URLDownload's queue and forgets every download this screen
    // started.
    URLDownload::downloadQueue().cancelAllOperations();
    urlDownloads_.clear();
}

void PhotoDetailViewController::didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) { layoutPhotos(); }

void PhotoDetailViewController::didReceiveMemoryWarning() {
    MasterController::didReceiveMemoryWarning();
    VNX_LOG("\n\n\n\n Photos VC - MEMORY WARNING !!!!\n\n\n");
}

// ---- paging

void PhotoDetailViewController::scrollViewDidScroll(platform::ScrollView& scrollView) {
    int page = currentPage();
    // Nothing happens until the rounded page differs from the selection, that is, past the halfway
    // point.
    if (page == selectedIndex_) return;
    VNX_LOG("new selected index %i", page);
    // The page selected so far (the one the turn began on) is wanted first while its
    // download waits; the selection moves only when the turn settles.
    if (auto it = urlDownloads_.find(selectedIndex_); it != urlDownloads_.end()) {
        auto operation = it->second->operation();
        // Only a download still waiting in the queue is moved forward; running, finished or
        // cancelled ones are left as they are.
        if (operation && !operation->isFinished() && !operation->isExecuting() && !operation->isCancelled()) {
            VNX_LOG("seting high priority for download %i", selectedIndex_);
            operation->setQueuePriority(platform::Operation::QueuePriority::VeryHigh);
        }
    }
    view()->bringSubviewToFront(scrollView_);
}

void PhotoDetailViewController::scrollViewDidEndDraggingWillDecelerate(platform::ScrollView& scrollView, bool decelerate) {
    // A drag let go exactly on a page does not decelerate: it has settled already.
    if (!decelerate) pageSettled();
}

void PhotoDetailViewController::scrollViewDidEndDecelerating(platform::ScrollView& scrollView) {
    VNX_LOG("end decelerating");
    pageSettled();
}

void PhotoDetailViewController::pageSettled() {
    // The selection changes only here, once a turn has settled; the images around it are then
    // loaded or released.
    selectedIndex_ = currentPage();
    presentImageViews();
}

// ---- photos

void PhotoDetailViewController::presentImageViews() {
    int count = int(photoImageViews_.size());
    for (int i = 0; i < count; ++i)
        if (std::abs(i - selectedIndex_) > 1) photoImageViews_[std::size_t(i)]->photoImageView()->setImage(nullptr);
    for (int i = selectedIndex_ - 1; i <= selectedIndex_ + 1; ++i) {
        if (i < 0 || i >= count) continue;
        const auto& page = photoImageViews_[std::size_t(i)];
        // A page that already shows an image is not decoded again.
        if (page->photoImageView()->image()) continue;
        page->activityView()->startAnimating();
        createImageForPhotoView(page);
    }
}

void PhotoDetailViewController::createImageForPhotoView(const std::shared_ptr<PhotoDetailView>& page) {
    if (!page->entry() || !page->entry()->mediaContentURL()) return;
    std::string address = *page->entry()->mediaContentURL();
    int tag = page->tag();
    std::weak_ptr<PhotoDetailView> weakPage = page;
    std::weak_ptr<PhotoDetailViewController> weakSelf = selfPhotoController();
    imageDecodingQueue().addOperation([address, tag, weakPage, weakSelf] {
        VNX_LOG_FROM(nullptr, "doing work in the background for tag %i", tag);
        // The stored photo is read under its address; if nothing is stored yet, the page waits
        // until updateFullResImage calls presentImageViews again.
        platform::Value stored = ObjectUnarchiver::getObjectWithName(address);
        if (!stored.isData()) {
            VNX_LOG_FROM(nullptr, "image does not exist!");
            return;
        }
        VNX_LOG_FROM(nullptr, "image exists!");
        auto image = platform::Image::imageWithData(stored.asData());
        if (!image) return;
        // The decoded image is set on the main thread.
        platform::RunLoop::main().post([image, address, weakPage, weakSelf] {
            auto page = weakPage.lock();
            auto self = weakSelf.lock();
            // The page must still be alive and still in this controller's scroll view; a page
            // dropped by makePages is ignored.
            if (!page || !self || page->superview() != self->scrollView_) return;
            // Only the selected page and its neighbours hold a photo, and only their own.
            if (std::abs(page->tag() - self->selectedIndex_) > 1) return;
            // The page's entry must still have the address the image was read for.
            if (!page->entry() || page->entry()->mediaContentURL() != address) return;
            page->photoImageView()->setImage(image);
            page->activityView()->stopAnimating();
        });
    });
}

void PhotoDetailViewController::updateFullResImage(const platform::Data& data, const std::shared_ptr<URLDownload>& download,
                                                   const std::any& tag) {
    // The finished download is removed by identity rather than by key, since makePages may have
    // moved its index.
    std::erase_if(urlDownloads_, [&](const auto& item) { return item.second == download; });
    const auto* request = std::any_cast<EntryDownloadRequest>(&tag);
    if (!request) return;
    // The entry is found again in the current feed, which may have changed since the download
    // started.
    auto found = request->findIn(*photoFeed_);
    // The entry is gone, or names another photo now: these bytes are nobody's.
    if (!found || found.entry->mediaContentURL() != request->address) return;
    VNX_LOG("updating full res image %i", int(found.index));

    auto started = std::chrono::steady_clock::now();
    auto bytes = storablePhotoData(data);
    double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    VNX_LOG("%f %%%%%%%%%%%%%%%%%%%%%%", elapsed);
    if (!bytes) {
        // An error page, say: not kept, so the next appearance asks again.
        VNX_LOG("the photo at %@ is not a picture", request->address);
        return;
    }
    // The bytes are stored under the photo's address, where createImageForPhotoView reads them.
    ObjectArchiver(platform::Value(std::move(*bytes)), request->address);
    found.entry->setMediaContentIsDownloaded(true);
    // The feed is archived again under the tab's title, so the downloaded flag is kept.
    FeedArchiver().archiveWithFeedTitle(photoFeed_, tabBarTitle_);
    // The pages around the selection are reloaded and now find the stored photo.
    presentImageViews();
}

// ---- captions

void PhotoDetailViewController::imageButtonAction(platform::Control& sender) {
    VNX_LOG("hiding/showing header and captionview for index %i", sender.tag());
    // Every page toggles its caption together with the navigation bar, so all pages stay in the
    // same state.
    for (const auto& page : photoImageViews_) page->toggleCaptionView();
    toggleNavigationBarView();
}
