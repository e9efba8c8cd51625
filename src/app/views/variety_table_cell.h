// VarietyTableCell: one row of a feed list: the entry's headline (bold, one or two
// lines), its summary (the lines left below), and a VarietyView behind them that draws
// the background, the thumbnail and the date. Colours come from the configuration
// (row_title_*, row_desc_*); without them the headline is dark grey and the summary grey.
//
// Layout (setupCellWithEntryWithIndention), with w the content width, i = 35 while
// editing, d the thumbnail box: the headline is measured in the bold 15-point font for
// w - 40 (less d + 10 with a thumbnail); a one-line headline leaves three summary lines
// at y 27, a longer one two lines at y 42; "twitterUserTimeline" entries show only the
// summary, in five bold 14-point lines. With a thumbnail both texts start at d + 10 + i.
//
// A pressed row turns its texts white and stops painting its background until the
// finger lifts (or moves off a row that is no longer highlighted).
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/color.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view_cell.h"
#include "src/app/model/entry.h"
#include "src/app/views/variety_view.h"

class VarietyTableCell : public platform::TableViewCell {
public:
    // initWithStyle:titleColor:descColor:reuseIdentifier: — a colour left out takes the default.
    VarietyTableCell(platform::TableViewCellStyle style, std::optional<platform::Color> titleColor,
                     std::optional<platform::Color> descColor, std::string reuseIdentifier);

    // setupCellWithEntry:withIndention:
    void setupCellWithEntryWithIndention(std::shared_ptr<Entry> entry, bool editing);
    // Both labels get an empty frame.
    void prepareForReuse() override;
    // Ends the press: deselects the row and restores its colours and background.
    void unHighlight();

    void touchesBegan(const platform::TouchSet& touches, const platform::Event* event) override;
    void touchesMoved(const platform::TouchSet& touches, const platform::Event* event) override;
    void touchesEnded(const platform::TouchSet& touches, const platform::Event* event) override;

    const std::shared_ptr<platform::Label>& headlineLabel() const { return headlineLabel_; }
    const std::shared_ptr<platform::Label>& summaryLabel() const { return summaryLabel_; }
    // The row's drawn content view.
    const std::shared_ptr<VarietyView>& varietyView() const { return varietyView_; }
    double headlineLabelHeight() const { return headlineLabelHeight_; }
    double summaryLabelHeight() const { return summaryLabelHeight_; }

    std::string kindName() const override { return "VarietyTableCell"; }

private:
    platform::Color headlineColor() const;
    platform::Color summaryColor() const;
    bool isTimelineEntry() const;

    std::optional<platform::Color> titleColor_;
    std::optional<platform::Color> descColor_;
    std::shared_ptr<platform::Label> headlineLabel_;
    std::shared_ptr<platform::Label> summaryLabel_;
    std::shared_ptr<VarietyView> varietyView_;
    double headlineLabelHeight_ = 0;
    double summaryLabelHeight_ = 0;
};
