/*
 * Turns the data source's section and row counts and the delegate's heights into cached
 * per-section geometry (y offsets and heights in content coordinates), which layout, hit-testing,
 * scrolling and separator drawing all read. Setters call invalidate(), which marks the cache
 * stale, and updateGeometry() rebuilds it lazily on the next query, layout or draw. Layout keeps a
 * map from index path to cell for the rows crossing the bounds. It moves cells that leave into a
 * per-identifier reuse pool and asks makeCell for rows that enter. The selection is one optional
 * index path, reapplied whenever a cell is made, so it survives scrolling and reuse.
 */
#include "platform/ui/table_view.h"

#include <algorithm>

#include "platform/foundation/format.h"
#include "platform/ui/control.h"
#include "platform/ui/current_context.h"
#include "platform/ui/graphics_context.h"
#include "platform/ui/label.h"

namespace platform {

namespace {
// Cells kept for reuse per identifier; a table never shows more than a screenful.
constexpr std::size_t kMaxReusable = 32;
}  // namespace

// Plain tables default section header and footer heights to 22, grouped ones to 10; updateGeometry
// uses these only when the delegate gives no height.
TableView::TableView(Rect frame, TableViewStyle style)
    : ScrollView(frame), style_(style), headerHeight_(style == TableViewStyle::Plain ? 22 : 10),
      footerHeight_(style == TableViewStyle::Plain ? 22 : 10) {
    setBackgroundColor(style == TableViewStyle::Plain ? Color::whiteColor() : Color::groupTableViewBackgroundColor());
    setAlwaysBounceVertical(true);
}

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> d) {
    dataSource_ = std::move(d);
    // A new data source drops every visible cell and the selection through reloadData, so nothing
    // from the old source stays on screen.
    reloadData();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> d) {
    tableDelegate_ = d;
    // The same object becomes the scroll-view delegate; locking only converts the pointer, so a
    // delegate that has already expired installs an empty weak pointer.
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(d.lock()));
    // Delegate heights feed the cached geometry, so a new delegate has to discard it.
    invalidate();
}

void TableView::setRowHeight(double h) {
    rowHeight_ = h;
    invalidate();
}

void TableView::setTableHeaderView(std::shared_ptr<View> v) {
    // The old header is detached only if it is still this table's subview, so a view the caller
    // has moved elsewhere is left where it is.
    if (headerView_ && headerView_->superview().get() == this) headerView_->removeFromSuperview();
    headerView_ = std::move(v);
    if (headerView_) addSubview(headerView_);
    invalidate();
}

void TableView::setTableFooterView(std::shared_ptr<View> v) {
    if (footerView_ && footerView_->superview().get() == this) footerView_->removeFromSuperview();
    footerView_ = std::move(v);
    if (footerView_) addSubview(footerView_);
    invalidate();
}

void TableView::setEditingAnimated(bool editing, bool animated) {
    editing_ = editing;
    for (auto& [path, cell] : visible_) cell->setEditingAnimated(editing, animated);
    setNeedsLayout();
}

// Clears the geometry cache and schedules both layout and drawing, because cells, section views
// and separators all depend on it.
void TableView::invalidate() {
    geometryValid_ = false;
    setNeedsLayout();
    setNeedsDisplay();
}

