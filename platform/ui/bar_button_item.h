// Bar items: BarItem (title, image, tag, enabled) and BarButtonItem, the buttons of
// navigation bars and toolbars: a system item ("Done", a flexible space, the refresh
// arrow...), a titled or image button, or a custom view. A tap runs the item's action if
// its target (held weakly) still lives, or always when no target was given.
//
//   auto send = std::make_shared<platform::BarButtonItem>("Send", platform::BarButtonItemStyle::Bordered);
//   send->setTargetAction(self, [weak = weak_from_this()](platform::BarButtonItem&) { ... });
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/geometry.h"

namespace platform {

class Image;
class View;

class BarItem {
public:
    virtual ~BarItem() = default;
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); changed(); }
    const std::shared_ptr<Image>& image() const { return image_; }
    void setImage(std::shared_ptr<Image> image) { image_ = std::move(image); changed(); }
    EdgeInsets imageInsets() const { return imageInsets_; }
    void setImageInsets(EdgeInsets insets) { imageInsets_ = insets; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on) { enabled_ = on; changed(); }

    // The bar showing the item redraws when it changes (set by that bar).
    void setChangeHandler(std::function<void()> handler) { onChange_ = std::move(handler); }

protected:
    void changed() { if (onChange_) onChange_(); }

private:
    std::function<void()> onChange_;
    std::string title_;
    std::shared_ptr<Image> image_;
    EdgeInsets imageInsets_;
    int tag_ = 0;
    bool enabled_ = true;
};

enum class BarButtonItemStyle { Plain = 0, Bordered = 1, Done = 2 };

enum class BarButtonSystemItem {
    Done = 0, Cancel = 1, Edit = 2, Save = 3, Add = 4, FlexibleSpace = 5, FixedSpace = 6, Compose = 7, Reply = 8,
    Action = 9, Organize = 10, Bookmarks = 11, Search = 12, Refresh = 13, Stop = 14, Camera = 15, Trash = 16,
    Play = 17, Pause = 18, Rewind = 19, FastForward = 20,
};

class BarButtonItem : public BarItem, public std::enable_shared_from_this<BarButtonItem> {
public:
    using Action = std::function<void(BarButtonItem& sender)>;

    BarButtonItem(std::string title, BarButtonItemStyle style);
    BarButtonItem(std::shared_ptr<Image> image, BarButtonItemStyle style);
    explicit BarButtonItem(BarButtonSystemItem systemItem);
    explicit BarButtonItem(std::shared_ptr<View> customView);

    BarButtonItemStyle style() const { return style_; }
    void setStyle(BarButtonItemStyle s) { style_ = s; }
    // 0: as wide as its contents.
    double width() const { return width_; }
    void setWidth(double w) { width_ = w; }
    const std::shared_ptr<View>& customView() const { return customView_; }
    void setCustomView(std::shared_ptr<View> v) { customView_ = std::move(v); }
    bool isSystemItem() const { return system_; }
    BarButtonSystemItem systemItem() const { return systemItem_; }
    bool isSpace() const;
    // What the button shows: its title, or the system item's title or name.
    std::string displayTitle() const;
    // How the screen dump writes it: the title quoted, or an image-only item as
    // describedImageName writes it ([image "back"]).
    std::string describedTitle() const;

    void setTargetAction(const std::shared_ptr<void>& target, Action action);
    void setAction(Action action);  // no target: always runs
    bool hasAction() const { return bool(action_); }

    // The tap driver: runs the action when the item is enabled.
    void sendAction();

private:
    BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
    double width_ = 0;
    std::shared_ptr<View> customView_;
    bool system_ = false;
    BarButtonSystemItem systemItem_ = BarButtonSystemItem::Done;
    std::weak_ptr<void> target_;
    bool hasTarget_ = false;
    Action action_;
};

}  // namespace platform
