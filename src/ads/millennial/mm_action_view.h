// MMActionView: a small message bezel (an image over a line of text) that grows into view
// over another view, stays 3.0 s, fades out over 0.3 s and removes itself. One shows at a
// time: a new one replaces the one on screen at once, and the old one's fade then leaves
// the new one alone.
//
//   MMActionView::errorViewForViewWithText(screenView, "Could not open the ad");
//
// Its image is the bundle's "BWOwl.png", which the bundle does not ship: it stays empty.
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

class MMActionView : public platform::View {
public:
    static std::shared_ptr<MMActionView> errorViewForViewWithText(const std::shared_ptr<platform::View>& view,
                                                                  const std::string& text);
    // initForView:withText:
    static std::shared_ptr<MMActionView> initForViewWithText(const std::shared_ptr<platform::View>& view,
                                                             const std::string& text);
    // Removes the action view on screen, if any.
    static void removeView();
    // The action view on screen.
    static std::shared_ptr<MMActionView> current();

    MMActionView() = default;
    const std::shared_ptr<platform::ImageView>& imageView() const { return imageView_; }
    // Made on first use: system font, any number of lines, centred white text.
    const std::shared_ptr<platform::Label>& textLabel();

    void layoutSubviews() override;
    std::string kindName() const override { return "MMActionView"; }

private:
    void removeAnimationDidStop();

    std::shared_ptr<platform::ImageView> imageView_;
    std::shared_ptr<platform::Label> textLabel_;
};