// Rebuilds sections_ when stale. Example: plain style, a 50-tall table header view, one section
// titled "A" with 3 rows, and no delegate gives a header at y 50 of height 22, rows at 72, 116 and
// 160, a zero-height footer at 204, and content height 204.
void TableView::updateGeometry() {
    if (geometryValid_) return;
    // The flag is set before the loop, so a data-source callback that queries the table during the
    // rebuild sees the sections built so far instead of recursing.
    geometryValid_ = true;
    sections_.clear();
    auto ds = dataSource_.lock();
    auto d = tableDelegate_.lock();
    // A negative section count is treated as 0; without a data source the table has no sections.
    long count = ds ? std::max(0L, ds->numberOfSectionsInTableView(*this)) : 0;
    double y = headerView_ ? headerView_->frame().size.height : 0;
    for (long s = 0; s < count; ++s) {
        SectionGeometry g;
        g.headerTitle = ds->tableViewTitleForHeaderInSection(*this, s);
        g.footerTitle = ds->tableViewTitleForFooterInSection(*this, s);
        // The delegate's header view is requested here only to decide whether the section gets the
        // default header height.
        bool hasHeader = g.headerTitle || (d && d->tableViewViewForHeaderInSection(*this, s));
        bool hasFooter = g.footerTitle || (d && d->tableViewViewForFooterInSection(*this, s));
        auto hh = d ? d->tableViewHeightForHeaderInSection(*this, s) : std::nullopt;
        g.headerY = y;
        // A delegate height wins and is used as given, unclamped; otherwise the default height
        // applies when there is a header or the style is grouped, else 0.
        g.headerHeight = hh ? *hh : hasHeader || style_ == TableViewStyle::Grouped ? headerHeight_ : 0;
        y += g.headerHeight;
        long rows = std::max(0L, ds->tableViewNumberOfRowsInSection(*this, s));
        for (long r = 0; r < rows; ++r) {
            auto h = d ? d->tableViewHeightForRowAtIndexPath(*this, IndexPath{s, r}) : std::nullopt;
            g.rowY.push_back(y);
            // Delegate row heights are clamped to at least 0. rowY and rowHeight stay parallel,
            // and their length is the section's row count.
            g.rowHeight.push_back(h ? std::max(0.0, *h) : rowHeight_);
            y += g.rowHeight.back();
        }
        auto fh = d ? d->tableViewHeightForFooterInSection(*this, s) : std::nullopt;
        g.footerY = y;
        g.footerHeight = fh ? *fh : hasFooter || style_ == TableViewStyle::Grouped ? footerHeight_ : 0;
        y += g.footerHeight;
        sections_.push_back(std::move(g));
    }
    // The table footer view's height comes after every section, and the content width follows the
    // bounds.
    if (footerView_) y += footerView_->frame().size.height;
    setContentSize(Size{bounds().size.width, y});
}

long TableView::numberOfSections() {
    updateGeometry();
    return long(sections_.size());
}

long TableView::numberOfRowsInSection(long section) {
    updateGeometry();
    // An out-of-range section reports 0 rows rather than failing.
    if (section < 0 || section >= long(sections_.size())) return 0;
    return long(sections_[std::size_t(section)].rowY.size());
}

// Goes through numberOfRowsInSection, which refreshes the geometry, so callers may index sections_
// directly once this returns true.
bool TableView::validPath(const IndexPath& p) { return p.row >= 0 && p.row < numberOfRowsInSection(p.section); }

Rect TableView::rectForRowAtIndexPath(const IndexPath& p) {
    if (!validPath(p)) return Rect();
    auto& g = sections_[std::size_t(p.section)];
    // Grouped rows are inset 10 on each side: at width 320 a row gets x 10 and width 300.
    double inset = style_ == TableViewStyle::Grouped ? 10 : 0;
    return Rect(inset, g.rowY[std::size_t(p.row)], bounds().size.width - 2 * inset, g.rowHeight[std::size_t(p.row)]);
}

// Linear scan over every row using the half-open range [y, y + height); x is ignored, and points
// on headers, footers or zero-height rows give no value.
std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) {
    updateGeometry();
    for (std::size_t s = 0; s < sections_.size(); ++s)
        for (std::size_t r = 0; r < sections_[s].rowY.size(); ++r)
            if (p.y >= sections_[s].rowY[r] && p.y < sections_[s].rowY[r] + sections_[s].rowHeight[r]) return IndexPath{long(s), long(r)};
    return std::nullopt;
}

// Detaches the cell and clears its shown path. Cells with an empty identifier are dropped, and
// each pool keeps at most kMaxReusable cells; any further ones are released.
void TableView::enqueue(const std::shared_ptr<TableViewCell>& cell) {
    cell->removeFromSuperview();
    cell->setShownIndexPath(std::nullopt);
    if (cell->reuseIdentifier().empty()) return;
    auto& pool = reuse_[cell->reuseIdentifier()];
    if (pool.size() < kMaxReusable) pool.push_back(cell);
}

