/*
 * Drives a TableView inside a visible window through Rows, which serves as both data source and
 * delegate and counts how often cells are asked for and reused, recording selections and accessory
 * taps. There are sections of 3 and 20 rows, each 50 points high, in a table 200 points tall, so
 * four rows are in view at offset 0. The tests act through the table's own tap helpers,
 * TouchDriver, content offsets and screen updates, then read back the visible rows, cells,
 * selection and drawn separators.
 */
#include "platform/ui/table_view.h"

#include <gtest/gtest.h>

#include "platform/ui/graphics_context.h"
#include "platform/ui/label.h"
#include "platform/ui/screen_update.h"
#include "platform/ui/touch_driver.h"
#include "platform/ui/window.h"
#include "tests/platform/ui/ui_test.h"

namespace platform {
namespace {

// Two sections of rows, 50 points high; records what the table asks and tells.
class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    long numberOfSectionsInTableView(TableView&) override { return 2; }
    long tableViewNumberOfRowsInSection(TableView&, long section) override { return section == 0 ? 3 : 20; }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table, const IndexPath& path) override {
        // Every request counts, including the ones answered with a reused cell.
        ++asked;
        // A cell is made only when the table has none to give back, so reused counts the cells
        // recycled after scrolling.
        auto cell = table.dequeueReusableCellWithIdentifier("Row");
        if (cell) ++reused;
        else cell = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, "Row");
        cell->textLabel()->setText("Row " + path.description());
        // Row 1 of each section gets a detail disclosure button and every other row a plain
        // indicator; the accessory test relies on (0, 1) versus (0, 0).
        cell->setAccessoryType(path.row == 1 ? TableViewCellAccessoryType::DetailDisclosureButton
                                             : TableViewCellAccessoryType::DisclosureIndicator);
        return cell;
    }
    std::optional<double> tableViewHeightForRowAtIndexPath(TableView&, const IndexPath&) override { return 50; }
    std::optional<IndexPath> tableViewWillSelectRowAtIndexPath(TableView&, const IndexPath& p) override {
        if (p.section == 1 && p.row == 0) return std::nullopt;  // the first row of section 1 cannot be picked
        return p;
    }
    void tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath& p) override { selected.push_back(p); }
    void tableViewAccessoryButtonTappedForRowWithIndexPath(TableView&, const IndexPath& p) override { accessories.push_back(p); }

    int asked = 0, reused = 0;
    std::vector<IndexPath> selected, accessories;
};

class TableTest : public UITest {
protected:
    void SetUp() override {
        table = std::make_shared<TableView>(Rect(0, 0, 320, 200));
        // One object serves as both data source and delegate; the fixture's shared_ptr keeps it
        // alive for the whole test.
        table->setDataSource(rows);
        table->setDelegate(rows);
        window = std::make_shared<Window>();
        window->addSubview(table);
        window->makeKeyAndVisible();
    }
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    std::shared_ptr<TableView> table;
    std::shared_ptr<Window> window;
};

TEST_F(TableTest, TapDriverReachesTheDelegateWithTheIndexPath) {
    // Section 0 takes 150 points, so row 7 of section 1 starts at 150 + 7 x 50 = 500, well below
    // the 200 points in view.
    EXPECT_TRUE(table->tapRowAtIndexPath({1, 7}));  // below the fold: scrolled to first
    EXPECT_EQ(rows->selected, (std::vector<IndexPath>{{1, 7}}));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{1, 7}));
    EXPECT_TRUE(table->cellForRowAtIndexPath({1, 7})->isSelected());

    // The tap itself still counts as made, but the refused row is never passed to did-select.
    EXPECT_TRUE(table->tapRowAtIndexPath({1, 0}));  // refused by will-select
    EXPECT_EQ(rows->selected.size(), 1u);
    // Section 1's rows are numbered 0 to 19, and there is no section 2, so both taps fail.
    EXPECT_FALSE(table->tapRowAtIndexPath({1, 20}));  // no such row
    EXPECT_FALSE(table->tapRowAtIndexPath({2, 0}));
}

