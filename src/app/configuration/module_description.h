// ModuleDescription: one entry of the configuration's `modules` list as the launch reads
// it: the tab's title, kind, address and icon, and the message settings.
//
// A plain value. Any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value.h"

struct ModuleDescription {
    // `fields`.`type`: "album", "georss", "message"; anything else (or nothing) is a feed.
    enum class Kind { Feed, Album, Geo, Message };

    std::optional<std::string> title;  // `fields`.`name`: tab title, archive name, saved-order key
    Kind kind = Kind::Feed;
    std::optional<std::string> url;    // `fields`.`url`: feed or album address, or the message recipient / form address
    std::optional<std::string> icon;   // `fields`.`icon`: file in the bundle's tabbar_images/
    platform::Value messageSettings;   // `fields`.`settings`.`fields` (null when absent)
    platform::Value module;            // the whole entry, for the screens that read more of it

    // A message module that sends by SMTP (its settings' `method` is "email").
    bool sendsEmail() const;

    static ModuleDescription fromModule(const platform::Value& module);
    // Every entry of the configuration's `modules` (none when absent).
    static std::vector<ModuleDescription> modulesOf(const platform::Value& plist);
};

const char* kindName(ModuleDescription::Kind kind);