// Pools are used last-in first-out. A returned cell has selection and highlight cleared and
// prepareForReuse called; an unknown identifier or empty pool gives null, so the data source must
// then make a cell itself.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    auto it = reuse_.find(identifier);
    if (it == reuse_.end() || it->second.empty()) return nullptr;
    auto cell = it->second.back();
    it->second.pop_back();
    cell->setSelected(false);
    cell->setHighlighted(false);
    cell->prepareForReuse();
    return cell;
}

std::shared_ptr<TableViewCell> TableView::makeCell(const IndexPath& path) {
    auto ds = dataSource_.lock();
    std::shared_ptr<TableViewCell> cell = ds ? ds->tableViewCellForRowAtIndexPath(*this, path) : nullptr;
    // A data source that gives no cell gets an empty row rather than a crash.
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "");
    // The cell is given its path, editing state, frame and selection before will-display runs, so
    // the delegate sees it fully set up and already in the table.
    cell->setShownIndexPath(path);
    if (cell->isEditing() != editing_) cell->setEditingAnimated(editing_, false);
    cell->setFrame(rectForRowAtIndexPath(path));
    cell->setSelected(selected_ == path);
    addSubview(cell);
    if (auto d = tableDelegate_.lock()) d->tableViewWillDisplayCellForRowAtIndexPath(*this, *cell, path);
    return cell;
}

void TableView::layoutSubviews() {
    // Holds the table alive until layout returns, in case a delegate callback drops the last other
    // owner (null when the table is not owned by a shared pointer).
    auto keep = weak_from_this().lock();
    updateGeometry();
    Rect b = bounds();
    if (headerView_) headerView_->setFrame(Rect(0, 0, b.size.width, headerView_->frame().size.height));
    if (footerView_)
        footerView_->setFrame(Rect(0, contentSize().height - footerView_->frame().size.height, b.size.width, footerView_->frame().size.height));

    // Bounds origin is the scroll position. A row is wanted only if it strictly overlaps: in
    // bounds 100–580, a row at 56 of height 44 ends at 100 and is not wanted.
    double top = b.origin.y, bottom = b.origin.y + b.size.height;
    std::vector<IndexPath> wanted;
    for (std::size_t s = 0; s < sections_.size(); ++s)
        for (std::size_t r = 0; r < sections_[s].rowY.size(); ++r) {
            double y = sections_[s].rowY[r], h = sections_[s].rowHeight[r];
            if (y < bottom && y + h > top) wanted.push_back(IndexPath{long(s), long(r)});
        }
    // Off-screen cells are recycled before new cells are made, so the data source can dequeue them
    // for the rows that just came into view.
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (std::find(wanted.begin(), wanted.end(), it->first) == wanted.end()) {
            enqueue(it->second);
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& p : wanted) {
        auto it = visible_.find(p);
        if (it == visible_.end()) visible_[p] = makeCell(p);
        else it->second->setFrame(rectForRowAtIndexPath(p));
    }
    placeSectionLabels();
}

void TableView::placeSectionLabels() {
    // Rebuilds the section header and footer views on each layout; placed collects them in section
    // order.
    std::vector<std::shared_ptr<View>> placed;
    // A title's label is made once and kept while its section shows the same title.
    std::map<std::pair<long, bool>, std::shared_ptr<Label>> titleLabels;
    auto d = tableDelegate_.lock();
    double w = bounds().size.width;
    auto place = [&](long s, const std::optional<std::string>& title, double y, double h, bool header) {
        // A delegate view takes precedence over a title; a title only gets a label when no view is
        // given.
        std::shared_ptr<View> v = d ? (header ? d->tableViewViewForHeaderInSection(*this, s) : d->tableViewViewForFooterInSection(*this, s))
                                    : nullptr;
        if (!v && title) {
            auto kept = sectionTitleLabels_.find({s, header});
            auto& label = titleLabels[{s, header}];
            // The previous label for this section and side is kept only if its text still matches;
            // otherwise a new one is made.
            label = kept != sectionTitleLabels_.end() && kept->second->text() == *title ? kept->second
                                                                                         : makeSectionTitleLabel(*title, header);
            v = label;
        }
        // Sections with no view or a height of 0 or less are left out of placed.
        if (!v || h <= 0) return;
        // Grouped headers and all footers are inset 10 on each side; plain headers span the full
        // width.
        v->setFrame(Rect(style_ == TableViewStyle::Grouped || !header ? 10 : 0, y, w - (style_ == TableViewStyle::Grouped || !header ? 20 : 0), h));
        placed.push_back(v);
    };
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        auto& g = sections_[s];
        place(long(s), g.headerTitle, g.headerY, g.headerHeight, true);
        place(long(s), g.footerTitle, g.footerY, g.footerHeight, false);
    }
    replacePlacedSubviews(sectionViews_, placed);
    // sectionViews_ is also what describedSubviews reports as the section views.
    sectionViews_ = std::move(placed);
    sectionTitleLabels_ = std::move(titleLabels);
}

