/*
 * Thin helpers that each forward to one platform call on the current device, the shared
 * application, a button or a table cell. The cell helpers all work through the cell's text label.
 * The two cell factories chain: the text variant builds a cell through the plain one and then sets
 * its label text.
 */
#include "src/ads/admob/admob_util.h"

#include "platform/device/device.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"

namespace AdMobUtil {

bool userInterfaceIdiomIsPad() {
    return platform::Device::currentDevice()->userInterfaceIdiom() == platform::UserInterfaceIdiom::Pad;
}

// The second argument is dropped here: false is passed to the platform whatever the caller asked.
void setStatusBarHiddenAnimated(bool hidden, bool) {
    platform::Application::sharedApplication()->setStatusBarHidden(hidden, false);
}

void setFontForUIButtonWithFont(platform::Button& button, const platform::Font& font) {
    button.titleLabel()->setFont(font);
}

void setFontForUITableViewCellWithFont(platform::TableViewCell& cell, const platform::Font& font) {
    cell.textLabel()->setFont(font);
}

// This is the one cell helper that checks for a missing text label and answers nullopt. The
// setters here dereference textLabel() directly, so they need a cell that has one.
std::optional<std::string> textForUITableViewCell(platform::TableViewCell& cell) {
    auto label = cell.textLabel();
    if (!label) return std::nullopt;
    return label->text();
}

void setTextColorForUITableViewCellWithColor(platform::TableViewCell& cell, const platform::Color& color) {
    cell.textLabel()->setTextColor(color);
}

void setTextForUITableViewCellWithText(platform::TableViewCell& cell, const std::string& text) {
    cell.textLabel()->setText(text);
}

std::shared_ptr<platform::TableViewCell> newTableViewCellWithStyleCellIdentifier(platform::TableViewCellStyle style,
                                                                                 const std::string& identifier) {
    return std::make_shared<platform::TableViewCell>(style, identifier);
}

// The label text is set before the cell is returned, so the caller never sees the cell without it.
std::shared_ptr<platform::TableViewCell> newTableViewCellWithStyleCellIdentifierText(
    platform::TableViewCellStyle style, const std::string& identifier, const std::string& text) {
    auto cell = newTableViewCellWithStyleCellIdentifier(style, identifier);
    setTextForUITableViewCellWithText(*cell, text);
    return cell;
}

}  // namespace AdMobUtil
