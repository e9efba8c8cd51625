// GADWebsiteViewController: the Google ad library's full-screen browser for clicked ads and
// the ad preferences page: a web view above a bottom toolbar with Done, Back, Forward and,
// when allowed, a button that opens the page with the system. Links only the system can
// handle (store, maps, video and telephone links, media files) go to the system. The ad
// controller's worker creates it, presents it and dismisses it; Done, and Back on the first
// page, load "about:blank" and, once that has loaded, ask the ad controller to dismiss it.
//
//   auto site = GADWebsiteViewController::initWithAdViewController(adController);
//   site->loadURL(platform::URLRequest(url));
//   presenter->presentModalViewControllerAnimated(site, true);
//
// A thin facade over its worker, GADWebsiteViewControllerPrivate, which it owns; the ad
// controller is held weakly. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/net/url_request.h"
#include "platform/ui/view_controller.h"

class GADAdViewController;
class GADWebsiteViewControllerPrivate;

class GADWebsiteViewController : public platform::ViewController {
public:
    static std::shared_ptr<GADWebsiteViewController> initWithAdViewController(std::weak_ptr<GADAdViewController> adViewController);
    ~GADWebsiteViewController() override;

    void loadView() override;
    void loadURL(const platform::URLRequest& request);
    void setCanBreakOutToSafari(bool on);
    bool canBreakOutToSafari() const;
    void goBack();
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;

    // The click-to-X links: with `shouldMatchPrefix` the URL must begin with one of the
    // prefixes (two store links, the maps service, the video service with and without
    // "www.", "tel:"), without it contain one.
    static bool isClickToXURL(const std::string& url, bool shouldMatchPrefix);
    // The URL contains one of the media extensions (".mp4", ".3gp", ".3g2", ".mov", ".amr",
    // ".mp3", ".wav") anywhere.
    static bool hasClickToXExtension(const std::string& url);

    GADWebsiteViewControllerPrivate& worker() const { return *worker_; }

    GADWebsiteViewController() = default;

private:
    std::shared_ptr<GADWebsiteViewControllerPrivate> worker_;
};
