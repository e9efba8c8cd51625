// TableView: a scrolling list of rows in sections, plain or grouped. The data source says
// how many sections and rows there are and makes each row's cell; the delegate gives row
// heights and hears selections and accessory taps. Only the rows in view have cells; a
// cell that scrolls out is kept under its reuse identifier and handed out again by
// dequeueReusableCellWithIdentifier.
//
// Drivers: tapRowAtIndexPath() (highlight, will-select, select, did-select, as a finger
// would) and tapAccessoryAtIndexPath(); touches on the table do the same.
//
//   table->setDataSource(screen);   // both held weakly
//   table->setDelegate(screen);
//   table->reloadData();
//   table->tapRowAtIndexPath({0, 3});
//
// Main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/index_path.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/table_view_cell.h"

namespace platform {

// Declares the two callback interfaces a table queries and the scrolling table view built on them.
// The data source supplies section and row counts, cells and section titles; the delegate supplies
// optional heights, section views and the will/did selection callbacks, and also serves as the
// scroll-view delegate. Both are held weakly, so the table never keeps its screen alive. The
// private state splits into settings chosen by callers and a cache that is rebuilt lazily:
// per-section geometry, visible cells by index path, reuse pools by identifier, and the single
// selected path.
class Label;
class TableView;

enum class TableViewStyle { Plain = 0, Grouped = 1 };
enum class TableViewRowAnimation { Fade = 0, Right = 1, Left = 2, Top = 3, Bottom = 4, None = 5, Middle = 6 };
enum class TableViewScrollPosition { None = 0, Top = 1, Middle = 2, Bottom = 3 };
enum class TableViewCellSeparatorStyle { None = 0, SingleLine = 1, SingleLineEtched = 2 };

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    // One section unless overridden.
    virtual long numberOfSectionsInTableView(TableView& tableView) { return 1; }
    virtual long tableViewNumberOfRowsInSection(TableView& tableView, long section) = 0;
    // Returning null is tolerated: the table shows an empty default-style cell for that row.
    virtual std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) = 0;
    // A title makes the section get the default header height and a label when the delegate
    // supplies no header view.
    virtual std::optional<std::string> tableViewTitleForHeaderInSection(TableView& tableView, long section) { return std::nullopt; }
    virtual std::optional<std::string> tableViewTitleForFooterInSection(TableView& tableView, long section) { return std::nullopt; }
    virtual bool tableViewCanEditRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) { return true; }
    virtual void tableViewCommitEditingStyleForRowAtIndexPath(TableView& tableView, TableViewCellEditingStyle style,
                                                              const IndexPath& indexPath) {}
};

// Extends the scroll-view delegate, so one object set with setDelegate receives both table and
// scroll callbacks.
class TableViewDelegate : public ScrollViewDelegate {
public:
    // No value: the table's rowHeight (or section header/footer height).
    virtual std::optional<double> tableViewHeightForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) { return std::nullopt; }
    // A value is used as given, so 0 hides the header even when it has a title.
    virtual std::optional<double> tableViewHeightForHeaderInSection(TableView& tableView, long section) { return std::nullopt; }
    virtual std::optional<double> tableViewHeightForFooterInSection(TableView& tableView, long section) { return std::nullopt; }
    // A view here replaces the section's title label; it is requested both when geometry is built
    // and on every layout.
    virtual std::shared_ptr<View> tableViewViewForHeaderInSection(TableView& tableView, long section) { return nullptr; }
    virtual std::shared_ptr<View> tableViewViewForFooterInSection(TableView& tableView, long section) { return nullptr; }
    // Called after the cell has been framed, selected as needed and added to the table.
    virtual void tableViewWillDisplayCellForRowAtIndexPath(TableView& tableView, TableViewCell& cell, const IndexPath& indexPath) {}
    // No value blocks the selection; another path selects that row instead.
    virtual std::optional<IndexPath> tableViewWillSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) { return indexPath; }
    virtual void tableViewDidSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {}
    // Another path deselects that row instead; no value leaves the previous selection's cell as it
    // is.
    virtual std::optional<IndexPath> tableViewWillDeselectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) { return indexPath; }
    virtual void tableViewDidDeselectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {}
    virtual void tableViewAccessoryButtonTappedForRowWithIndexPath(TableView& tableView, const IndexPath& indexPath) {}
    virtual TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
        return TableViewCellEditingStyle::Delete;
    }
    virtual std::optional<std::string> tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(TableView& tableView,
                                                                                                 const IndexPath& indexPath) {
        return std::nullopt;
    }
    virtual void tableViewWillBeginEditingRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {}
    virtual void tableViewDidEndEditingRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {}
};

// Scroll view that shows only the cells for rows in view, recycling the rest by reuse identifier,
// and reads all its structure from the data source and delegate.
class TableView : public ScrollView {
public:
    TableView(Rect frame, TableViewStyle style);
    // Defaults to a zero frame and plain style.
    explicit TableView(Rect frame = {}) : TableView(frame, TableViewStyle::Plain) {}

    TableViewStyle style() const { return style_; }
    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    // Held weakly; setting it reloads all data at once.
    void setDataSource(std::weak_ptr<TableViewDataSource> d);
    std::shared_ptr<TableViewDelegate> tableDelegate() const { return tableDelegate_.lock(); }
    // Also the scroll-view delegate.
    void setDelegate(std::weak_ptr<TableViewDelegate> d);

