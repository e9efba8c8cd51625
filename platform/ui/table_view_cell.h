// TableViewCell: one row of a table: a content view holding a text label, a detail label
// (by style) and an image view, an accessory (disclosure indicator, detail disclosure
// button, checkmark, or a view of its own), selected and highlighted states, and a reuse
// identifier under which the table keeps it for reuse.
//
// Subclasses put their own subviews in contentView() and lay them out themselves; touches
// they do not take go on to the table.
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/index_path.h"
#include "platform/ui/view.h"

namespace platform {

class Button;
class ImageView;
class Label;
class TableView;

enum class TableViewCellStyle { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };
enum class TableViewCellAccessoryType { None = 0, DisclosureIndicator = 1, DetailDisclosureButton = 2, Checkmark = 3 };
enum class TableViewCellSelectionStyle { None = 0, Blue = 1, Gray = 2 };
enum class TableViewCellEditingStyle { None = 0, Delete = 1, Insert = 2 };

class TableViewCell : public View {
public:
    TableViewCell(TableViewCellStyle style, std::string reuseIdentifier);

    TableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }

    const std::shared_ptr<View>& contentView() const { return contentView_; }
    // Made on first use; the detail label exists only for the styles that have one.
    std::shared_ptr<Label> textLabel();
    std::shared_ptr<Label> detailTextLabel();
    std::shared_ptr<ImageView> imageView();

    TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(TableViewCellAccessoryType t);
    const std::shared_ptr<View>& accessoryView() const { return accessoryView_; }
    void setAccessoryView(std::shared_ptr<View> v);
    TableViewCellAccessoryType editingAccessoryType() const { return editingAccessoryType_; }
    void setEditingAccessoryType(TableViewCellAccessoryType t) { editingAccessoryType_ = t; setNeedsLayout(); }
    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle s) { selectionStyle_ = s; }

    bool isSelected() const { return selected_; }
    virtual void setSelectedAnimated(bool selected, bool animated);
    void setSelected(bool selected) { setSelectedAnimated(selected, false); }
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlightedAnimated(bool highlighted, bool animated);
    void setHighlighted(bool highlighted) { setHighlightedAnimated(highlighted, false); }
    bool isEditing() const { return editing_; }
    virtual void setEditingAnimated(bool editing, bool animated);
    long indentationLevel() const { return indentationLevel_; }
    void setIndentationLevel(long n) { indentationLevel_ = n; setNeedsLayout(); }
    double indentationWidth() const { return indentationWidth_; }
    void setIndentationWidth(double w) { indentationWidth_ = w; setNeedsLayout(); }

    const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> v);
    const std::shared_ptr<View>& selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(std::shared_ptr<View> v);

    // Called by the table before it hands the cell out again.
    virtual void prepareForReuse() {}

    // The table showing the cell, and the row it shows (set by the table).
    std::shared_ptr<TableView> tableView() const;
    const std::optional<IndexPath>& shownIndexPath() const { return indexPath_; }
    void setShownIndexPath(std::optional<IndexPath> p) { indexPath_ = p; }

    void layoutSubviews() override;
    void drawRect(const Rect& rect) override;
    std::string kindName() const override { return "TableViewCell"; }
    void describeAttributes(std::vector<std::string>& out) const override;
    std::vector<std::shared_ptr<View>> describedSubviews() const override;

private:
    double accessoryWidth() const;
    void updateAccessory();
    void updateHighlight();

    TableViewCellStyle style_;
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<Label> textLabel_;
    std::shared_ptr<Label> detailTextLabel_;
    std::shared_ptr<ImageView> imageView_;
    TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
    TableViewCellAccessoryType editingAccessoryType_ = TableViewCellAccessoryType::None;
    std::shared_ptr<View> accessoryView_;
    std::shared_ptr<Button> disclosureButton_;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Blue;
    bool selected_ = false;
    bool highlighted_ = false;
    bool editing_ = false;
    long indentationLevel_ = 0;
    double indentationWidth_ = 10;
    std::shared_ptr<View> backgroundView_;
    std::shared_ptr<View> selectedBackgroundView_;
    std::optional<IndexPath> indexPath_;
};

}  // namespace platform
