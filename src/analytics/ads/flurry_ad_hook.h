// FlurryAdHook: one ad placement of the host application, by name: which ad block's ads
// it shows, in which theme, and what a tap on it does. The empty name is the fallback
// hook, used for any name the ad block does not know.
//
// A plain record archived by key as "FlurryAdHook". The parser's tables hold records that
// never change once stored; its hook lookup hands out a copy with `adTheme` resolved.
// Any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/keyed_archiver.h"

class FlurryAdTheme;

class FlurryAdHook : public platform::Archivable {
public:
    FlurryAdHook() = default;
    explicit FlurryAdHook(platform::KeyedUnarchiver& coder);
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;

    std::string name;
    std::uint8_t adBlockId = 0;
    std::uint8_t themeId = 0;
    std::optional<std::int64_t> clickAction;  // absent or 0: the default action 1
    std::shared_ptr<FlurryAdTheme> adTheme;
};
