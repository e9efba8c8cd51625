/*
 * Drives single controls through their test hooks, such as typed text, taps, drags and page moves,
 * and checks what their delegates, target actions, notifications and describe output see. Small
 * delegate classes record each callback they get as a string. The text field and keyboard tests
 * observe the shared default notification center and remove their observer at the end, so later
 * tests are not affected.
 */
#include <gtest/gtest.h>

#include "platform/foundation/notification_center.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/describe.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/switch.h"
#include "platform/ui/text_field.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/touch_driver.h"
#include "platform/ui/window.h"
#include "tests/platform/ui/ui_test.h"

namespace platform {
namespace {

using ControlsTest = UITest;

// Records each callback. It refuses any change whose text is "!", and on return it resigns the
// field, which ends editing.
class FieldLog : public TextFieldDelegate {
public:
    bool textFieldShouldChangeCharactersInRangeReplacementString(TextField&, Range range, const std::string& s) override {
        events.push_back("change " + std::to_string(range.location) + " " + s);
        return s != "!";
    }
    void textFieldDidBeginEditing(TextField&) override { events.push_back("begin"); }
    void textFieldDidEndEditing(TextField&) override { events.push_back("end"); }
    bool textFieldShouldReturn(TextField& f) override {
        events.push_back("return");
        f.resignFirstResponder();
        return true;
    }
    std::vector<std::string> events;
};

TEST_F(ControlsTest, TextFieldTypingGoesThroughItsDelegate) {
    auto field = std::make_shared<TextField>(Rect(10, 10, 200, 31));
    auto log = std::make_shared<FieldLog>();
    field->setDelegate(log);
    int keyboardHidden = 0;
    auto observer = std::make_shared<int>(0);
    NotificationCenter::defaultCenter().addObserver(observer, kKeyboardDidHideNotification, nullptr,
                                                    [&](const Notification&) { ++keyboardHidden; });
    // The first typing begins editing, so "begin" is logged before the first change.
    EXPECT_TRUE(field->typeText("h\xC3\xA9"));
    EXPECT_TRUE(field->typeText("llo"));
    EXPECT_FALSE(field->typeText("!"));
    EXPECT_TRUE(field->pressReturn());
    EXPECT_EQ(field->text(), "h\xC3\xA9llo");
    // The change locations are 0, 2 and 5 rather than the byte counts 3 and 6, so the field
    // measures its text in units other than bytes. The refused "!" is still logged at 5 but never
    // added.
    EXPECT_EQ(log->events, (std::vector<std::string>{"begin", "change 0 h\xC3\xA9", "change 2 llo", "change 5 !", "return", "end"}));
    EXPECT_FALSE(field->isEditing());
    // Resigning on return hides the keyboard exactly once.
    EXPECT_EQ(keyboardHidden, 1);
    NotificationCenter::defaultCenter().removeObserver(observer.get());
}

TEST_F(ControlsTest, KeyboardNotificationsCarryTheKeyboardBoundsATestMaySetItsHeight) {
    std::vector<std::string> seen;
    auto observer = std::make_shared<int>(0);
    for (const char* name : {kKeyboardDidShowNotification, kKeyboardWillHideNotification})
        NotificationCenter::defaultCenter().addObserver(observer, name, nullptr, [&](const Notification& n) {
            seen.push_back(n.name + " " + keyboardBoundsFromUserInfo(n.userInfo).description());
        });
    auto field = std::make_shared<TextField>(Rect(10, 10, 200, 31));
    EXPECT_TRUE(field->becomeFirstResponder());
    // The height set while the keyboard is up is what the hide notification reports: shown at the
    // default 216, hidden at 260.
    setKeyboardHeight(260);
    EXPECT_TRUE(field->resignFirstResponder());
    // Restored so that later tests get the default height.
    setKeyboardHeight(kDefaultKeyboardHeight);
    NotificationCenter::defaultCenter().removeObserver(observer.get());
    EXPECT_EQ(seen, (std::vector<std::string>{"UIKeyboardDidShowNotification {{0, 0}, {320, 216}}",
                                              "UIKeyboardWillHideNotification {{0, 0}, {320, 260}}"}));
    // An empty user info gives the zero rectangle.
    EXPECT_EQ(keyboardBoundsFromUserInfo(Value()), Rect());
}

TEST_F(ControlsTest, SecureTextNeverShows) {
    auto field = std::make_shared<TextField>(Rect(0, 0, 200, 31));
    field->setSecureTextEntry(true);
    field->setText("hunter2");
    // The seven characters of the text come out as seven copies of one mask sequence, never as the
    // text itself.
    EXPECT_EQ(describeView(field), "TextField (0, 0, 200, 31) text=\"\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\"\n");
}

TEST_F(ControlsTest, MomentarySegmentsAreReadDuringTheActionThenLetGo) {
    SegmentedControl changePage(std::vector<std::string>{"up", "down"});
    auto control = std::make_shared<SegmentedControl>(std::vector<std::string>{"up", "down"});
    control->setMomentary(true);
    control->setEnabledForSegmentAtIndex(false, 0);
    std::vector<long> seen;
    control->addTargetActionForControlEvents(
        nullptr, [&](Control& c, const Event*) { seen.push_back(static_cast<SegmentedControl&>(c).selectedSegmentIndex()); },
        ControlEvent::ValueChanged);
    // Segment 0 is disabled, so its tap fails and no action runs.
    EXPECT_FALSE(control->tapSegmentAtIndex(0));
    EXPECT_TRUE(control->tapSegmentAtIndex(1));
    EXPECT_EQ(seen, (std::vector<long>{1}));
    // A momentary control shows the tapped index only while the action runs, then goes back to no
    // segment.
    EXPECT_EQ(control->selectedSegmentIndex(), SegmentedControl::kNoSegment);
}

TEST_F(ControlsTest, SwitchFlipsOnATouch) {
    auto window = std::make_shared<Window>();
    auto toggle = std::make_shared<Switch>(Rect(100, 100, 10, 10));
    window->addSubview(toggle);
    window->makeKeyAndVisible();
    // The switch keeps its own 94 by 27 size whatever frame it was given, so a tap at (120, 110)
    // lands inside it.
    EXPECT_EQ(toggle->frame().size, (Size{94, 27}));
    int changes = 0;
    toggle->addTargetActionForControlEvents(nullptr, [&](Control&, const Event*) { ++changes; }, ControlEvent::ValueChanged);
    TouchDriver::tap(window, {120, 110});
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(changes, 1);
}

TEST_F(ControlsTest, ToolbarSharesFlexibleSpaceAndRunsActions) {
    auto toolbar = std::make_shared<Toolbar>(Rect(0, 416, 320, 44));
    auto fixed = std::make_shared<BarButtonItem>(BarButtonSystemItem::FixedSpace);
    fixed->setWidth(20);
    auto back = std::make_shared<BarButtonItem>("Back", BarButtonItemStyle::Plain);
    back->setEnabled(false);
    auto open = std::make_shared<BarButtonItem>("Open", BarButtonItemStyle::Bordered);
    auto reload = std::make_shared<BarButtonItem>(BarButtonSystemItem::Refresh);
    auto target = std::make_shared<int>(0);
    int reloads = 0;
    reload->setTargetAction(target, [&](BarButtonItem&) { ++reloads; });
    toolbar->setItems({back, fixed, open, std::make_shared<BarButtonItem>(BarButtonSystemItem::FlexibleSpace), reload});
    // The flexible space takes the width left over, which puts refresh's right edge at 314, 6
    // points in from the bar's 320.
    EXPECT_EQ(toolbar->itemFrameAtIndex(4).maxX(), 314);  // pushed to the right edge by the flexible space
    EXPECT_FALSE(toolbar->tapItemAtIndex(0));             // disabled
    EXPECT_FALSE(toolbar->tapItemAtIndex(1));             // a space
    EXPECT_TRUE(toolbar->tapItemAtIndex(4));
    EXPECT_EQ(reloads, 1);
    // describe lists the disabled item and the refresh system item, and leaves both spaces out.
    EXPECT_EQ(describeView(toolbar), "Toolbar (0, 416, 320, 44) items=[\"Back\" (disabled), \"Open\", \"[refresh]\"]\n");
}

class ScrollLog : public ScrollViewDelegate {
public:
    void scrollViewWillBeginDragging(ScrollView&) override { events.push_back("beginDrag"); }
    void scrollViewDidEndDraggingWillDecelerate(ScrollView& s, bool decelerate) override {
        events.push_back(decelerate ? "endDrag decelerate" : "endDrag");
        // A pull of at least 65 points keeps a 60-point top inset, so the list comes to rest at
        // -60 instead of 0.
        if (s.contentOffset().y <= -65) s.setContentInset({60, 0, 0, 0});  // keep room for a refresh header
    }
    void scrollViewDidEndDecelerating(ScrollView& s) override { events.push_back("rest " + s.contentOffset().description()); }
    std::vector<std::string> events;
};

TEST_F(ControlsTest, PulledListSpringsBackToItsInset) {
    auto list = std::make_shared<ScrollView>(Rect(0, 0, 320, 367));
    list->setContentSize({320, 1000});
    auto log = std::make_shared<ScrollLog>();
    list->setDelegate(log);
    list->dragToContentOffset({0, -70});
    list->releaseDrag();
    // Dragged to -70, which is past -65, so the inset is set and the spring-back ends at {0, -60}.
    EXPECT_EQ(log->events, (std::vector<std::string>{"beginDrag", "endDrag decelerate", "rest {0, -60}"}));

    log->events.clear();
    list->setContentInset({});
    list->dragToContentOffset({0, 200});
    list->releaseDrag();
    // 200 lies inside the scroll range of 1000 less 367, which is 633, so there is no deceleration
    // and no rest callback.
    EXPECT_EQ(log->events, (std::vector<std::string>{"beginDrag", "endDrag"}));
}

TEST_F(ControlsTest, PagingSettlesOnPageBoundaries) {
    auto pages = std::make_shared<ScrollView>(Rect(0, 0, 320, 480));
    pages->setPagingEnabled(true);
    pages->setContentSize({320 * 4, 480});
    pages->dragToContentOffset({500, 0});
    pages->releaseDrag();
    // 500 is 1.5625 pages of 320, so the drag settles on page 2 at 640.
    EXPECT_EQ(pages->contentOffset(), (Point{640, 0}));
    pages->pageToIndex(3);
    EXPECT_EQ(pages->contentOffset(), (Point{960, 0}));
    pages->pageToIndex(9);  // past the last page: the last page
    EXPECT_EQ(pages->contentOffset(), (Point{960, 0}));
}

}  // namespace
}  // namespace platform
