// CaptionView: the caption over a photo in the album viewer: the entry's title (bold, two
// lines at most) above its summary (five lines at most), white on a half-transparent
// black band. The description sits 5 points above the band's bottom and takes up to 60%
// of its height; the title sits 5 points above the description and takes up to 30%.
//
// Owned by its PhotoDetailView. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/label.h"
#include "platform/ui/view.h"

class CaptionView : public platform::View {
public:
    // initWithFrame:title:description:
    CaptionView(platform::Rect frame, std::string title, std::string description);

    void layoutSubviews() override;

    const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<platform::Label>& descriptionLabel() const { return descriptionLabel_; }

private:
    std::shared_ptr<platform::Label> descriptionLabel_;
    std::shared_ptr<platform::Label> titleLabel_;
};
