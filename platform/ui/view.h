// View: a rectangle on the screen with its own state and its subviews, in order from back
// to front. The headless stand-in keeps what the phone's views keep (frame, bounds, center,
// transform, alpha, hidden, background colour, tag, autoresizing, interaction flags) and
// does what they do: autoresizes subviews when its size changes, lays out
// (layoutSubviews) and draws (drawRect) in passes on the main run loop, hit-tests touches
// and passes unhandled ones along the responder chain.
//
// Ownership: a view owns its subviews (std::shared_ptr); a subview knows its superview
// without owning it. Create views with std::make_shared:
//
//   auto label = std::make_shared<platform::Label>(platform::Rect{10, 5, 300, 20});
//   container->addSubview(label);
//   container->setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth);
//
// Animations are started with the class operations declared in view_animation.h.
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/pointer_cast.h"
#include "platform/ui/color.h"
#include "platform/ui/geometry.h"
#include "platform/ui/responder.h"
#include "platform/ui/view_animation.h"

namespace platform {

class GraphicsContext;
class Layer;
class ViewController;
class Window;
class Event;

namespace ViewAutoresizing {
enum : unsigned {
    None = 0,
    FlexibleLeftMargin = 1 << 0,
    FlexibleWidth = 1 << 1,
    FlexibleRightMargin = 1 << 2,
    FlexibleTopMargin = 1 << 3,
    FlexibleHeight = 1 << 4,
    FlexibleBottomMargin = 1 << 5,
};
}

enum class ViewContentMode {
    ScaleToFill = 0, ScaleAspectFit = 1, ScaleAspectFill = 2, Redraw = 3, Center = 4, Top = 5, Bottom = 6,
    Left = 7, Right = 8, TopLeft = 9, TopRight = 10, BottomLeft = 11, BottomRight = 12,
};

class View : public Responder {
public:
    explicit View(Rect frame = {});
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Geometry. The frame is the bounds' size placed around the center in the superview,
    // through the transform.
    Rect frame() const;
    virtual void setFrame(const Rect& frame);
    Rect bounds() const { return bounds_; }
    virtual void setBounds(const Rect& bounds);
    Point center() const { return center_; }
    void setCenter(Point center);
    AffineTransform transform() const { return transform_; }
    void setTransform(const AffineTransform& t);

