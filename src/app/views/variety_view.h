// VarietyView: the drawn part of a feed list row: the row background, the entry's
// thumbnail in its box and the entry's date under the texts. It lives inside a
// VarietyTableCell, which hands it the entry and the colours and redraws it.
//
// Drawing, with i = 35 while the list is being edited (else 0) and d the thumbnail box
// (thumbnailBoxSize): the background picture "variety_background.png" at x 0 and again
// at x 320 (unless the row is pressed); the thumbnail centred in the d by d box whose
// corner is at (5 + i, 10); the `updated` text in the 9-point system font at
// (d + 10 + i, height - 15), white while pressed, else light grey, cut short at the end.
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>

#include "platform/ui/color.h"
#include "platform/ui/image.h"
#include "platform/ui/view.h"
#include "src/app/model/entry.h"

class VarietyView : public platform::View {
public:
    explicit VarietyView(platform::Rect frame);

    // The side of an entry's thumbnail box: 48 for "twitterSearch" entries, 75 for others.
    static double thumbnailBoxSize(const Entry& entry);

    const std::shared_ptr<Entry>& entry() const { return entry_; }
    void setEntry(std::shared_ptr<Entry> entry) { entry_ = std::move(entry); }
    const std::optional<platform::Color>& cellHeadlineColor() const { return cellHeadlineColor_; }
    void setCellHeadlineColor(std::optional<platform::Color> c) { cellHeadlineColor_ = std::move(c); }
    const std::optional<platform::Color>& cellSummaryColor() const { return cellSummaryColor_; }
    void setCellSummaryColor(std::optional<platform::Color> c) { cellSummaryColor_ = std::move(c); }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool on) { highlighted_ = on; }
    bool isEditing() const { return isEditing_; }
    void setIsEditing(bool on) { isEditing_ = on; }
    bool paintBackground() const { return paintBackground_; }
    void setPaintBackground(bool on) { paintBackground_ = on; }
    const std::shared_ptr<platform::Image>& buttonGradientImg() const { return buttonGradientImg_; }

    void drawRect(const platform::Rect& rect) override;
    std::string kindName() const override { return "VarietyView"; }
    // The date and the thumbnail's size, as the row shows them.
    void describeAttributes(std::vector<std::string>& out) const override;

private:
    std::shared_ptr<Entry> entry_;
    std::optional<platform::Color> cellHeadlineColor_;
    std::optional<platform::Color> cellSummaryColor_;
    bool highlighted_ = false;
    bool isEditing_ = false;
    bool paintBackground_ = true;
    std::shared_ptr<platform::Image> buttonGradientImg_;
};