// Plain headers become a bar with white bold 18-point text on translucent blue-gray. Everything
// else is transparent with dark text, bold 17 for headers and 15 centered for footers.
std::shared_ptr<Label> TableView::makeSectionTitleLabel(const std::string& title, bool header) const {
    auto label = std::make_shared<Label>(Rect());
    label->setText(title);
    if (style_ == TableViewStyle::Plain && header) {
        label->setBackgroundColor(Color::colorWithRedGreenBlueAlpha(0.6, 0.64, 0.69, 0.9));
        label->setTextColor(Color::whiteColor());
        label->setFont(Font::boldSystemFontOfSize(18));
    } else {
        label->setBackgroundColor(std::nullopt);
        label->setTextColor(Color::colorWithRedGreenBlueAlpha(0.3, 0.34, 0.42, 1));
        label->setFont(header ? Font::boldSystemFontOfSize(17) : Font::systemFontOfSize(15));
        if (!header) label->setTextAlignment(TextAlignment::Center);
    }
    return label;
}

void TableView::drawRect(const Rect& rect) {
    auto ctx = GraphicsGetCurrentContext();
    // Separators are drawn only for plain tables whose separator style is not None.
    if (!ctx || separatorStyle_ == TableViewCellSeparatorStyle::None || style_ != TableViewStyle::Plain) return;
    updateGeometry();
    ctx->setStrokeColor(separatorColor_ ? *separatorColor_ : Color::colorWithWhiteAlpha(0.88, 1));
    ctx->setLineWidth(1);
    // Only the separators that touch the area drawn: a list of ten thousand rows shows a dozen.
    double top = rect.origin.y - 1, bottom = rect.origin.y + rect.size.height + 1;
    std::vector<Point> lines;
    for (auto& g : sections_)
        for (std::size_t r = 0; r < g.rowY.size(); ++r) {
            // Each line is half a point above the row's end, so a 1-wide line covers the row's
            // last point: a row spanning 0–44 gets a line at 43.5.
            double y = g.rowY[r] + g.rowHeight[r] - 0.5;
            if (y < top || y > bottom) continue;
            // Points go in pairs, and each pair is one full-width segment for strokeLineSegments.
            lines.push_back({0, y});
            lines.push_back({bounds().size.width, y});
        }
    if (!lines.empty()) ctx->strokeLineSegments(lines);
}

// Pools every visible cell and drops the selection; new cells are requested at the next layout.
void TableView::reloadData() {
    for (auto& [path, cell] : visible_) enqueue(cell);
    visible_.clear();
    selected_.reset();
    invalidate();
}

// Only visible cells for the listed paths are discarded, so layout asks the data source for them
// again; other paths are skipped. Geometry is rebuilt because row heights may change.
void TableView::reloadRowsAtIndexPathsWithRowAnimation(const std::vector<IndexPath>& paths, TableViewRowAnimation) {
    for (auto& p : paths) {
        auto it = visible_.find(p);
        if (it == visible_.end()) continue;
        enqueue(it->second);
        visible_.erase(it);
    }
    invalidate();
}

