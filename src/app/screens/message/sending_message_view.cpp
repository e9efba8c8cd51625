/*
 * Builds the "Sending Message" overlay entirely in its constructor. A spinning indicator sits near
 * the centre and a white label runs across the top, on a rounded black square at 80% opacity.
 */
#include "src/app/screens/message/sending_message_view.h"

#include <cmath>

#include "platform/ui/layer.h"

SendingMessageView::SendingMessageView(platform::Rect frame) : platform::View(frame) {
    double w = frame.size.width, h = frame.size.height;
    indicatorView_ = std::make_shared<platform::ActivityIndicatorView>();
    indicatorView_->setFrame(platform::Rect(w / 2 - 10, h / 2 - 10, 25, 25));
    indicatorView_->startAnimating();
    addSubview(indicatorView_);

    // The label is 20 points narrower than the frame, floored, and centred: a 155-wide frame gives
    // width 135 at x 10.
    double labelWidth = std::floor(w - 20);
    labelView_ = std::make_shared<platform::Label>(platform::Rect(std::floor((w - labelWidth) / 2), 10, labelWidth, 30));
    labelView_->setText("Sending Message");
    labelView_->setTextColor(platform::Color::whiteColor());
    labelView_->setBackgroundColor(platform::Color::clearColor());
    labelView_->setAdjustsFontSizeToFitWidth(true);
    addSubview(labelView_);

    setBackgroundColor(platform::Color::blackColor());
    setAlpha(0.8);
    layer().setCornerRadius(12);
    layer().setMasksToBounds(true);
}