    // 44 by default; used for every row the delegate gives no height for.
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double h);
    // Defaults to 22 in plain style and 10 in grouped style.
    double sectionHeaderHeight() const { return headerHeight_; }
    void setSectionHeaderHeight(double h) { headerHeight_ = h; invalidate(); }
    double sectionFooterHeight() const { return footerHeight_; }
    void setSectionFooterHeight(double h) { footerHeight_ = h; invalidate(); }
    const std::shared_ptr<View>& tableHeaderView() const { return headerView_; }
    void setTableHeaderView(std::shared_ptr<View> v);
    const std::shared_ptr<View>& tableFooterView() const { return footerView_; }
    void setTableFooterView(std::shared_ptr<View> v);
    TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    // Only redraws; the separator style does not affect geometry.
    void setSeparatorStyle(TableViewCellSeparatorStyle s) { separatorStyle_ = s; setNeedsDisplay(); }
    const std::optional<Color>& separatorColor() const { return separatorColor_; }
    void setSeparatorColor(std::optional<Color> c) { separatorColor_ = std::move(c); setNeedsDisplay(); }
    bool allowsSelection() const { return allowsSelection_; }
    // Checked only by tapRowAtIndexPath; selectRowAtIndexPathAnimatedScrollPosition ignores it.
    void setAllowsSelection(bool on) { allowsSelection_ = on; }
    bool allowsSelectionDuringEditing() const { return allowsSelectionDuringEditing_; }
    void setAllowsSelectionDuringEditing(bool on) { allowsSelectionDuringEditing_ = on; }
    // Applies to visible cells now and to each later cell as it is made.
    void setEditingAnimated(bool editing, bool animated);
    bool isEditing() const { return editing_; }

    // Asks the data source again for everything (cells at the next layout).
    void reloadData();
    // Only visible rows in the list are fetched again; geometry is rebuilt for all rows.
    void reloadRowsAtIndexPathsWithRowAnimation(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
    void reloadSectionsWithRowAnimation(const std::vector<long>& sections, TableViewRowAnimation animation);

    // Null when no cell with this identifier is waiting in the pool.
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
    // The cell of a row in view, or null.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& path);
    // Both lay out first so the result matches the current bounds.
    std::vector<std::shared_ptr<TableViewCell>> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleRows();
    // Only visible cells are found, and no layout is run.
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
    std::optional<IndexPath> indexPathForRowAtPoint(Point p);
    // Empty rect for an invalid path; otherwise in content coordinates, inset in grouped style.
    Rect rectForRowAtIndexPath(const IndexPath& path);
    long numberOfSections();
    long numberOfRowsInSection(long section);

    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
    // A null or invalid path just clears the selection.
    void selectRowAtIndexPathAnimatedScrollPosition(const std::optional<IndexPath>& path, bool animated,
                                                    TableViewScrollPosition position);
    void deselectRowAtIndexPathAnimated(const IndexPath& path, bool animated);
    void scrollToRowAtIndexPathAtScrollPositionAnimated(const IndexPath& path, TableViewScrollPosition position, bool animated);

    // Drivers: false when there is no such row (or selection is off).
    bool tapRowAtIndexPath(const IndexPath& path);
    // False when the row has no visible cell, or its accessory is neither a Control view nor a
    // detail disclosure button.
    bool tapAccessoryAtIndexPath(const IndexPath& path);

    // The detail disclosure button of a cell was tapped.
    void accessoryButtonTapped(const IndexPath& path);

    void layoutSubviews() override;
    void drawRect(const Rect& rect) override;
    std::string kindName() const override { return "TableView"; }
    void describeAttributes(std::vector<std::string>& out) const override;
    std::vector<std::shared_ptr<View>> describedSubviews() const override;

protected:
    // Taps on a row drive the same sequence as tapRowAtIndexPath.
    void tappedAt(Point location, const Event* event) override;

private:
    // Positions of one section in content coordinates; rowY and rowHeight are parallel and one
    // entry per row.
    struct SectionGeometry {
        double headerY = 0, headerHeight = 0;
        std::vector<double> rowY, rowHeight;
        double footerY = 0, footerHeight = 0;
        std::optional<std::string> headerTitle, footerTitle;
    };
    void invalidate();
    void updateGeometry();
    bool validPath(const IndexPath& p);
    void enqueue(const std::shared_ptr<TableViewCell>& cell);
    std::shared_ptr<TableViewCell> makeCell(const IndexPath& path);
    void placeSectionLabels();
    std::shared_ptr<Label> makeSectionTitleLabel(const std::string& title, bool header) const;

    TableViewStyle style_;
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> tableDelegate_;
    double rowHeight_ = 44;
    double headerHeight_;
    double footerHeight_;
    std::shared_ptr<View> headerView_;
    std::shared_ptr<View> footerView_;
    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
    std::optional<Color> separatorColor_;
    bool allowsSelection_ = true;
    bool allowsSelectionDuringEditing_ = false;
    bool editing_ = false;

    // False after invalidate(); updateGeometry rebuilds sections_ only while this is false.
    bool geometryValid_ = false;
    std::vector<SectionGeometry> sections_;
    // Cells for rows intersecting the bounds, keyed by their path; rebuilt by layoutSubviews.
    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
    // Off-screen cells waiting to be dequeued, at most 32 per identifier.
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> reuse_;
    // Kept separately from cells, so the selection outlives scrolling and cell reuse.
    std::optional<IndexPath> selected_;
    std::vector<std::shared_ptr<View>> sectionViews_;  // the section headers and footers placed
    std::map<std::pair<long, bool>, std::shared_ptr<Label>> sectionTitleLabels_;  // by section, header
};

}  // namespace platform
