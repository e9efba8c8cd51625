// The keyboard settings shared by text fields, text views and search bars, and the
// keyboard's notifications (posted when an editor takes and gives up the keyboard).
// Headless, there is no keyboard: the settings are kept for the code that reads them, and
// text arrives through the editors' typeText drivers. The notifications carry the bounds
// of the keyboard that would show (kKeyboardBoundsUserInfoKey, "{{0, 0}, {320, 216}}"), so
// screens that make room for it can be tested; a test may set its height.
#pragma once

#include "platform/ui/geometry.h"

namespace platform {

class Value;

enum class KeyboardType { Default = 0, ASCIICapable = 1, NumbersAndPunctuation = 2, URL = 3, NumberPad = 4, PhonePad = 5,
                          NamePhonePad = 6, EmailAddress = 7 };
enum class ReturnKeyType { Default = 0, Go = 1, Google = 2, Join = 3, Next = 4, Route = 5, Search = 6, Send = 7, Yahoo = 8,
                           Done = 9, EmergencyCall = 10 };
enum class TextAutocapitalizationType { None = 0, Words = 1, Sentences = 2, AllCharacters = 3 };
enum class TextAutocorrectionType { Default = 0, No = 1, Yes = 2 };

struct TextInputTraits {
    KeyboardType keyboardType = KeyboardType::Default;
    ReturnKeyType returnKeyType = ReturnKeyType::Default;
    TextAutocapitalizationType autocapitalizationType = TextAutocapitalizationType::Sentences;
    TextAutocorrectionType autocorrectionType = TextAutocorrectionType::Default;
    bool enablesReturnKeyAutomatically = false;
    bool secureTextEntry = false;
};

inline constexpr const char* kKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* kKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* kKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* kKeyboardDidHideNotification = "UIKeyboardDidHideNotification";

// The keyboard's bounds in the notifications' user info, as text (Rect::description()).
inline constexpr const char* kKeyboardBoundsUserInfoKey = "UIKeyboardBoundsUserInfoKey";
inline constexpr double kDefaultKeyboardHeight = 216;

// Posts the keyboard's show or hide pair.
void postKeyboardNotifications(bool showing);

// The keyboard's bounds: the screen's width, the keyboard height (216 by default).
Rect keyboardBounds();
void setKeyboardHeight(double height);
// The bounds a keyboard notification carries (zero when it carries none).
Rect keyboardBoundsFromUserInfo(const Value& userInfo);

}  // namespace platform
