/*
 * Checks the alert and action sheet panels: how their button titles map to indexes, that a click
 * on a shown panel reaches its delegate and dismisses it, and that a panel without a delegate
 * still dismisses. AlertLog records each delegate call as a string, so a test compares the order
 * of calls at once.
 */
#include <gtest/gtest.h>

#include "platform/ui/action_sheet.h"
#include "platform/ui/alert_view.h"
#include "tests/platform/ui/ui_test.h"

namespace platform {
namespace {

class AlertLog : public AlertViewDelegate, public ActionSheetDelegate {
public:
    void alertViewClickedButtonAtIndex(AlertView&, long i) override { events.push_back("clicked " + std::to_string(i)); }
    void alertViewWillDismissWithButtonIndex(AlertView&, long i) override { events.push_back("willDismiss " + std::to_string(i)); }
    // " visible" is added only if the alert still reports itself visible, so an entry without it
    // shows that it was hidden before didDismiss ran.
    void alertViewDidDismissWithButtonIndex(AlertView& a, long i) override {
        events.push_back("didDismiss " + std::to_string(i) + (a.isVisible() ? " visible" : ""));
    }
    void actionSheetClickedButtonAtIndex(ActionSheet& s, long i) override { events.push_back("sheet " + s.buttonTitleAtIndex(i)); }
    std::vector<std::string> events;
};

using PanelsTest = UITest;

TEST_F(PanelsTest, AlertClickDriverReachesItsDelegate) {
    auto log = std::make_shared<AlertLog>();
    // The cancel title "OK" takes index 0 and the other titles follow from 1, so "Cancel" sits at
    // 1; index 5 is past the two buttons and reads as "".
    auto alert = std::make_shared<AlertView>("Media Needs Wi-Fi",
                                             "Play it in the browser instead?", log, "OK",
                                             std::vector<std::string>{"Cancel"});
    EXPECT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "Cancel");
    EXPECT_EQ(alert->buttonTitleAtIndex(5), "");
    EXPECT_FALSE(alert->clickButtonAtIndex(0));  // not showing yet

    alert->show();
    EXPECT_EQ(AlertView::visibleAlertViews(), (std::vector<std::shared_ptr<AlertView>>{alert}));
    EXPECT_TRUE(alert->clickButtonWithTitle("OK"));
    EXPECT_EQ(log->events, (std::vector<std::string>{"clicked 0", "willDismiss 0", "didDismiss 0"}));
    EXPECT_TRUE(AlertView::visibleAlertViews().empty());
    // The alert is no longer visible, yet shownPanels still counts it.
    EXPECT_EQ(ModalPanel::shownPanels().size(), 1u);
}

TEST_F(PanelsTest, AlertWithoutDelegateStillDismisses) {
    auto alert = std::make_shared<AlertView>("Remote Notification", "Hello", std::weak_ptr<AlertViewDelegate>(), "ok",
                                             std::vector<std::string>{});
    alert->show();
    alert.reset();  // the application keeps a showing alert alive
    ASSERT_EQ(ModalPanel::visiblePanels().size(), 1u);
    // With no delegate to call, the click on index 0 must still remove the panel.
    EXPECT_TRUE(ModalPanel::visiblePanels()[0]->clickButtonAtIndex(0));
    EXPECT_TRUE(ModalPanel::visiblePanels().empty());
}

TEST_F(PanelsTest, ActionSheetPutsDestructiveFirstAndCancelLast) {
    auto log = std::make_shared<AlertLog>();
    // The destructive "Delete" goes first (0), the two others follow (1, 2), and the cancel title
    // goes last (3), so index 2 is "Send in Email".
    auto sheet = std::make_shared<ActionSheet>("Share", log, "Cancel", "Delete",
                                               std::vector<std::string>{"Share on Twitter", "Send in Email"});
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->firstOtherButtonIndex(), 1);
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    sheet->showInView(nullptr);
    EXPECT_TRUE(sheet->clickButtonAtIndex(2));
    EXPECT_EQ(log->events, (std::vector<std::string>{"sheet Send in Email"}));
}

}  // namespace
}  // namespace platform
