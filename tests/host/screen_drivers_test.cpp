// The host's "press" and "type" drivers on a small screen of their own.
#include "host/screen_drivers.h"

#include "host/screen_cover.h"

#include <gtest/gtest.h>

#include "platform/foundation/singletons.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/text_view.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/window.h"

namespace {

// Builds one window holding a navigation controller whose root is `screen`. Each test adds bar
// items, toolbars, buttons or alerts to that screen and drives them through press, while `pressed`
// records, in order, the titles whose actions ran.
class ScreenDrivers : public ::testing::Test {
protected:
    void SetUp() override {
        // The navigation's view is what press treats as the main screen, so the navigation is made
        // before the window adds its view.
        navigation = std::make_shared<platform::NavigationController>(screen);
        window->addSubview(navigation->view());
        window->makeKeyAndVisible();
    }
    void TearDown() override { platform::testing::relaunch(); }

    // The reader's press, reaching what covers the screen (the navigation's screen is the
    // main one).
    bool press(const std::string& title, std::string* why) {
        // screenCover picks what covers the window above the navigation's view, and pressTitled
        // looks for the title only there. The tests read `why` after a false return.
        return pressTitled(window, screenCover(window, navigation->view()), title, why);
    }

    // A bordered bar item whose action appends its own title to `pressed`, so a test can tell
    // which item a press reached.
    std::shared_ptr<platform::BarButtonItem> item(const std::string& title) {
        auto item = std::make_shared<platform::BarButtonItem>(title, platform::BarButtonItemStyle::Bordered);
        item->setAction([this, title](platform::BarButtonItem&) { pressed.push_back(title); });
        return item;
    }

    std::shared_ptr<platform::Window> window = std::make_shared<platform::Window>();
    std::shared_ptr<platform::ViewController> screen = std::make_shared<platform::ViewController>();
    std::shared_ptr<platform::NavigationController> navigation;
    std::vector<std::string> pressed;
};

TEST_F(ScreenDrivers, PressReachesBarButtonsToolbarItemsAndButtons) {
    screen->navigationItem()->setLeftBarButtonItem(item("Camera"));
    auto toolbar = std::make_shared<platform::Toolbar>(platform::Rect(0, 0, 140, 44));
    auto disabled = item("Later");
    disabled->setEnabled(false);
    toolbar->setItems({item("Cancel"), item("Submit"), disabled});
    // The toolbar is wrapped in a bar item, so press has to reach items nested inside it as well
    // as the bar's own items.
    screen->navigationItem()->setRightBarButtonItem(std::make_shared<platform::BarButtonItem>(toolbar));
    auto button = platform::Button::buttonWithType(platform::ButtonType::RoundedRect);
    button->setTitleForState("Retry", platform::ControlState::Normal);
    button->addTargetActionForControlEvents(
        nullptr, [this](platform::Control&, const platform::Event*) { pressed.push_back("Retry"); },
        platform::ControlEvent::TouchUpInside);
    screen->view()->addSubview(button);
    window->layoutIfNeeded();

    std::string why;
    // The presses run in this order and `pressed` must match it exactly, so each press fired one
    // action and no other.
    for (const char* title : {"Camera", "Submit", "Cancel", "Retry"}) EXPECT_TRUE(press(title, &why)) << why;
    EXPECT_EQ(pressed, (std::vector<std::string>{"Camera", "Submit", "Cancel", "Retry"}));

    // A disabled item is found but refused with its own message, which differs from the message
    // for a title that is not there at all, as with Send.
    EXPECT_FALSE(press("Later", &why));
    EXPECT_EQ(why, "\"Later\" is disabled");
    EXPECT_FALSE(press("Send", &why));
    EXPECT_EQ(why, "nothing on the screen is titled \"Send\"");
    button->setHidden(true);
    EXPECT_FALSE(press("Retry", &why)) << "hidden things cannot be pressed";
}

TEST_F(ScreenDrivers, AShowingAlertTakesThePressAndCoversTheScreen) {
    screen->navigationItem()->setLeftBarButtonItem(item("OK"));
    auto first = std::make_shared<platform::AlertView>("first", "", std::weak_ptr<platform::AlertViewDelegate>(), "OK",
                                                       std::vector<std::string>{});
    auto second = std::make_shared<platform::AlertView>("second", "", std::weak_ptr<platform::AlertViewDelegate>(), "OK",
                                                        std::vector<std::string>{"Again"});
    // Two alerts shown in turn: the second is the newest and covers everything, the first alert
    // included.
    first->show();
    second->show();
    std::string why;
    EXPECT_FALSE(press("Camera", &why));
    // Camera exists on the bar, yet the refusal names the covering alert, not the screen beneath
    // it.
    EXPECT_EQ(why, "\"second\" on the screen has no button \"Camera\"");
    // The bar and both alerts have OK; each press goes to the newest alert still showing.
    EXPECT_TRUE(press("OK", &why));
    EXPECT_FALSE(second->isVisible()) << "the newest alert is pressed first";
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(press("OK", &why));
    EXPECT_FALSE(first->isVisible());
    // Neither alert press reached the bar's OK item.
    EXPECT_TRUE(pressed.empty());
    EXPECT_TRUE(press("OK", &why)) << "with the alerts gone the bar button is reached";
    EXPECT_EQ(pressed, std::vector<std::string>{"OK"});
}

TEST_F(ScreenDrivers, TypeGoesToTheEditorWithTheKeyboard) {
    std::string why;
    // With no editor as first responder, typing is refused.
    EXPECT_FALSE(typeIntoEditorWithKeyboard("Hello", &why));
    EXPECT_EQ(why, "no text editor has the keyboard");
    auto text = std::make_shared<platform::TextView>(platform::Rect(0, 0, 320, 200));
    screen->view()->addSubview(text);
    ASSERT_TRUE(text->becomeFirstResponder());
    EXPECT_TRUE(typeIntoEditorWithKeyboard("Hello", &why)) << why;
    // A second type appends rather than replaces, so the text is the two pieces joined.
    EXPECT_TRUE(typeIntoEditorWithKeyboard(", newsdesk", &why)) << why;
    EXPECT_EQ(text->text(), "Hello, newsdesk");
}

}  // namespace
