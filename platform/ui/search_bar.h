// SearchBar: a bar with a search field, an optional prompt and an optional Cancel button.
// Editing begins when it becomes first responder; the delegate (held weakly) hears the
// text change and the Search and Cancel buttons.
//
// Drivers: typeText(), tapSearchButton(), tapCancelButton(). Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/strings.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/text_input_traits.h"

namespace platform {

class SearchBar;

// Callbacks made by SearchBar. Every default allows the change or does nothing, so a delegate
// overrides only what it needs.
class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    // Returning false stops the bar from becoming first responder, and becomeFirstResponder then
    // returns false.
    virtual bool searchBarShouldBeginEditing(SearchBar& bar) { return true; }
    virtual void searchBarTextDidBeginEditing(SearchBar& bar) {}
    // Returning false keeps the bar editing, and resignFirstResponder then returns false.
    virtual bool searchBarShouldEndEditing(SearchBar& bar) { return true; }
    virtual void searchBarTextDidEndEditing(SearchBar& bar) {}
    // Called after each accepted typeText with the full text.
    virtual void searchBarTextDidChange(SearchBar& bar, const std::string& searchText) {}
    // `range` counts UTF-16 units of the current text.
    virtual bool searchBarShouldChangeTextInRangeReplacementText(SearchBar& bar, Range range, const std::string& text) { return true; }
    // Called by tapSearchButton whether or not the bar is editing.
    virtual void searchBarSearchButtonClicked(SearchBar& bar) {}
    // Called only while the Cancel button shows.
    virtual void searchBarCancelButtonClicked(SearchBar& bar) {}
};

class SearchBar : public View {
public:
    // Without a frame, the bar is 320 by 44.
    explicit SearchBar(Rect frame = Rect(0, 0, 320, 44));

    const std::string& text() const { return text_; }
    // Replaces the text and redraws without asking or telling the delegate.
    void setText(std::string text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string p) { placeholder_ = std::move(p); setNeedsDisplay(); }
    const std::string& prompt() const { return prompt_; }
    void setPrompt(std::string p) { prompt_ = std::move(p); setNeedsDisplay(); }
    BarStyle barStyle() const { return barStyle_; }
    void setBarStyle(BarStyle s) { barStyle_ = s; setNeedsDisplay(); }
    const std::optional<Color>& tintColor() const { return tint_; }
    void setTintColor(std::optional<Color> c) { tint_ = std::move(c); setNeedsDisplay(); }
    bool showsCancelButton() const { return showsCancel_; }
    void setShowsCancelButton(bool on) { showsCancel_ = on; setNeedsDisplay(); }
    // Returns a mutable reference, so callers change the traits in place.
    TextInputTraits& traits() { return traits_; }

    std::shared_ptr<SearchBarDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<SearchBarDelegate> d) { delegate_ = std::move(d); }
    bool isEditing() const { return editing_; }

    bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    // Appends text, starting editing first if needed. Returns false when editing cannot begin or
    // the delegate refuses the change.
    bool typeText(const std::string& text);
    void tapSearchButton();
    // False when no Cancel button shows.
    bool tapCancelButton();

    void drawRect(const Rect& rect) override;
    void touchesEnded(const TouchSet& touches, const Event* event) override;
    std::string kindName() const override { return "SearchBar"; }
    void describeAttributes(std::vector<std::string>& out) const override;

private:
    std::string text_;
    std::string placeholder_;
    std::string prompt_;
    BarStyle barStyle_ = BarStyle::Default;
    std::optional<Color> tint_;
    bool showsCancel_ = false;
    TextInputTraits traits_;
    // Held weakly, so the bar does not keep its delegate alive; once the delegate is gone,
    // callbacks are skipped.
    std::weak_ptr<SearchBarDelegate> delegate_;
    // Changed only by becomeFirstResponder and resignFirstResponder.
    bool editing_ = false;
};

}  // namespace platform
