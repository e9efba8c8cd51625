// The user's tab order, kept in the user defaults under "tabBarItemOrder" as a dictionary
// from tab title to position (0-based), saved at exit and applied at the next launch.
//
// A saved order is applied only when it places every configured module: each module's
// title has an entry, and the positions are distinct and lie between 0 and the number of
// modules minus one. A configuration whose titles changed or that gained a module, and an
// order that names a position twice or out of range, build the tabs in configuration
// order; the saved order is then forgotten.
//
// Main thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value.h"

inline constexpr const char* kTabBarItemOrderKey = "tabBarItemOrder";

// The saved position of each title, in the titles' order, when the saved order places
// them all; otherwise nullopt, and the saved order is removed from the user defaults.
std::optional<std::vector<int>> savedTabPositions(const std::vector<std::optional<std::string>>& titles);

// Saves "tabBarItemOrder": each title mapped to its position in `titlesInOrder`.
// Synchronises the defaults.
void saveTabOrder(const std::vector<std::string>& titlesInOrder);
