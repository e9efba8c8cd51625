// ProgressBarView: the translucent bar over a feed list that shows a download's progress
// under a line of text ("Downloading...", "Processing..."). The screens set the progress,
// the text, the alpha and the visibility themselves; the bar keeps `feedStarted` for them
// (the first progress report of a download has been seen).
//
//   auto bar = std::make_shared<ProgressBarView>(platform::Rect(0, 318, 320, 49));
//   bar->setHidden(false);
//   bar->progressView()->setProgress(0.5);
//
// Main thread only.
#pragma once

#include <memory>

#include "platform/ui/label.h"
#include "platform/ui/progress_view.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/view.h"

class ProgressBarView : public platform::View {
public:
    // initWithFrame: hidden, clear, with the backdrop, the label and the bar.
    explicit ProgressBarView(platform::Rect frame);

    const std::shared_ptr<platform::Label>& dataLabel() const { return dataLabel_; }
    const std::shared_ptr<platform::ProgressView>& progressView() const { return progressView_; }
    const std::shared_ptr<platform::Toolbar>& clearView() const { return clearView_; }
    bool feedStarted() const { return feedStarted_; }
    void setFeedStarted(bool started) { feedStarted_ = started; }

    void drawRect(const platform::Rect& rect) override;
    std::string kindName() const override { return "ProgressBarView"; }

private:
    std::shared_ptr<platform::Label> dataLabel_;
    std::shared_ptr<platform::ProgressView> progressView_;
    std::shared_ptr<platform::Toolbar> clearView_;
    bool feedStarted_ = false;
};
