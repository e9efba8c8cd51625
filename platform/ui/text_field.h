// TextField: one line of editable text. Editing begins when it becomes first responder
// (a tap, or becomeFirstResponder) and ends when it resigns; the delegate (held weakly) may
// refuse both and every change. Secure fields never show their text, not even in the
// screen dump.
//
// Drivers: typeText() (as typed on the keyboard), pressReturn(), tapClearButton().
//
//   field->setDelegate(self);
//   field->typeText("reader@example.org");
//   field->pressReturn();
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/strings.h"
#include "platform/ui/control.h"
#include "platform/ui/font.h"
#include "platform/ui/text_input_traits.h"
#include "platform/ui/text_layout.h"

namespace platform {

class TextField;

// Each callback has a permissive default: should-callbacks return true and did-callbacks do
// nothing, so a delegate overrides only what it needs.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField& field) { return true; }
    virtual void textFieldDidBeginEditing(TextField& field) {}
    virtual bool textFieldShouldEndEditing(TextField& field) { return true; }
    virtual void textFieldDidEndEditing(TextField& field) {}
    // `range` counts UTF-16 units of the current text.
    virtual bool textFieldShouldChangeCharactersInRangeReplacementString(TextField& field, Range range, const std::string& string) {
        return true;
    }
    virtual bool textFieldShouldClear(TextField& field) { return true; }
    virtual bool textFieldShouldReturn(TextField& field) { return true; }
};

enum class TextBorderStyle { None = 0, Line = 1, Bezel = 2, RoundedRect = 3 };
enum class TextFieldViewMode { Never = 0, WhileEditing = 1, UnlessEditing = 2, Always = 3 };

// Posted by changed() after typeText and tapClearButton, with the field as the object; setText and
// clearing on begin do not post it.
inline constexpr const char* kTextFieldTextDidChangeNotification = "UITextFieldTextDidChangeNotification";

class TextField : public Control {
public:
    explicit TextField(Rect frame = {});

    const std::string& text() const { return text_; }
    // Replaces the text and redraws, with no delegate check, control event or notification.
    void setText(std::string text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string p) { placeholder_ = std::move(p); setNeedsDisplay(); }
    const Font& font() const { return font_; }
    void setFont(Font f) { font_ = std::move(f); setNeedsDisplay(); }
    const Color& textColor() const { return textColor_; }
    void setTextColor(Color c) { textColor_ = c; setNeedsDisplay(); }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { alignment_ = a; setNeedsDisplay(); }
    TextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(TextBorderStyle s) { borderStyle_ = s; setNeedsDisplay(); }
    TextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
    void setClearButtonMode(TextFieldViewMode m) { clearButtonMode_ = m; }
    bool clearsOnBeginEditing() const { return clearsOnBegin_; }
    // Read by becomeFirstResponder, which empties the text at the start of each editing session.
    void setClearsOnBeginEditing(bool on) { clearsOnBegin_ = on; }
    // A mutable reference: setting secureTextEntry through it skips the redraw that
    // setSecureTextEntry triggers.
    TextInputTraits& traits() { return traits_; }
    bool isSecureTextEntry() const { return traits_.secureTextEntry; }
    void setSecureTextEntry(bool on) { traits_.secureTextEntry = on; setNeedsDisplay(); }
    void setKeyboardType(KeyboardType t) { traits_.keyboardType = t; }
    void setReturnKeyType(ReturnKeyType t) { traits_.returnKeyType = t; }
    void setAutocorrectionType(TextAutocorrectionType t) { traits_.autocorrectionType = t; }
    void setAutocapitalizationType(TextAutocapitalizationType t) { traits_.autocapitalizationType = t; }

    // Null when no delegate was set or when it has since been destroyed.
    std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
    // Held weakly, so the field never keeps its delegate alive, and a delegate with no other owner
    // is never called.
    void setDelegate(std::weak_ptr<TextFieldDelegate> d) { delegate_ = std::move(d); }
    bool isEditing() const { return editing_; }

    // A disabled or non-interactive field refuses to begin editing, which also makes typeText
    // return false.
    bool canBecomeFirstResponder() const override { return isEnabled() && isUserInteractionEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    // Drivers. typeText begins editing first when needed; false when refused.
    bool typeText(const std::string& text);
    // False when the field is not editing; otherwise the delegate's textFieldShouldReturn answer,
    // true by default.
    bool pressReturn();
    // False only when the delegate refuses; otherwise it empties the text and reports the change.
    bool tapClearButton();

    void drawRect(const Rect& rect) override;
    std::string kindName() const override { return "TextField"; }
    void describeAttributes(std::vector<std::string>& out) const override;

protected:
    // A tap anywhere in the field starts editing; the location and event are not read.
    void tappedAt(Point location, const Event* event) override { becomeFirstResponder(); }

private:
    std::string shownText() const;
    void changed();

    // Held as UTF-8; the range handed to the delegate converts its length to UTF-16 units.
    std::string text_;
    std::string placeholder_;
    // The same font drives both drawing and the line layout measured in drawRect.
    Font font_ = Font::systemFontOfSize(12);
    Color textColor_ = Color::blackColor();
    TextAlignment alignment_ = TextAlignment::Left;
    TextBorderStyle borderStyle_ = TextBorderStyle::None;
    TextFieldViewMode clearButtonMode_ = TextFieldViewMode::Never;
    bool clearsOnBegin_ = false;
    TextInputTraits traits_;
    std::weak_ptr<TextFieldDelegate> delegate_;
    // True from a successful becomeFirstResponder to the matching resignFirstResponder; it keeps
    // begin and end events from repeating.
    bool editing_ = false;
};

}  // namespace platform
