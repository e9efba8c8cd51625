// NavigationItem: what a navigation bar shows for one screen: title or title view, the
// left and right buttons, the back button that the next screen will show, a prompt.
// Each view controller has one (ViewController::navigationItem()).
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/bar_button_item.h"

namespace platform {

class View;

class NavigationItem {
public:
    explicit NavigationItem(std::string title = {}) : title_(std::move(title)) {}

    const std::string& title() const { return title_; }
    void setTitle(std::string t) { title_ = std::move(t); changed(); }
    const std::shared_ptr<View>& titleView() const { return titleView_; }
    void setTitleView(std::shared_ptr<View> v) { titleView_ = std::move(v); changed(); }
    const std::string& prompt() const { return prompt_; }
    void setPrompt(std::string p) { prompt_ = std::move(p); changed(); }
    const std::shared_ptr<BarButtonItem>& leftBarButtonItem() const { return left_; }
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item) { left_ = std::move(item); changed(); }
    void setLeftBarButtonItemAnimated(std::shared_ptr<BarButtonItem> item, bool) { setLeftBarButtonItem(std::move(item)); }
    const std::shared_ptr<BarButtonItem>& rightBarButtonItem() const { return right_; }
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item) { right_ = std::move(item); changed(); }
    void setRightBarButtonItemAnimated(std::shared_ptr<BarButtonItem> item, bool) { setRightBarButtonItem(std::move(item)); }
    // The button the next item on the stack shows to come back here.
    const std::shared_ptr<BarButtonItem>& backBarButtonItem() const { return back_; }
    void setBackBarButtonItem(std::shared_ptr<BarButtonItem> item) { back_ = std::move(item); changed(); }
    bool hidesBackButton() const { return hidesBack_; }
    void setHidesBackButton(bool on) { hidesBack_ = on; changed(); }
    void setHidesBackButtonAnimated(bool on, bool) { setHidesBackButton(on); }

    // Set by the bar that shows the item.
    void setChangeHandler(std::function<void()> handler) { onChange_ = std::move(handler); }

private:
    void changed() { if (onChange_) onChange_(); }

    std::string title_;
    std::shared_ptr<View> titleView_;
    std::string prompt_;
    std::shared_ptr<BarButtonItem> left_, right_, back_;
    bool hidesBack_ = false;
    std::function<void()> onChange_;
};

}  // namespace platform