// Reloads every section and puts back the selected path, which reloadData would otherwise clear.
void TableView::reloadSectionsWithRowAnimation(const std::vector<long>&, TableViewRowAnimation) {
    auto selected = selected_;
    reloadData();
    selected_ = selected;
}

// Does not lay out, so before the first layout, or for an off-screen row, this gives null.
std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& path) {
    auto it = visible_.find(path);
    return it == visible_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() {
    // Lays out first so the list matches the current bounds; cells come in the map's index-path
    // key order.
    layoutIfNeeded();
    std::vector<std::shared_ptr<TableViewCell>> out;
    for (auto& [p, c] : visible_) out.push_back(c);
    return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
    layoutIfNeeded();
    std::vector<IndexPath> out;
    for (auto& [p, c] : visible_) out.push_back(p);
    return out;
}

// Matches by object identity, and only among visible cells.
std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
    for (auto& [p, c] : visible_)
        if (c.get() == &cell) return p;
    return std::nullopt;
}

void TableView::selectRowAtIndexPathAnimatedScrollPosition(const std::optional<IndexPath>& path, bool animated,
                                                           TableViewScrollPosition position) {
    // The old selection is always cleared; a null or invalid path leaves nothing selected.
    if (selected_)
        if (auto c = cellForRowAtIndexPath(*selected_)) c->setSelectedAnimated(false, animated);
    selected_.reset();
    if (!path || !validPath(*path)) return;
    selected_ = path;
    // Scrolling runs layout, which may make the target's cell already selected via selected_; the
    // explicit call below also covers a cell that was already visible.
    if (position != TableViewScrollPosition::None) scrollToRowAtIndexPathAtScrollPositionAnimated(*path, position, animated);
    if (auto c = cellForRowAtIndexPath(*path)) c->setSelectedAnimated(true, animated);
}

void TableView::deselectRowAtIndexPathAnimated(const IndexPath& path, bool animated) {
    if (auto c = cellForRowAtIndexPath(path)) c->setSelectedAnimated(false, animated);
    // selected_ is cleared only when it names this path, so deselecting another row leaves the
    // selection intact.
    if (selected_ == path) selected_.reset();
}

void TableView::scrollToRowAtIndexPathAtScrollPositionAnimated(const IndexPath& path, TableViewScrollPosition position, bool animated) {
    if (!validPath(path)) return;
    Rect r = rectForRowAtIndexPath(path);
    double h = bounds().size.height;
    double y = contentOffset().y;
    // None scrolls the least needed to show the whole row: with height 480 and offset 0, a row at
    // 500–544 gives y 64, and a fully visible row leaves y unchanged.
    switch (position) {
        case TableViewScrollPosition::Top: y = r.minY(); break;
        case TableViewScrollPosition::Middle: y = r.midY() - h / 2; break;
        case TableViewScrollPosition::Bottom: y = r.maxY() - h; break;
        case TableViewScrollPosition::None:
            if (r.minY() < y) y = r.minY();
            else if (r.maxY() > y + h) y = r.maxY() - h;
            break;
    }
    // Clamping keeps Bottom or Middle on the first rows, and Top on the last rows, inside the
    // scrollable range.
    y = std::clamp(y, minimumContentOffset().y, maximumContentOffset().y);
    setContentOffsetAnimated({contentOffset().x, y}, animated);
    // Lays out right away so the target row's cell exists when this returns.
    layoutIfNeeded();
}

