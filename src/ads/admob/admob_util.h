// AdMobUtil: the user-interface calls that differed between the platform's system versions,
// gathered in one place. Here the platform has one way for each (the status bar hidden
// without animation, a cell's and a button's text label), and every caller goes through
// these operations.
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/color.h"
#include "platform/ui/font.h"
#include "platform/ui/table_view_cell.h"

namespace platform {
class Button;
}

namespace AdMobUtil {

// Whether the interface is laid out for a tablet (systems that do not say are phones).
bool userInterfaceIdiomIsPad();
// `animated` is not used: the status bar always changes without animation.
void setStatusBarHiddenAnimated(bool hidden, bool animated);
void setFontForUIButtonWithFont(platform::Button& button, const platform::Font& font);
void setFontForUITableViewCellWithFont(platform::TableViewCell& cell, const platform::Font& font);
std::optional<std::string> textForUITableViewCell(platform::TableViewCell& cell);
void setTextColorForUITableViewCellWithColor(platform::TableViewCell& cell, const platform::Color& color);
void setTextForUITableViewCellWithText(platform::TableViewCell& cell, const std::string& text);
// A new cell owned by the caller.
std::shared_ptr<platform::TableViewCell> newTableViewCellWithStyleCellIdentifier(platform::TableViewCellStyle style,
                                                                                 const std::string& identifier);
std::shared_ptr<platform::TableViewCell> newTableViewCellWithStyleCellIdentifierText(
    platform::TableViewCellStyle style, const std::string& identifier, const std::string& text);

}  // namespace AdMobUtil