TEST_F(TableTest, OnlyRowsInViewHaveCellsAndScrolledOutOnesAreReused) {
    table->layoutIfNeeded();
    // A plain table without titles has no section headers: four 50-point rows fill 200 points.
    EXPECT_EQ(table->indexPathsForVisibleRows(), (std::vector<IndexPath>{{0, 0}, {0, 1}, {0, 2}, {1, 0}}));
    // 3 + 20 = 23 rows of 50 points each.
    EXPECT_EQ(table->contentSize().height, 23 * 50.0);
    table->setContentOffset({0, 600});
    table->layoutIfNeeded();
    EXPECT_GT(rows->reused, 0);
    // At offset 600, rows 12 to 15 are in view, so (0, 0) has no cell.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), nullptr);
    // Content y 630 / 50 = 12.6, so the point falls on overall row 12. Less the 3 rows of section
    // 0, that is row 9 of section 1.
    EXPECT_EQ(table->indexPathForRowAtPoint({10, 630}), (IndexPath{1, 9}));
}

// Twenty-three rows, four in view: only the separators in view are drawn (the last one on
// the view's bottom edge), whatever the offset.
TEST_F(TableTest, SeparatorsAreDrawnForTheRowsInViewOnly) {
    // Updates the screen, then returns the first drawing operation that starts with
    // strokeLineSegments (rfind at 0 is a prefix test), or an empty string if there is none.
    auto separators = [&] {
        updateScreen();
        for (const auto& op : table->contents()->operations())
            if (op.rfind("strokeLineSegments", 0) == 0) return op;
        return std::string();
    };
    // Each row's separator lies half a point above its bottom, at 50n - 0.5.
    EXPECT_EQ(separators(), "strokeLineSegments {0, 49.5} {320, 49.5} {0, 99.5} {320, 99.5} {0, 149.5} {320, 149.5} "
                            "{0, 199.5} {320, 199.5}");
    EXPECT_EQ(table->contents()->bitmap()->pixel(10, 99).r, 225);
    // At offset 610, content y 610 to 810 is in view, covering part of row 12 through row 15. The
    // separators at 649.5 to 799.5 are given in content coordinates. The redraw is asked for
    // explicitly before the next update.
    table->setContentOffset({0, 610});
    table->setNeedsDisplay();
    EXPECT_EQ(separators(), "strokeLineSegments {0, 649.5} {320, 649.5} {0, 699.5} {320, 699.5} {0, 749.5} {320, 749.5} "
                            "{0, 799.5} {320, 799.5}");
    // The bitmap is in view coordinates: 649.5 - 610 = 39.5, which falls on pixel row 39.
    EXPECT_EQ(table->contents()->bitmap()->pixel(10, 39).r, 225);
}

TEST_F(TableTest, AccessoryButtonReachesTheDelegate) {
    EXPECT_TRUE(table->tapAccessoryAtIndexPath({0, 1}));
    EXPECT_FALSE(table->tapAccessoryAtIndexPath({0, 0}));  // a plain disclosure indicator is no button
    EXPECT_EQ(rows->accessories, (std::vector<IndexPath>{{0, 1}}));
}

TEST_F(TableTest, TouchOnARowSelectsItAndADragDoesNot) {
    // y 75 falls within row 1 (50 to 100) of section 0.
    TouchDriver::tap(window, {100, 75});
    EXPECT_EQ(rows->selected, (std::vector<IndexPath>{{0, 1}}));
    // Dragging up by 100 points scrolls the content to offset 100 instead of selecting a row.
    TouchDriver::drag(window, {100, 150}, {100, 50});
    EXPECT_EQ(rows->selected.size(), 1u);
    EXPECT_EQ(table->contentOffset(), (Point{0, 100}));
}

TEST_F(TableTest, ReloadAsksAgainAndForgetsTheSelection) {
    table->tapRowAtIndexPath({0, 2});
    int before = rows->asked;
    // The layout after the reload asks the data source for cells again.
    table->reloadData();
    table->layoutIfNeeded();
    EXPECT_GT(rows->asked, before);
    EXPECT_FALSE(table->indexPathForSelectedRow());
}

}  // namespace
}  // namespace platform
