/*
 * Builds one small window tree in SetUp and checks it two ways: describe's indented text dump
 * against a golden string, and render's PNG, decoded back into a bitmap whose pixels are sampled
 * where the frames place each view. Each test gets a fresh tree from the fixture, and UITest's
 * teardown relaunches between tests.
 */
#include <gtest/gtest.h>

#include "platform/ui/alert_view.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/describe.h"
#include "platform/ui/graphics_context.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/render.h"
#include "platform/ui/window.h"
#include "tests/platform/ui/ui_test.h"

namespace platform {
namespace {

// A small screen: a bar, a label, a picture and a button on a red background.
class ScreenDumpTest : public UITest {
protected:
    void SetUp() override {
        window = std::make_shared<Window>();
        // The root sits 20 points down the window, so each subview appears 20 points lower on
        // screen than its frame says: the label at y 54 is sampled at y 74.
        auto root = std::make_shared<View>(Rect(0, 20, 320, 460));
        root->setBackgroundColor(Color::redColor());
        window->addSubview(root);

        auto bar = std::make_shared<NavigationBar>();
        auto item = std::make_shared<NavigationItem>("News");
        item->setRightBarButtonItem(std::make_shared<BarButtonItem>(BarButtonSystemItem::Refresh));
        // Pushing without animation makes the item show at once, so the dump already names its
        // title and its refresh button.
        bar->pushNavigationItemAnimated(item, false);
        root->addSubview(bar);

        auto label = std::make_shared<Label>(Rect(10, 54, 300, 30));
        label->setText("Hello, screen");
        label->setFont(Font::boldSystemFontOfSize(20));
        label->setBackgroundColor(Color::whiteColor());
        root->addSubview(label);

        auto green = GraphicsContext::createBitmap(20, 20);
        green->setFillColor(Color::greenColor());
        green->fillRect({0, 0, 20, 20});
        // The picture is a 20 x 20 green bitmap. The frame set on the next line makes it 40 x 40,
        // so the render stretches it, while the dump still reports the image's own 20x20.
        root->addSubview(std::make_shared<ImageView>(Image::imageWithCGImage(green->makeImage())));
        // addSubview appends, so back() is the ImageView just added.
        root->subviews().back()->setFrame(Rect(10, 100, 40, 40));

        auto button = Button::buttonWithType(ButtonType::RoundedRect);
        button->setFrame(Rect(10, 150, 100, 37));
        button->setTitleForState("Tap", ControlState::Normal);
        root->addSubview(button);

        // This label is in the tree but hidden, and the golden text has no line for it: describe
        // leaves hidden views out.
        auto hidden = std::make_shared<Label>(Rect(0, 0, 10, 10));
        hidden->setText("not on screen");
        hidden->setHidden(true);
        root->addSubview(hidden);
        window->makeKeyAndVisible();
    }
    std::shared_ptr<Window> window;
};

TEST_F(ScreenDumpTest, DescribeMatchesTheGoldenText) {
    // The bar was made without a frame, yet it is dumped at 320 x 44 across the top of the root.
    EXPECT_EQ(describe(window),
              "Window (0, 0, 320, 480)\n"
              "  View (0, 20, 320, 460)\n"
              "    NavigationBar (0, 0, 320, 44) title=\"News\" right=\"[refresh]\"\n"
              "    Label (10, 54, 300, 30) text=\"Hello, screen\"\n"
              "    ImageView (10, 100, 40, 40) image=20x20\n"
              "    Button (10, 150, 100, 37) title=\"Tap\"\n");

    // An alert with no delegate and no other buttons. The check only looks for its line somewhere
    // in the dump, with its only button marked as the cancel button.
    auto alert = std::make_shared<AlertView>("Remote Notification", "Hi", std::weak_ptr<AlertViewDelegate>(), "ok",
                                             std::vector<std::string>{});
    alert->show();
    EXPECT_NE(describe(window).find("AlertView title=\"Remote Notification\" message=\"Hi\" buttons=[\"ok\" (cancel)]\n"),
              std::string::npos);
}

// Dark pixels ("ink") inside a rectangle of the rendered screen.
int ink(const Bitmap& b, Rect r) {
    // Counts pixels whose three channels are all below 110. The rectangle is half-open: rows run
    // from minY up to maxY but not including it, and coordinates are cut to whole pixels by int().
    int n = 0;
    for (int y = int(r.minY()); y < int(r.maxY()); ++y)
        for (int x = int(r.minX()); x < int(r.maxX()); ++x) {
            auto p = b.pixel(x, y);
            if (p.r < 110 && p.g < 110 && p.b < 110) ++n;
        }
    return n;
}

TEST_F(ScreenDumpTest, RenderShowsBackgroundImageAndTextWhereTheFramesSay) {
    auto png = render(window);
    ASSERT_TRUE(png);
    auto shot = Image::imageWithData(*png);
    ASSERT_TRUE(shot);
    // The shot is as many pixels as the window has points, so the pixel coordinates below are
    // window points.
    ASSERT_EQ(shot->size(), (Size{320, 480}));
    const Bitmap& b = *shot->CGImage();

    // (300, 470) lies inside the root (window y 20 to 480) and below every subview.
    EXPECT_EQ(b.pixel(300, 470), (RGBA8{255, 0, 0, 255}));  // the root view's background
    // The picture's frame in the root is window x 10 to 50 and y 120 to 160. (30, 140) is its
    // middle, and x 55 lies 5 points past its right edge.
    EXPECT_EQ(b.pixel(30, 140), (RGBA8{0, 255, 0, 255}));   // the picture, stretched to 40 x 40
    EXPECT_EQ(b.pixel(55, 140), (RGBA8{255, 0, 0, 255}));   // just right of it

    // The label's 13 characters of 10 points start at its left edge, centred in its height.
    Rect label(10, 74, 300, 30);
    // 13 characters x 10 points = 130, so the text runs from x 10 to 140. This rectangle holds it,
    // and the next one, from 150 to 310, must hold no ink.
    EXPECT_GT(ink(b, Rect(10, 74, 130, 30)), 40);
    EXPECT_EQ(ink(b, Rect(150, 74, 160, 30)), 0);
    // Inside the label, beyond the text: the label's white background.
    EXPECT_EQ(b.pixel(305, 78), (RGBA8{255, 255, 255, 255}));
    (void)label;

    // The bar covers root y 0 to 44, which is window y 20 to 64, so (160, 40) is inside it.
    EXPECT_NE(b.pixel(160, 40), (RGBA8{255, 0, 0, 255}));  // the bar covers the top
}

}  // namespace
}  // namespace platform
