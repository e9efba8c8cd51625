// Placeholder screens: stand-ins, named as such, for the screens of a module kind (feed
// list, photo album, geo feed, message form) while those screens are not built. Each shows
// a label saying which screen it stands for, and keeps what the launch hands it, so the
// tabs, titles, tab images, header pictures and saved tab order work end to end.
// module_screens.cpp is the one place that creates them; each screen's own class replaces
// its placeholder there.
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/view_controller.h"
#include "src/app/module_description.h"
#include "src/app/module_root_screen.h"

class PlaceholderModuleViewController : public platform::ViewController, public ModuleRootScreen {
public:
    PlaceholderModuleViewController(ModuleDescription module, std::string screenName);

    void loadView() override;
    void setHeaderImage(std::shared_ptr<platform::Image> image) override { headerImage_ = std::move(image); }
    void setTabBarIndex(int index) override { tabBarIndex_ = index; }

    const ModuleDescription& module() const { return module_; }
    // The screen it stands for ("FeedTableViewController", …).
    const std::string& screenName() const { return screenName_; }
    const std::shared_ptr<platform::Image>& headerImage() const { return headerImage_; }
    std::optional<int> tabBarIndex() const { return tabBarIndex_; }

private:
    ModuleDescription module_;
    std::string screenName_;
    std::shared_ptr<platform::Image> headerImage_;
    std::optional<int> tabBarIndex_;
};
