// The "TEST AD" watermark laid over test ads: a 50 x 25 point tile repeated over the view,
// each tile holding the words turned slightly and shifted 6 points right.
#include <memory>

#include "platform/ui/current_context.h"
#include "platform/ui/font.h"
#include "platform/ui/graphics_context.h"
#include "platform/ui/string_drawing.h"
#include "src/ads/google/gad_utilities.h"

namespace {

// Each tile covers 50 by 25 points. kTileShift moves the text's origin right inside its tile.
constexpr double kTileWidth = 50;
constexpr double kTileHeight = 25;
constexpr double kTileTurn = 0.31415927;
constexpr double kTileShift = 6;

class GADWatermarkView : public platform::View {
public:
    explicit GADWatermarkView(const platform::Rect& frame) : View(frame) {}

    void drawRect(const platform::Rect&) override {
        auto context = platform::GraphicsGetCurrentContext();
        if (!context) return;
        const platform::Font font = platform::Font::fontWithNameSize("Arial", 11);
        const platform::Rect area = bounds();
        // Tiles start at the origin and step across the bounds. A 120 by 30 view gets tiles at x
        // 0, 50, 100 and y 0, 25: six tiles, the last ones clipped.
        for (double y = 0; y < area.size.height; y += kTileHeight) {
            for (double x = 0; x < area.size.width; x += kTileWidth) {
                // Saving and restoring around each tile keeps the clip and transforms from piling
                // up across tiles.
                context->saveGState();
                context->clipToRect({x, y, kTileWidth, kTileHeight});
                context->translateCTM(x + kTileShift, y);
                // Rotation is applied after the translation, so each tile's text turns about its
                // own shifted origin.
                context->rotateCTM(kTileTurn);
                // The fill colour is set inside the saved state because each restore discards it.
                context->setFillColor(platform::Color::colorWithWhiteAlpha(0.5, 0.7));
                platform::drawAtPointWithFont("TEST AD", {0, 0}, font);
                context->restoreGState();
            }
        }
    }

    std::string kindName() const override { return "GADWatermarkView"; }
};

}  // namespace

std::shared_ptr<platform::View> GADUtilities::watermarkView(const platform::Rect& frame) {
    auto view = std::make_shared<GADWatermarkView>(frame);
    // With interaction disabled, the overlay does not handle touches meant for the ad beneath.
    view->setUserInteractionEnabled(false);
    view->setOpaque(false);
    view->setBackgroundColor(platform::Color::clearColor());
    view->setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth | platform::ViewAutoresizing::FlexibleHeight);
    // Together with the flexible size, a resize redraws the tiles at their fixed size instead of
    // stretching the old drawing.
    view->setContentMode(platform::ViewContentMode::Redraw);
    return view;
}
