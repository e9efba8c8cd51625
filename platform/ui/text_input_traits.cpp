/*
 * Keeps the keyboard height that keyboard bounds are built from, and posts the keyboard's
 * notification pairs carrying those bounds as text. The height is atomic, so it may be set from
 * any thread; the width is read from the screen on each call.
 */
#include "platform/ui/text_input_traits.h"

#include <atomic>

#include "platform/foundation/notification_center.h"
#include "platform/foundation/value.h"
#include "platform/ui/geometry_text.h"
#include "platform/ui/screen.h"

namespace platform {

namespace {
std::atomic<double> keyboardHeight{kDefaultKeyboardHeight};
}

Rect keyboardBounds() { return Rect(0, 0, Screen::bounds().size.width, keyboardHeight.load()); }

void setKeyboardHeight(double height) { keyboardHeight = height; }

Rect keyboardBoundsFromUserInfo(const Value& userInfo) {
    const platform::ValueString* text = userInfo[kKeyboardBoundsUserInfoKey].stringIf();
    // A missing or non-string entry gives an empty Rect instead of failing.
    return text ? rectFromString(*text) : Rect();
}

void postKeyboardNotifications(bool showing) {
    auto& center = NotificationCenter::defaultCenter();
    Value userInfo = Value::dictionary({{kKeyboardBoundsUserInfoKey, Value(keyboardBounds().description())}});
    // The will-notification always comes before the did-notification; both have no object and the
    // same user info.
    center.post(showing ? kKeyboardWillShowNotification : kKeyboardWillHideNotification, nullptr, userInfo);
    center.post(showing ? kKeyboardDidShowNotification : kKeyboardDidHideNotification, nullptr, userInfo);
}

}  // namespace platform
