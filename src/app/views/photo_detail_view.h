// PhotoDetailView: one page of the album viewer: the entry's photo (aspect-fit, filling
// the page), a spinner while the photo is on its way, and the entry's caption
// (CaptionView) along the bottom quarter of the page. A clear button over the whole page
// tells the delegate the page was tapped (imageButtonAction), which shows or hides every
// caption and the navigation bar.
//
// The caption shows the entry's summary without HTML tags; the cleaned text is stored back
// on the entry.
//
// Owned by the viewer's scroll view; the delegate (the viewer) is held weakly. Main thread
// only.
#pragma once

#include <memory>

#include "platform/ui/activity_indicator_view.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/view.h"
#include "src/app/model/entry.h"
#include "src/app/views/caption_view.h"

class PhotoDetailViewDelegate {
public:
    virtual ~PhotoDetailViewDelegate() = default;
    // A page was tapped; `sender` is the page's button, tagged with the page's index.
    virtual void imageButtonAction(platform::Control& sender) {}
};

class PhotoDetailView : public platform::View {
public:
    static constexpr double kCaptionViewHeightPortrait = 125;  // CAPTION_VIEW_HEIGHT_POTRAIT

    // initWithFrame:entry:tag:delegate:
    PhotoDetailView(platform::Rect frame, std::shared_ptr<Entry> entry, int tag, std::weak_ptr<PhotoDetailViewDelegate> delegate);

    // Slide the caption up into the page or down out of it (1.0 s); nothing when it
    // already is there.
    void showCaptionView();
    void hideCaptionView();
    void toggleCaptionView();
    bool isCaptionVisible() const { return isCaptionVisble_; }

    void layoutSubviews() override;

    const std::shared_ptr<Entry>& entry() const { return entry_; }
    const std::shared_ptr<platform::ImageView>& photoImageView() const { return photoImageView_; }
    const std::shared_ptr<platform::ActivityIndicatorView>& activityView() const { return activityView_; }
    const std::shared_ptr<CaptionView>& captionView() const { return captionView_; }

private:
    void moveCaptionTo(double y);

    std::shared_ptr<Entry> entry_;
    std::shared_ptr<CaptionView> captionView_;
    std::weak_ptr<PhotoDetailViewDelegate> delegate_;
    std::shared_ptr<platform::ImageView> photoImageView_;
    std::shared_ptr<platform::ActivityIndicatorView> activityView_;
    bool isCaptionVisble_ = true;
};
