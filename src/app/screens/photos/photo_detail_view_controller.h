// PhotoDetailViewController: the album viewer: a horizontally paged scroll view with one
// PhotoDetailView per entry of the album feed, opened on the entry the reader tapped in
// the grid (PhotoThumbnailController).
//
// On each appearance it queues the full-size download of every photo not stored yet,
// from the selected entry to the last, then from the first up to it (URLDownload's shared
// queue, one at a time). A downloaded photo is kept on the device (photo_storage.h, then
// ObjectArchiver under its address), the entry is marked downloaded and the feed archived
// under the tab's title; bytes that are not a picture are dropped and fetched again on
// the next appearance. A download lands on the entry it was asked for (found by guid), and
// only while that entry still names the downloaded address. While the reader pages, the
// waiting download of the page scrolled to is moved to the front of the queue (priority
// very high), and only the selected page and its two neighbours hold decoded photos: they
// are read from the device and decoded on a background queue (imageDecodingQueue).
//
// The pages follow the feed: when the grid merges a download into it (feedDidChange) or
// the viewer appears with a changed feed, the pages are made again.
//
// Created once by the grid and reused, with selectedIndex set before each push. Going off
// screen cancels every queued download. Main thread only; decoding hands its images back
// to the main thread.
#pragma once

#include <any>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/data.h"
#include "platform/foundation/operation_queue.h"
#include "platform/ui/scroll_view.h"
#include "src/app/model/feed.h"
#include "src/app/screens/master_controller.h"
#include "src/app/views/photo_detail_view.h"

class URLDownload;

class PhotoDetailViewController : public MasterController,
                                  public platform::ScrollViewDelegate,
                                  public PhotoDetailViewDelegate {
public:
    // The gap between two pages (points).
    static constexpr double kPageGap = 10;

    // initWithFeed:
    explicit PhotoDetailViewController(std::shared_ptr<Feed> feed);

    int selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(int index) { selectedIndex_ = index; }

    void layoutPhotos();
    // Keeps decoded photos on the selected page and its neighbours only, and starts
    // decoding those that have none.
    void presentImageViews();
    // Reads the page's stored photo and decodes it on imageDecodingQueue.
    void createImageForPhotoView(const std::shared_ptr<PhotoDetailView>& page);
    // updateFullResImage:urldownload:tag: — a full-size photo arrived.
    void updateFullResImage(const platform::Data& data, const std::shared_ptr<URLDownload>& download, const std::any& tag);
    // The album feed changed (a merge): the pages are made again when they no longer match it.
    void feedDidChange();

    void imageButtonAction(platform::Control& sender) override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override;
    void didReceiveMemoryWarning() override;

    void scrollViewDidScroll(platform::ScrollView& scrollView) override;
    void scrollViewDidEndDraggingWillDecelerate(platform::ScrollView& scrollView, bool decelerate) override;
    void scrollViewDidEndDecelerating(platform::ScrollView& scrollView) override;

    const std::shared_ptr<Feed>& photoFeed() const { return photoFeed_; }
    const std::shared_ptr<platform::ScrollView>& scrollView() const { return scrollView_; }
    const std::vector<std::shared_ptr<PhotoDetailView>>& photoImageViews() const { return photoImageViews_; }
    // The waiting full-size downloads by entry index.
    const std::map<int, std::shared_ptr<URLDownload>>& urlDownloads() const { return urlDownloads_; }
    const std::string& tabBarTitle() const { return tabBarTitle_; }

    // Where stored photos are decoded (three at a time).
    static platform::OperationQueue& imageDecodingQueue();

private:
    double pageWidth();
    // The page under the scroll view's offset, within the pages.
    int currentPage();
    bool pagesFollowFeed() const;
    void makePages();
    void queueFullResDownloads();
    void pageSettled();
    std::shared_ptr<PhotoDetailViewController> selfPhotoController();

    std::shared_ptr<Feed> photoFeed_;
    int selectedIndex_ = 0;
    std::shared_ptr<platform::ScrollView> scrollView_;
    std::vector<std::shared_ptr<PhotoDetailView>> photoImageViews_;
    std::string tabBarTitle_;
    std::map<int, std::shared_ptr<URLDownload>> urlDownloads_;
};
