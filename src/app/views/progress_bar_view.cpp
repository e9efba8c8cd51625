/*
 * Builds and lays out the download bar: a translucent toolbar backdrop that fills the view, a
 * centred status label, and a progress bar below the label. The whole bar is created hidden.
 * drawRect places the label and bar again from the current frame on every draw, shifting them
 * right in landscape, and strokes thin black lines along the top and bottom edges.
 */
#include "src/app/views/progress_bar_view.h"

#include "platform/ui/current_context.h"
#include "platform/ui/graphics_context.h"
#include "src/app/views/device_landscape.h"

// The bar starts hidden so a screen shows it only when it needs to. The clear, non-opaque
// background lets the toolbar's translucency show the list beneath.
ProgressBarView::ProgressBarView(platform::Rect frame) : View(frame) {
    double w = frame.size.width, h = frame.size.height;
    setHidden(true);
    setBackgroundColor(platform::Color::clearColor());
    setOpaque(false);

    clearView_ = std::make_shared<platform::Toolbar>(platform::Rect(0, 0, w, h));
    clearView_->setTintColor(platform::Color::darkTextColor());
    clearView_->setAlpha(0.8);
    clearView_->setTranslucent(true);
    addSubview(clearView_);

    dataLabel_ = std::make_shared<platform::Label>(platform::Rect(75, h / 2 - 20, w / 2 + 10, 20));
    dataLabel_->setText("Downloading...");
    dataLabel_->setTextAlignment(platform::TextAlignment::Center);
    dataLabel_->setFont(platform::Font::boldSystemFontOfSize(15));
    dataLabel_->setTextColor(platform::Color::whiteColor());
    dataLabel_->setBackgroundColor(platform::Color::clearColor());
    dataLabel_->setOpaque(false);
    addSubview(dataLabel_);

    progressView_ = std::make_shared<platform::ProgressView>(platform::ProgressViewStyle::Default);
    progressView_->setFrame(platform::Rect(50, h / 2 + 5, w / 2 + 60, 20));
    addSubview(progressView_);
}

void ProgressBarView::drawRect(const platform::Rect& rect) {
    double w = frame().size.width, h = frame().size.height;
    bool landscape = deviceIsLandscape();
    // Landscape moves both subviews 40 points right. Widths still follow the frame: a 480-wide
    // frame gives a 250-wide label and a 300-wide bar.
    dataLabel_->setFrame(platform::Rect(landscape ? 115 : 75, h / 2 - 20, w / 2 + 10, 20));
    progressView_->setFrame(platform::Rect(landscape ? 90 : 50, h / 2 + 5, w / 2 + 60, 20));
    clearView_->setFrame(platform::Rect(0, 0, w, h));
    if (auto context = platform::GraphicsGetCurrentContext()) {
        context->setStrokeColor(platform::Color::blackColor());
        context->setLineWidth(2);
        // Each pair of points is one segment: the first runs along y=1 at the top, the second
        // along h+1, just below the bottom edge.
        context->strokeLineSegments({{0, 1}, {w, 1}, {0, h + 1}, {w, h + 1}});
    }
}
