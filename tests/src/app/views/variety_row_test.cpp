// Feed list rows: how a VarietyTableCell lays out an entry by the text model, its
// accessory, its pressed look, and what its VarietyView draws.
#include <gtest/gtest.h>

#include "platform/ui/current_context.h"
#include "platform/ui/graphics_context.h"
#include "platform/ui/image.h"
#include "src/app/model/geo_point.h"
#include "src/app/model/link.h"
#include "src/app/views/variety_table_cell.h"
#include "src/app/views/variety_view.h"
#include "tests/src/app/app_test.h"

namespace {

// Rows load their bundle pictures, so every test runs on a fresh device.
class VarietyRowTest : public app_test::AppTest {};

// Makes a blank image of the given size by rendering an empty image context; the layout and
// drawing checks use only its size.
std::shared_ptr<platform::Image> pictureOfSize(platform::Size size) {
    platform::GraphicsBeginImageContext(size);
    auto image = platform::GraphicsGetImageFromCurrentImageContext();
    platform::GraphicsEndImageContext();
    return image;
}

// Every entry has the same summary and update time, so only the title and type vary between cases.
std::shared_ptr<Entry> entry(std::string title, std::optional<std::string> type = std::nullopt) {
    auto e = std::make_shared<Entry>();
    e->setTitle(std::move(title));
    e->setFormattedDescription("A summary of the story.");
    e->setUpdated("Mon, 04 Jan 2010 09:30:00 GMT");
    e->setType(std::move(type));
    return e;
}

// A default-style cell with no custom colours; its empty colour arguments give the dark gray and
// gray texts checked below.
std::shared_ptr<VarietyTableCell> cell() {
    return std::make_shared<VarietyTableCell>(platform::TableViewCellStyle::Default, std::nullopt, std::nullopt,
                                              "MyIdentifier");
}

// 37 characters of the bold 15-point font (7.5 points each) fill the 280 points of a row.
const std::string kOneLine = "Council approves the park";                                        // 25 characters
const std::string kTwoLines = "Council approves the new riverside park after two years of debate";  // 34 + 30
const std::string kLong(150, 'x');                                                                // many lines

// A one-line headline is 18 high and leaves a three-line summary at y = 27. Two lines give a
// height of 36, and longer titles are capped at 38; both push a two-line summary to y = 42.
// Headline width is characters times 7.5, for example 25 * 7.5 = 187.5, shown as 188.
TEST_F(VarietyRowTest, HeadlineLinesDecideWhereTheSummaryGoes) {
    struct Case {
        std::string title;
        bool editing, thumbnail;
        std::optional<std::string> type;
        platform::Rect headline, summary;
        int headlineLines, summaryLines;
    } cases[] = {
        {kOneLine, false, false, {}, {10, 5, 188, 18}, {10, 27, 280, 50}, 1, 3},
        {kTwoLines, false, false, {}, {10, 5, 255, 36}, {10, 42, 280, 40}, 2, 2},
        {kLong, false, false, {}, {10, 5, 278, 38}, {10, 42, 280, 40}, 2, 2},  // height capped at 38
        {kOneLine, true, false, {}, {45, 5, 188, 18}, {45, 27, 280, 50}, 1, 3},
        // With a thumbnail the texts start right of its box and narrow to w - 40 - d - 5.
        {kOneLine, false, true, {}, {85, 5, 200, 18}, {85, 27, 200, 50}, 1, 3},
        {kOneLine, false, true, std::string("twitterSearch"), {58, 5, 227, 18}, {58, 27, 227, 50}, 1, 3},
    };
    for (const auto& c : cases) {
        auto e = entry(c.title, c.type);
        // The thumbnail box d is 75, or 48 for twitterSearch. x = d + 10 gives 85 and 58, and
        // width 320 - 40 - d - 5 gives 200 and 227.
        if (c.thumbnail) e->setThumbnailImage(pictureOfSize({75, 38}));
        auto row = cell();
        // The second argument is the editing flag, which moves both texts right from x 10 to 45.
        row->setupCellWithEntryWithIndention(e, c.editing);
        EXPECT_EQ(row->headlineLabel()->frame(), c.headline) << c.title.size() << " " << c.editing << c.thumbnail;
        EXPECT_EQ(row->summaryLabel()->frame(), c.summary) << c.title.size() << " " << c.editing << c.thumbnail;
        EXPECT_EQ(row->headlineLabel()->numberOfLines(), c.headlineLines);
        EXPECT_EQ(row->summaryLabel()->numberOfLines(), c.summaryLines);
        EXPECT_EQ(row->summaryLabel()->text(), "A summary of the story.");
        EXPECT_FALSE(row->headlineLabel()->isHidden());
    }
}

TEST_F(VarietyRowTest, UserTimelineEntriesShowOnlyTheirSummaryInTheHeadlineColour) {
    auto title = platform::Color::colorWithRedGreenBlueAlpha(0.1, 0.2, 0.4, 1);
    VarietyTableCell row(platform::TableViewCellStyle::Default, title, std::nullopt, "MyIdentifier");
    row.setupCellWithEntryWithIndention(entry(kOneLine, "twitterUserTimeline"), false);
    // A user-timeline entry hides the headline and gives the summary the full 70-point height and
    // five lines, in bold 14-point and the cell's title colour.
    EXPECT_TRUE(row.headlineLabel()->isHidden());
    EXPECT_EQ(row.summaryLabel()->frame(), platform::Rect(10, 5, 280, 70));
    EXPECT_EQ(row.summaryLabel()->numberOfLines(), 5);
    EXPECT_EQ(row.summaryLabel()->font(), platform::Font::boldSystemFontOfSize(14));
    EXPECT_EQ(row.summaryLabel()->textColor(), title);
    // A reused cell given an ordinary entry shows its headline again, in the ordinary fonts.
    row.setupCellWithEntryWithIndention(entry(kOneLine), false);
    EXPECT_FALSE(row.headlineLabel()->isHidden());
    EXPECT_EQ(row.summaryLabel()->font(), platform::Font::fontWithNameSize("GeezaPro", 11));
}

TEST_F(VarietyRowTest, DefaultColoursAndTheAccessoryByMediaOrPlace) {
    auto row = cell();
    auto plain = entry(kOneLine);
    row->setupCellWithEntryWithIndention(plain, false);
    EXPECT_EQ(row->headlineLabel()->textColor(), platform::Color::darkGrayColor());
    EXPECT_EQ(row->summaryLabel()->textColor(), platform::Color::grayColor());
    // A plain entry gets the disclosure indicator. An audio enclosure link switches it to the
    // detail button, and so does a geo point.
    EXPECT_EQ(row->accessoryType(), platform::TableViewCellAccessoryType::DisclosureIndicator);

    auto withAudio = entry(kOneLine);
    withAudio->setLinks({std::make_shared<Link>("http://127.0.0.1/a.mp3", "enclosure", "audio/mpeg", std::nullopt)});
    row->setupCellWithEntryWithIndention(withAudio, false);
    EXPECT_EQ(row->accessoryType(), platform::TableViewCellAccessoryType::DetailDisclosureButton);

    auto withPlace = entry(kOneLine);
    withPlace->setGeoPoint(std::make_shared<GeoPoint>());
    row->setupCellWithEntryWithIndention(withPlace, false);
    EXPECT_EQ(row->accessoryType(), platform::TableViewCellAccessoryType::DetailDisclosureButton);
}

TEST_F(VarietyRowTest, APressTurnsTheTextsWhiteUntilTheFingerLifts) {
    auto row = cell();
    row->setupCellWithEntryWithIndention(entry(kOneLine), false);
    // An empty touch set and a null event are enough here. The press whitens both texts and
    // highlights the variety view without its background. Lifting the finger restores the default
    // colours and leaves the cell unselected.
    row->touchesBegan({}, nullptr);
    EXPECT_EQ(row->headlineLabel()->textColor(), platform::Color::whiteColor());
    EXPECT_EQ(row->summaryLabel()->textColor(), platform::Color::whiteColor());
    EXPECT_TRUE(row->varietyView()->isHighlighted());
    EXPECT_FALSE(row->varietyView()->paintBackground());
    row->touchesEnded({}, nullptr);
    EXPECT_EQ(row->headlineLabel()->textColor(), platform::Color::darkGrayColor());
    EXPECT_EQ(row->summaryLabel()->textColor(), platform::Color::grayColor());
    EXPECT_FALSE(row->varietyView()->isHighlighted());
    EXPECT_TRUE(row->varietyView()->paintBackground());
    EXPECT_FALSE(row->isSelected());
}

TEST_F(VarietyRowTest, ReuseEmptiesTheLabelFrames) {
    auto row = cell();
    row->setupCellWithEntryWithIndention(entry(kOneLine), false);
    // prepareForReuse leaves both label frames as empty rects, so the earlier layout does not
    // carry over.
    row->prepareForReuse();
    EXPECT_EQ(row->headlineLabel()->frame(), platform::Rect());
    EXPECT_EQ(row->summaryLabel()->frame(), platform::Rect());
}

TEST_F(VarietyRowTest, ViewDrawsTheThumbnailInItsBoxAndTheDateBelowTheTexts) {
    auto e = entry(kOneLine);
    e->setThumbnailImage(pictureOfSize({75, 38}));
    auto container = std::make_shared<platform::View>(platform::Rect(0, 0, 300, 95));
    auto view = std::make_shared<VarietyView>(platform::Rect(0, 0, 10, 10));
    container->addSubview(view);
    // The view's own 10 by 10 frame is replaced by its superview's bounds when it is displayed.
    view->setEntry(e);
    container->displayIfNeeded();
    EXPECT_EQ(view->frame(), platform::Rect(0, 0, 300, 95)) << "takes its superview's bounds";
    ASSERT_TRUE(view->contents());
    std::string ops;
    for (const auto& op : view->contents()->operations()) ops += op + "\n";
    // y = 10 + (75 - 38) / 2 = 28.5.
    EXPECT_NE(ops.find("{{5, 28.5}, {75, 38}}"), std::string::npos) << ops;  // centred in the 75 box at (5, 10)
    EXPECT_NE(ops.find("Mon, 04 Jan 2010"), std::string::npos) << ops;
    std::vector<std::string> described;
    // describeAttributes appends the raw update string, then the thumbnail size as width x height.
    view->describeAttributes(described);
    EXPECT_EQ(described, (std::vector<std::string>{"date=\"Mon, 04 Jan 2010 09:30:00 GMT\"", "thumbnail=75x38"}));
    // The box size follows the type: 48 for twitterSearch, 75 for an entry with no type.
    EXPECT_DOUBLE_EQ(VarietyView::thumbnailBoxSize(*entry("x", "twitterSearch")), 48);
    EXPECT_DOUBLE_EQ(VarietyView::thumbnailBoxSize(*entry("x")), 75);
}

}  // namespace
