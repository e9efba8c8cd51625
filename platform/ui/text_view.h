// TextView: scrolling, wrapped, possibly editable text. Editing begins when it becomes
// first responder and ends when it resigns; the delegate (held weakly) hears every change
// and may refuse it.
//
// Driver: typeText(). Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/strings.h"
#include "platform/ui/font.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_input_traits.h"
#include "platform/ui/text_layout.h"

namespace platform {

class TextView;

class TextViewDelegate : public ScrollViewDelegate {
public:
    virtual bool textViewShouldBeginEditing(TextView& textView) { return true; }
    virtual void textViewDidBeginEditing(TextView& textView) {}
    virtual bool textViewShouldEndEditing(TextView& textView) { return true; }
    virtual void textViewDidEndEditing(TextView& textView) {}
    // `range` counts UTF-16 units of the current text.
    virtual bool textViewShouldChangeTextInRangeReplacementText(TextView& textView, Range range, const std::string& text) {
        return true;
    }
    virtual void textViewDidChange(TextView& textView) {}
};

inline constexpr const char* kTextViewTextDidChangeNotification = "UITextViewTextDidChangeNotification";

class TextView : public ScrollView {
public:
    explicit TextView(Rect frame = {});

    const std::string& text() const { return text_; }
    void setText(std::string text);
    const Font& font() const { return font_; }
    void setFont(Font f) { font_ = std::move(f); textChanged(); }
    const Color& textColor() const { return textColor_; }
    void setTextColor(Color c) { textColor_ = c; setNeedsDisplay(); }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { alignment_ = a; setNeedsDisplay(); }
    bool isEditable() const { return editable_; }
    void setEditable(bool on) { editable_ = on; }
    TextInputTraits& traits() { return traits_; }
    void setReturnKeyType(ReturnKeyType t) { traits_.returnKeyType = t; }
    void setKeyboardType(KeyboardType t) { traits_.keyboardType = t; }

    std::shared_ptr<TextViewDelegate> textViewDelegate() const { return delegate_.lock(); }
    // Also the scroll-view delegate.
    void setDelegate(std::weak_ptr<TextViewDelegate> d);
    bool isEditing() const { return editing_; }

    bool canBecomeFirstResponder() const override { return editable_; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    // The driver: begins editing first when needed; false when refused.
    bool typeText(const std::string& text);

    void drawRect(const Rect& rect) override;
    std::string kindName() const override { return "TextView"; }
    void describeAttributes(std::vector<std::string>& out) const override;

protected:
    void tappedAt(Point location, const Event* event) override { becomeFirstResponder(); }

private:
    void textChanged();

    std::string text_;
    Font font_ = Font::systemFontOfSize(12);
    Color textColor_ = Color::blackColor();
    TextAlignment alignment_ = TextAlignment::Left;
    bool editable_ = true;
    TextInputTraits traits_;
    std::weak_ptr<TextViewDelegate> delegate_;
    bool editing_ = false;
};

}  // namespace platform
