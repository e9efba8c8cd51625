// MMKBView: the slideshow of a slideshow ad. Each image in turn fades in, pans and zooms for
// 4 seconds (a translation between two random points and a scale from 0.8 to 3.0, as layer
// animations), then cross-fades to the next; one image keeps panning itself. A stop ends
// the cycle after the cross-fade under way.
//
//   auto slideshow = std::make_shared<MMKBView>(platform::Rect(20, 111, 280, 303));
//   slideshow->setImages(images);
//   slideshow->startAnimation();
//
// The pans' random numbers come from a source tests can replace (setRandomSource). Main
// thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/layer_animation.h"
#include "platform/ui/view.h"

namespace platform {
class Image;
class ImageView;
}  // namespace platform

class MMKBView : public platform::View, public platform::AnimationDelegate {
public:
    explicit MMKBView(platform::Rect frame);

    // Uniform numbers in [0, 1); null restores the default source.
    static void setRandomSource(std::function<double()> source);

    void setImages(const std::vector<std::shared_ptr<platform::Image>>& images);
    const std::vector<std::shared_ptr<platform::ImageView>>& imageViews() const { return imgViews_; }
    int currentImageIndex() const { return currentImageIndex_; }
    bool stopFlag() const { return stopFlag_; }

    void startAnimation();
    void stopAnimation() { stopFlag_ = true; }
    // The pan and zoom of one image ("kbAnimation" and "scAnimation").
    void animateView(const std::shared_ptr<platform::ImageView>& imageView);
    void animationDidStopFinished(platform::Animation& animation, bool finished) override;
    // The end of a cross-fade: the old image goes, the new one pans unless stopped.
    void transitionDidStop(const std::shared_ptr<platform::ImageView>& oldView,
                           const std::shared_ptr<platform::ImageView>& newView);

    std::string kindName() const override { return "MMKBView"; }

private:
    std::shared_ptr<MMKBView> selfKBView();
    void fade(const std::shared_ptr<platform::ImageView>& imageView, double opacity, const char* name);

    int currentImageIndex_ = 0;
    bool stopFlag_ = false;
    std::vector<std::shared_ptr<platform::ImageView>> imgViews_;
};
