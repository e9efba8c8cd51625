// Layer: the part of a view that the 2-D compositor sees. Every view has one (View::layer());
// it shares the view's geometry (position is the view's center, opacity its alpha, the
// transform a 2-D one about the center) and adds what only layers have: corner radius,
// border, and the layer animations of layer_animation.h.
//
// Layers exist only behind views here; free-standing layers are not part of the stand-in.
//
// Owned by its view. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/geometry.h"
#include "platform/ui/layer_animation.h"

namespace platform {

class GraphicsContext;
class View;
struct RecordedAnimation;

namespace detail {
struct PendingStop;
}

class Layer {
public:
    explicit Layer(View& view);
    ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    View& view() const { return view_; }

    Rect frame() const;
    void setFrame(const Rect& r);
    Rect bounds() const;
    void setBounds(const Rect& r);
    Point position() const;
    void setPosition(Point p);
    // The anchor point (in unit coordinates of the bounds) is kept as given; the view's
    // geometry stays about its center, which is all the 2-D stand-in composites.
    Point anchorPoint() const { return anchorPoint_; }
    void setAnchorPoint(Point p) { anchorPoint_ = p; }
    double zPosition() const { return zPosition_; }
    void setZPosition(double z) { zPosition_ = z; }
    AffineTransform transform() const;
    void setTransform(const AffineTransform& t);
    double opacity() const;
    void setOpacity(double o);
    bool isHidden() const;
    void setHidden(bool h);
    std::optional<Color> backgroundColor() const;
    void setBackgroundColor(std::optional<Color> c);
    bool masksToBounds() const;
    void setMasksToBounds(bool on);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double r);
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double w);
    std::optional<Color> borderColor() const { return borderColor_; }
    void setBorderColor(std::optional<Color> c);
    void setNeedsDisplay();

    // Key-value access to the animatable properties ("opacity", "position", "position.x",
    // "position.y", "bounds", "bounds.size", "transform", "transform.scale",
    // "transform.rotation", "transform.rotation.z", "backgroundColor", "cornerRadius",
    // "borderWidth", "zPosition"); unknown paths read as empty and are not written. A 3-D
    // transform written to "transform" sets its 2-D part.
    AnimationValue valueForKeyPath(const std::string& keyPath) const;
    void setValueForKeyPath(const std::string& keyPath, const AnimationValue& value);

    // The layer keeps a copy of the animation, as the phone does.
    void addAnimation(const std::shared_ptr<Animation>& animation, const std::string& key);
    std::shared_ptr<Animation> animationForKey(const std::string& key) const;
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();
    std::vector<std::string> animationKeys() const;

    // Draws the view and its subviews into `context` at the context's origin.
    void renderInContext(GraphicsContext& context);

private:
    struct Running {
        std::shared_ptr<Animation> animation;
        std::shared_ptr<RecordedAnimation> record;
        std::shared_ptr<detail::PendingStop> stop;
        bool done = false;
    };
    void finish(const std::string& key, const std::shared_ptr<Animation>& animation);
    void stopEarly(Running& running);

    View& view_;
    double cornerRadius_ = 0;
    double borderWidth_ = 0;
    Point anchorPoint_{0.5, 0.5};
    double zPosition_ = 0;
    std::optional<Color> borderColor_ = Color::blackColor();
    std::map<std::string, Running> animations_;
    std::vector<std::string> order_;
    int anonymous_ = 0;
};

}  // namespace platform
