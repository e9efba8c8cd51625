// SendingMessageView: the rounded, dimmed square with a spinning indicator and the words
// "Sending Message" that the message screens show while a message is on its way.
//
// Main thread only.
#pragma once

#include <memory>

#include "platform/ui/activity_indicator_view.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

class SendingMessageView : public platform::View {
public:
    // initWithFrame: black at alpha 0.8 with corners of radius 12; the label across the top
    // (10 points in, 30 high), the running indicator (25 by 25) near the middle.
    explicit SendingMessageView(platform::Rect frame);

    const std::shared_ptr<platform::ActivityIndicatorView>& indicatorView() const { return indicatorView_; }
    const std::shared_ptr<platform::Label>& labelView() const { return labelView_; }

    std::string kindName() const override { return "SendingMessageView"; }

private:
    std::shared_ptr<platform::ActivityIndicatorView> indicatorView_;
    std::shared_ptr<platform::Label> labelView_;
};
