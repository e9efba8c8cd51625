// SegmentedControl: a row of segments (titles or images), one of them selected. A tap on an
// enabled segment selects it and sends ValueChanged; a momentary control lets the
// selection go again once the actions have run.
//
// Driver: tapSegmentAtIndex(). Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/control.h"

namespace platform {

class Image;

enum class SegmentedControlStyle { Plain = 0, Bordered = 1, Bar = 2, Bezeled = 3 };

class SegmentedControl : public Control {
public:
    static constexpr long kNoSegment = -1;

    explicit SegmentedControl(std::vector<std::string> titles);
    explicit SegmentedControl(std::vector<std::shared_ptr<Image>> images);

    std::size_t numberOfSegments() const { return segments_.size(); }
    std::string titleForSegmentAtIndex(std::size_t i) const;
    void setTitleForSegmentAtIndex(std::string title, std::size_t i);
    std::shared_ptr<Image> imageForSegmentAtIndex(std::size_t i) const;
    void setImageForSegmentAtIndex(std::shared_ptr<Image> image, std::size_t i);
    bool isEnabledForSegmentAtIndex(std::size_t i) const;
    void setEnabledForSegmentAtIndex(bool enabled, std::size_t i);
    double widthForSegmentAtIndex(std::size_t i) const;
    void setWidthForSegmentAtIndex(double width, std::size_t i);
    void insertSegmentWithTitleAtIndexAnimated(std::string title, std::size_t i, bool animated);
    void removeSegmentAtIndexAnimated(std::size_t i, bool animated);
    void removeAllSegments();

    long selectedSegmentIndex() const { return selected_; }
    void setSelectedSegmentIndex(long i);
    bool isMomentary() const { return momentary_; }
    void setMomentary(bool on) { momentary_ = on; }
    SegmentedControlStyle segmentedControlStyle() const { return style_; }
    void setSegmentedControlStyle(SegmentedControlStyle s) { style_ = s; setNeedsDisplay(); }
    const std::optional<Color>& tintColor() const { return tint_; }
    void setTintColor(std::optional<Color> c) { tint_ = std::move(c); setNeedsDisplay(); }

    // The user's tap on a segment; false when it is disabled or out of range.
    bool tapSegmentAtIndex(std::size_t i);
    Rect segmentFrameAtIndex(std::size_t i) const;

    void drawRect(const Rect& rect) override;
    std::string kindName() const override { return "SegmentedControl"; }
    void describeAttributes(std::vector<std::string>& out) const override;

protected:
    void tappedAt(Point location, const Event* event) override;

private:
    struct Segment {
        std::string title;
        std::shared_ptr<Image> image;
        bool enabled = true;
        double width = 0;
    };
    std::vector<Segment> segments_;
    long selected_ = kNoSegment;
    bool momentary_ = false;
    SegmentedControlStyle style_ = SegmentedControlStyle::Plain;
    std::optional<Color> tint_;
};

}  // namespace platform
