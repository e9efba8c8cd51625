// RefreshTableHeaderView: the header above a scrolling list that tells the reader to pull
// the list down, to let go, that loading runs, or that there is no network, with an
// arrow, a spinner, the time of the last update and (on geo lists) the reader's town.
//
// The screen that owns the list drives it through the statuses below (1 -> 0 -> 2 -> 1,
// and 3 whenever a status is set while offline); the header keeps only its display. Each
// list has its own last update, named by the list (a feed list by its title, as its
// archive is): the time of its last completed refresh, or nothing before one, kept across
// launches in the user default "RefreshTableView_LastRefreshOfList" (the lists' names to
// their times; the kListsStamped most recent). A refresh that failed says why in the status
// line ("Not updated: the feed server answered 500") until the next one starts.
//
//   auto header = std::make_shared<RefreshTableHeaderView>(platform::Rect(0, -367, 320, 367));
//   table->addSubview(header);
//   header->flipImageAnimated(true);         // pulled past the trigger
//   header->setStatus(kRefreshStatusRelease);
//   header->animateActivityView(true);       // released: loading
//
// Main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/ui/activity_indicator_view.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view.h"

enum RefreshTableHeaderStatus : int {
    kRefreshStatusRelease = 0,    // "Release to refresh..."
    kRefreshStatusPull = 1,       // "Pull down to refresh..."
    kRefreshStatusLoading = 2,    // "Loading..."
    kRefreshStatusNoNetwork = 3,  // "No Network Connection"
};

class RefreshTableHeaderView : public platform::View {
public:
    // Earlier versions kept one text for every list here; it names no list, so it is shown
    // under none and goes at the first stamp.
    static constexpr const char* kLastRefreshKey = "RefreshTableView_LastRefresh";
    static constexpr const char* kLastRefreshOfListKey = "RefreshTableView_LastRefreshOfList";
    static constexpr std::size_t kListsStamped = 64;

    // initWithFrame: builds the labels, arrow and spinner, status 1, arrow not flipped; no
    // last update until the list is named (showLastUpdateOf).
    explicit RefreshTableHeaderView(platform::Rect frame);

    // Status 3 always shows "No Network Connection"; any other status does too while
    // NetworkCheck says there is no Internet. A value outside 0-3 is kept but leaves the
    // text as it was.
    void setStatus(int status);
    // Shows the last update saved for the list named `list` ("Last Updated: MM/dd/yyyy
    // hh:mm:AM"), or nothing when it never completed a refresh.
    void showLastUpdateOf(const std::string& list);
    // Stamps now as the last update of `list`, shows it and saves it; called after a refresh
    // that completed, never after a failed one.
    void setCurrentDate(const std::string& list);
    // A refresh failed for `reason`: the status line says so where it would say "Pull down
    // to refresh..." until the next refresh starts (status 2).
    void showRefreshFailure(const std::string& reason);
    // Turns the arrow (0.18 s when animated): down when it pointed up, and back.
    void flipImageAnimated(bool animated);
    // Follows a drag of the list to offset `y`: the arrow turns down once the list is pulled
    // past `trigger` and back up when it returns above it while nothing loads; the status
    // follows the arrow unless it says there is no network.
    void followDrag(double y, double trigger, bool loading);
    // Holds a released list open `inset` points down (0.2 s) while its refresh loads.
    static void holdOpenWhileLoading(platform::ScrollView& scrollView, double inset);
    // YES: spinner on, arrow hidden, status 2. NO: spinner off, arrow shown.
    void animateActivityView(bool animate);
    void toggleActivityView();

    int currentStatus() const { return currentStatus_; }
    void setCurrentStatus(int status) { currentStatus_ = status; }
    // The arrow points up.
    bool isFlipped() const { return isFlipped_; }
    void setIsFlipped(bool flipped) { isFlipped_ = flipped; }

    const std::shared_ptr<platform::Label>& lastUpdatedLabel() const { return lastUpdatedLabel_; }
    const std::shared_ptr<platform::Label>& statusLabel() const { return statusLabel_; }
    const std::shared_ptr<platform::Label>& placemarkLabel() const { return placemarkLabel_; }
    const std::shared_ptr<platform::ImageView>& arrowImage() const { return arrowImage_; }
    const std::shared_ptr<platform::ActivityIndicatorView>& activityView() const { return activityView_; }

    // The colour of the labels and the bottom line.
    static platform::Color textColor();

    void drawRect(const platform::Rect& rect) override;
    std::string kindName() const override { return "RefreshTableHeaderView"; }
    void describeAttributes(std::vector<std::string>& out) const override;

private:
    std::shared_ptr<platform::Label> lastUpdatedLabel_;
    std::shared_ptr<platform::Label> statusLabel_;
    std::shared_ptr<platform::Label> placemarkLabel_;
    std::shared_ptr<platform::ImageView> arrowImage_;
    std::shared_ptr<platform::ActivityIndicatorView> activityView_;
    int currentStatus_ = kRefreshStatusPull;
    std::string failure_;  // why the last refresh failed; empty once one starts
    bool isFlipped_ = false;
};
