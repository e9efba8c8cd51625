// Script commands of the host, one a line (blank lines and lines starting with "#" are
// skipped):
//
//   tab NAME|INDEX         the user taps a tab: by its title (a tab inside "More" is
//                          reached through the "More" list) or by its place on the bar
//   tap ROW | tap S,ROW    the user taps a row of the table on screen; on a screen without
//                          a table, the item with that index of its scrolling content
//                          (a photo grid's thumbnail)
//   tap ad                 the user taps the ad in the strip on screen (at its middle; an
//                          ad that is a web page: its first link)
//   swipe left|right       the user pages the paged view on screen (a photo viewer) to
//                          the next (left) or previous (right) page
//   rotate left|right|portrait  the user turns the phone a quarter to the left or right
//                          (lying on its side), or back upright
//   back                   the user taps the back button the screen shows (the front-most
//                          navigation bar's, whatever it is titled)
//   pull                   the user pulls the table or scrolling grid on screen down and
//                          lets go
//   link TEXT              the user taps the link with that text (or that address) on a
//                          web page on screen (the ad strip's page included)
//   type TEXT              the user types TEXT into the editor that has the keyboard
//   press TITLE            the user presses what on screen is titled TITLE: an alert button
//                          or action-sheet item, else a back button, bar button, button,
//                          segment or a web page's submit button (an image-only one by its
//                          image's name, bare or as the dump writes it: [image "down"])
//   callout [TITLE]        the user taps the pin of the map on screen (the one titled so,
//                          else the one whose callout has a button) and the callout's button
//   wait SECONDS           the main run loop runs that long (at most a day): the app runs
//                          only during a step, never while the host waits for the next line
//   screen                 prints the screen
//   customize NAME POS     the user moves a tab to position POS on the "More" edit page
//
// While an alert, a sheet or a dialog covers the screen, a command reaches only it
// (screen_cover.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

struct ScriptCommand {
    std::string verb;                // "tab", "tap", "swipe", "rotate", "back", "pull", "link", "type",
                                     // "press", "callout", "wait", "screen", "customize"
    std::vector<std::string> args;
    std::string text;                // the line as written (for the screen headings)
};

// The longest `wait` (and --run-for): a day, which no app timer needs to reach.
inline constexpr double kLongestWaitSeconds = 86400;

// Seconds as a reader writes them ("2", "2.5", ".5": no sign, exponent or "0x"), from 0 to
// kLongestWaitSeconds: what `wait`, --run-for and the host's environment take.
std::optional<double> readSeconds(const std::string& text);
// What a refused number of seconds is told: "needs a number of seconds from 0 to 86400, not "…"".
std::string secondsWanted(const std::string& given);

// Nullopt for a blank or comment line; an error message for a line that is not a command.
std::optional<ScriptCommand> parseScriptLine(const std::string& line, std::string* error);
