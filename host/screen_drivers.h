// What the host's "type" and "press" script commands do to the screen: the reader typing
// on the keyboard, and the reader pressing whatever on screen carries a given title.
//
//   pressTitled(window, "Submit", &why);     // a bar button, button, alert button or sheet item
//   typeIntoEditorWithKeyboard("Hello", &why);
//
// Presses reach the front-most thing first: a showing alert or action sheet (newest
// first), then, in the window, the front-most visible view offering that title, as a finger
// would: one under a view in front of it (a dialog over the screen) cannot be pressed. An
// image-only control (a button, a segment, a bar item) is named by its image's name
// ("close" for "close.png"), bare or as the screen dump writes it ([image "close"]); a
// navigation bar's back button by the title it shows. Main thread only.
#pragma once

#include <memory>
#include <string>

struct ScreenCover;

namespace platform {
class View;
}

// Types `text` into the text view, text field or search bar that holds the keyboard.
// False, with the reason, when no editor holds it or the editor refuses the text.
bool typeIntoEditorWithKeyboard(const std::string& text, std::string* why);

// Presses the item titled `title`: a button of a showing alert or action sheet, else a
// back button or bar button item of a navigation bar or toolbar, a button, a segment, a
// web page's submit button or the Done control of a movie playing with full-screen
// controls, visible in `window` within the `cover`'s reach.
// False, with the reason, when nothing on screen has that title, it is disabled, or it
// lies under what covers the screen.
bool pressTitled(const std::shared_ptr<platform::View>& window, const ScreenCover& cover, const std::string& title,
                 std::string* why);
