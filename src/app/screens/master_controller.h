// MasterController: the base screen of every content tab (feed lists, photo albums,
// message forms). It keeps the header picture the launch drew for the navigation bar and
// slides that bar out of sight and back (hideNavigationBarView, showNavigationBarView).
//
// Every orientation is allowed. Owned by its navigation controller. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/image.h"
#include "platform/ui/view_controller.h"
#include "src/app/launch/module_root_screen.h"

class MasterController : public platform::ViewController, public ModuleRootScreen {
public:
    // initWithNibName:bundle: — the bar counts as shown.
    explicit MasterController(std::string nibName = {});

    const std::shared_ptr<platform::Image>& headerImage() const { return headerImage_; }
    void setHeaderImage(std::shared_ptr<platform::Image> image) override { headerImage_ = std::move(image); }
    bool isNavigationBarHidden() const { return isNavigationBarHidden_; }

    // Slides the navigation bar up by its own height over 1.0 s ("hideNavigationBarView"),
    // when it is shown; showNavigationBarView slides it back ("showNavigationBarView").
    void hideNavigationBarView();
    void showNavigationBarView();
    void toggleNavigationBarView();

    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) override { return true; }

private:
    void slideNavigationBar(const char* animationID, double dy);

    std::shared_ptr<platform::Image> headerImage_;
    bool isNavigationBarHidden_ = false;
};