    // Appearance.
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    bool isHidden() const { return hidden_; }
    virtual void setHidden(bool hidden);
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }
    const std::optional<Color>& backgroundColor() const { return backgroundColor_; }
    virtual void setBackgroundColor(std::optional<Color> color);
    bool clipsToBounds() const { return clipsToBounds_; }
    void setClipsToBounds(bool on) { clipsToBounds_ = on; }
    ViewContentMode contentMode() const { return contentMode_; }
    void setContentMode(ViewContentMode mode);
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool on) { userInteractionEnabled_ = on; }
    bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool on) { multipleTouchEnabled_ = on; }
    bool isExclusiveTouch() const { return exclusiveTouch_; }
    void setExclusiveTouch(bool on) { exclusiveTouch_ = on; }
    // The view's layer: the same geometry, plus corner radius, border and layer animations.
    Layer& layer();

    // Hierarchy.
    std::shared_ptr<View> superview() const;
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    std::shared_ptr<Window> window() const;
    void addSubview(std::shared_ptr<View> view);
    void insertSubviewAtIndex(std::shared_ptr<View> view, std::size_t index);
    void insertSubviewAboveSubview(std::shared_ptr<View> view, const std::shared_ptr<View>& sibling);
    void insertSubviewBelowSubview(std::shared_ptr<View> view, const std::shared_ptr<View>& sibling);
    void exchangeSubviewAtIndexWithSubviewAtIndex(std::size_t a, std::size_t b);
    void bringSubviewToFront(const std::shared_ptr<View>& view);
    void sendSubviewToBack(const std::shared_ptr<View>& view);
    // Leaving its window ends the layer animations of the view and its subviews.
    void removeFromSuperview();
    bool isDescendantOfView(const View* view) const;
    // This view or the first of its descendants (depth first) with the tag.
    std::shared_ptr<View> viewWithTag(int tag);

    // Hooks for subclasses.
    virtual void didAddSubview(View* subview) {}
    virtual void willRemoveSubview(View* subview) {}
    virtual void willMoveToSuperview(View* newSuperview) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(Window* newWindow) {}
    virtual void didMoveToWindow() {}

    // Layout: layoutSubviews runs in the next layout pass (or at layoutIfNeeded) after a
    // size change, an added subview or setNeedsLayout.
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    void layoutIfNeeded();
    virtual void layoutSubviews() {}
    virtual Size sizeThatFits(Size size) const;
    void sizeToFit();

    // Display: drawRect runs in the next display pass into a context of the view's size;
    // that context (its recorded operations and pixels) is kept as the view's contents.
    void setNeedsDisplay();
    void setNeedsDisplayInRect(const Rect& rect);
    bool needsDisplay() const { return needsDisplay_; }
    virtual void drawRect(const Rect& rect) {}
    // Draws this view (if needed) and its subviews.
    void displayIfNeeded();
    // The context of the last drawRect; null when it drew nothing.
    const std::shared_ptr<GraphicsContext>& contents() const { return contents_; }

    // Coordinates. A null view means the window's coordinates.
    Point convertPointToView(Point p, const View* view) const;
    Point convertPointFromView(Point p, const View* view) const;
    Rect convertRectToView(const Rect& r, const View* view) const;
    Rect convertRectFromView(const Rect& r, const View* view) const;
    // This view's coordinates to its window's (or to its root's when it has no window).
    AffineTransform transformToRoot() const;

    // Hit testing: the deepest visible, interactive view under the point, front first.
    virtual std::shared_ptr<View> hitTest(Point point, const Event* event);
    virtual bool pointInside(Point point, const Event* event) const;

    std::shared_ptr<Responder> nextResponder() const override;

    // The screen dump (describe.h): the kind, the attributes worth printing ("text=\"…\""),
    // and the subviews printed under it (all of them by default; controls that print
    // their parts as attributes give none).
    virtual std::string kindName() const { return "View"; }
    virtual void describeAttributes(std::vector<std::string>& out) const {}
    virtual std::vector<std::shared_ptr<View>> describedSubviews() const { return subviews_; }

    // The controller whose view this is (set by the controller).
    std::shared_ptr<ViewController> viewController() const { return controller_.lock(); }
    void setViewController(std::weak_ptr<ViewController> controller) { controller_ = std::move(controller); }

    std::shared_ptr<View> selfView() { return platform::pointerCast<View>(shared_from_this()); }

    // Animation blocks (view_animation.h). Blocks nest; each commit is one animation.
    static void beginAnimationsContext(const std::string& animationID, void* context);
    static void commitAnimations();
    static void setAnimationDuration(double seconds);   // 0.2 by default
    static void setAnimationDelay(double seconds);
    static void setAnimationCurve(ViewAnimationCurve curve);
    static void setAnimationRepeatCount(double count);
    static void setAnimationRepeatAutoreverses(bool on);
    static void setAnimationBeginsFromCurrentState(bool on);
    // The delegate is held weakly; the callbacks run only while it lives.
    static void setAnimationDelegate(std::weak_ptr<void> delegate);
    static void setAnimationWillStartSelector(AnimationWillStart callback);
    static void setAnimationDidStopSelector(AnimationDidStop callback);
    static void setAnimationTransitionForViewCache(ViewAnimationTransition transition, const std::shared_ptr<View>& view,
                                                   bool cache);
    static void setAnimationsEnabled(bool enabled);
    static bool areAnimationsEnabled();

protected:
    // Moves a subview between positions without leaving the hierarchy.
    void reorder(const std::shared_ptr<View>& view, std::size_t index);
    // For a layout that chooses some of its subviews itself (a bar's custom views, a
    // table's section headers): those of `previous` not in `placed` leave this view, those
    // of `placed` not yet in it are added on top, and those in both stay where they are.
    // Leaving and joining again would ask for another layout, so a layout that placed the
    // same views each time would never end.
    void replacePlacedSubviews(const std::vector<std::shared_ptr<View>>& previous,
                               const std::vector<std::shared_ptr<View>>& placed);

private:
    void attach(std::shared_ptr<View> view, std::size_t index);
    // Takes the view from its superview; `leavesWindow`: it goes nowhere on the screen (not
    // moved to another superview of a window), so its animations and its subviews' end.
    void detachFromSuperview(bool leavesWindow);
    void endAnimationsOfTree();
    void autoresize(Size oldSize);
    void resizeWithOldSuperviewSize(Size oldSize, Size newSize);
    void notifyWindowChange(Window* newWindow, bool before);
    AffineTransform transformToSuperview() const;

    View* superview_ = nullptr;
    std::vector<std::shared_ptr<View>> subviews_;
    std::weak_ptr<ViewController> controller_;
    std::unique_ptr<Layer> layer_;
    std::shared_ptr<GraphicsContext> contents_;

    Point center_;
    Rect bounds_;
    AffineTransform transform_;
    double alpha_ = 1;
    bool hidden_ = false;
    bool opaque_ = true;
    std::optional<Color> backgroundColor_;
    bool clipsToBounds_ = false;
    ViewContentMode contentMode_ = ViewContentMode::ScaleToFill;
    int tag_ = 0;
    unsigned autoresizingMask_ = ViewAutoresizing::None;
    bool autoresizesSubviews_ = true;
    bool userInteractionEnabled_ = true;
    bool multipleTouchEnabled_ = false;
    bool exclusiveTouch_ = false;
    bool needsLayout_ = true;
    bool needsDisplay_ = true;
};

}  // namespace platform