bool TableView::tapRowAtIndexPath(const IndexPath& path) {
    auto keep = weak_from_this().lock();
    layoutIfNeeded();
    // False for an invalid path, for selection turned off, or while editing without
    // allowsSelectionDuringEditing.
    if (!validPath(path) || !allowsSelection_ || (editing_ && !allowsSelectionDuringEditing_)) return false;
    scrollToRowAtIndexPathAtScrollPositionAnimated(path, TableViewScrollPosition::None, false);
    auto cell = cellForRowAtIndexPath(path);
    // The highlight lasts only while the will-select callback runs.
    if (cell) cell->setHighlighted(true);
    auto d = tableDelegate_.lock();
    std::optional<IndexPath> target = path;
    if (d) target = d->tableViewWillSelectRowAtIndexPath(*this, path);
    if (cell) cell->setHighlighted(false);
    // A blocked selection, or one redirected to an invalid path, still counts as handled and
    // returns true.
    if (!target || !validPath(*target)) return true;
    // Deselection is asked only when another row was selected; the delegate may redirect it to a
    // different path or block it.
    if (selected_ && *selected_ != *target) {
        auto old = *selected_;
        std::optional<IndexPath> deselect = old;
        if (d) deselect = d->tableViewWillDeselectRowAtIndexPath(*this, old);
        if (deselect) {
            deselectRowAtIndexPathAnimated(*deselect, false);
            if (d) d->tableViewDidDeselectRowAtIndexPath(*this, *deselect);
        }
    }
    // Tapping the row that is already selected skips deselection and calls did-select again.
    selected_ = target;
    if (auto c = cellForRowAtIndexPath(*target)) c->setSelected(true);
    if (d) d->tableViewDidSelectRowAtIndexPath(*this, *target);
    return true;
}

bool TableView::tapAccessoryAtIndexPath(const IndexPath& path) {
    auto keep = weak_from_this().lock();
    layoutIfNeeded();
    if (!validPath(path)) return false;
    scrollToRowAtIndexPathAtScrollPositionAnimated(path, TableViewScrollPosition::None, false);
    auto cell = cellForRowAtIndexPath(path);
    // A cell is needed, which the scroll above ensures by laying out with the row in view.
    if (!cell) return false;
    // A Control accessory view gets TouchUpInside; otherwise only the detail disclosure type
    // reaches the delegate, and any other type returns false.
    if (auto control = std::dynamic_pointer_cast<Control>(cell->accessoryView())) {
        control->sendActionsForControlEvents(ControlEvent::TouchUpInside);
        return true;
    }
    if (cell->accessoryType() != TableViewCellAccessoryType::DetailDisclosureButton) return false;
    accessoryButtonTapped(path);
    return true;
}

void TableView::accessoryButtonTapped(const IndexPath& path) {
    // Also reached from the cell's own disclosure button; the table is held alive while the
    // delegate runs.
    auto keep = weak_from_this().lock();
    if (auto d = tableDelegate_.lock()) d->tableViewAccessoryButtonTappedForRowWithIndexPath(*this, path);
}

void TableView::tappedAt(Point location, const Event*) {
    // Taps that hit no row, such as on a header or footer, do nothing.
    if (auto path = indexPathForRowAtPoint(location)) tapRowAtIndexPath(*path);
}

void TableView::describeAttributes(std::vector<std::string>& out) const {
    long rows = 0;
    // Reads the cached geometry without refreshing it, so a stale cache reports the old counts.
    for (auto& g : sections_) rows += long(g.rowY.size());
    out.push_back(format("sections=%d rows=%d", long(sections_.size()), rows));
    if (!(contentOffset() == Point{})) out.push_back("offset=" + contentOffset().description());
}

std::vector<std::shared_ptr<View>> TableView::describedSubviews() const {
    std::vector<std::shared_ptr<View>> out;
    if (headerView_) out.push_back(headerView_);
    std::vector<std::shared_ptr<View>> rest;
    for (auto& v : sectionViews_) rest.push_back(v);
    for (auto& [p, c] : visible_) rest.push_back(c);
    // Section views and cells are merged and ordered top to bottom; the stable sort keeps a
    // section view ahead of a cell at the same y.
    std::stable_sort(rest.begin(), rest.end(), [](auto& a, auto& b) { return a->frame().origin.y < b->frame().origin.y; });
    out.insert(out.end(), rest.begin(), rest.end());
    if (footerView_) out.push_back(footerView_);
    // Anything else the screen put on the table (a pull-to-refresh header above the rows).
    std::vector<std::shared_ptr<View>> extras;
    for (auto& v : subviews())
        if (std::find(out.begin(), out.end(), v) == out.end() && !std::dynamic_pointer_cast<TableViewCell>(v)) extras.push_back(v);
    out.insert(out.begin(), extras.begin(), extras.end());
    return out;
}

}  // namespace platform
