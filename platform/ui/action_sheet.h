// ActionSheet: a list of choices that slides up over a view, the tab bar or a toolbar.
// Button indexes: the destructive button first (when given), then the other buttons, then
// the cancel button last. The delegate (held weakly) hears the click and the dismissal.
//
//   auto sheet = std::make_shared<platform::ActionSheet>("Share", self, "Cancel", std::nullopt,
//                    std::vector<std::string>{"Share on Twitter", "Share on Facebook"});
//   sheet->showInView(view());
//   sheet->clickButtonWithTitle("Share on Twitter");     // the driver
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/modal_panel.h"

namespace platform {

class ActionSheet;

class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(ActionSheet& sheet, long buttonIndex) {}
    virtual void actionSheetCancel(ActionSheet& sheet) {}
    virtual void willPresentActionSheet(ActionSheet& sheet) {}
    virtual void didPresentActionSheet(ActionSheet& sheet) {}
    virtual void actionSheetWillDismissWithButtonIndex(ActionSheet& sheet, long buttonIndex) {}
    virtual void actionSheetDidDismissWithButtonIndex(ActionSheet& sheet, long buttonIndex) {}
};

enum class ActionSheetStyle { Automatic = -1, Default = 0, BlackTranslucent = 1, BlackOpaque = 2 };

class ActionSheet : public ModalPanel {
public:
    ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate, std::optional<std::string> cancelButtonTitle,
                std::optional<std::string> destructiveButtonTitle, std::vector<std::string> otherButtonTitles);

    std::shared_ptr<ActionSheetDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ActionSheetDelegate> d) { delegate_ = std::move(d); }
    long destructiveButtonIndex() const { return destructive_; }
    void setDestructiveButtonIndex(long i) { destructive_ = i; }
    ActionSheetStyle actionSheetStyle() const { return style_; }
    void setActionSheetStyle(ActionSheetStyle s) { style_ = s; }

    // Where it is shown does not change what it does here; the view is remembered.
    void showInView(const std::shared_ptr<View>& view);
    void showFromTabBar(const std::shared_ptr<View>& tabBar) { showInView(tabBar); }
    void showFromToolbar(const std::shared_ptr<View>& toolbar) { showInView(toolbar); }
    std::shared_ptr<View> shownInView() const { return shownIn_.lock(); }

    static std::vector<std::shared_ptr<ActionSheet>> visibleActionSheets();

    std::string kindName() const override { return "ActionSheet"; }
    std::string panelDescription() const override;

private:
    void notifyWillPresent() override;
    void notifyDidPresent() override;
    void notifyClicked(long index) override;
    void notifyWillDismiss(long index) override;
    void notifyDidDismiss(long index) override;

    std::weak_ptr<ActionSheetDelegate> delegate_;
    std::weak_ptr<View> shownIn_;
    ActionSheetStyle style_ = ActionSheetStyle::Default;
};

}  // namespace platform
