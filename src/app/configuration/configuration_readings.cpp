/*
 * Reads single settings out of the configuration dictionary. Each function indexes the
 * "configuration" or "application" section and converts the value it finds. When keys are absent,
 * it falls back to a default or to nullopt.
 */
#include "src/app/configuration/configuration_readings.h"

#include <string>

namespace {
constexpr int kDefaultMaxStories = 100;

bool isEmptyString(const platform::Value& v) {
    const platform::ValueString* s = v.stringIf();
    // Only a value that is a string and empty counts; a missing key or a value of another type is
    // not empty.
    return s && s->empty();
}
}  // namespace

int maxStories(const platform::Value& plist) {
    int n = plist["configuration"]["max_stories"].intValue();
    // A negative limit would empty every feed at its first merge; it means "unset", as 0 does.
    return n > 0 ? n : kDefaultMaxStories;
}

bool adStripWanted(const platform::Value& plist) {
    const platform::Value& config = plist["configuration"];
    return !isEmptyString(config["ad_type"]) && !isEmptyString(config["ad_tag"]);
}

bool headerImageWanted(const platform::Value& plist) { return plist["configuration"].contains("header_image"); }

std::optional<platform::Color> configuredColorIfComplete(const platform::Value& plist, const char* prefix) {
    const platform::Value& config = plist["configuration"];
    std::string p(prefix);
    // All three channels must be present; e.g. red 255, green 128 and blue 0 give components 1.0,
    // about 0.502 and 0, fully opaque.
    for (const char* channel : {"red", "green", "blue"})
        if (!config.contains(p + channel)) return std::nullopt;
    return platform::Color::colorWithRedGreenBlueAlpha(config[p + "red"].floatValue() / 255.0,
                                                       config[p + "green"].floatValue() / 255.0,
                                                       config[p + "blue"].floatValue() / 255.0, 1);
}

bool showIntroVideo(const platform::Value& plist) { return plist["application"]["show_intro_video"].boolValue(); }

bool hasPushServiceKeys(const platform::Value& plist) {
    const platform::Value& app = plist["application"];
    return app.contains("urbanairship_app_key") && app.contains("urbanairship_app_secret");
}

bool usesMedialets(const platform::Value& plist) {
    const platform::ValueString* type = plist["configuration"]["ad_type"].stringIf();
    return type && *type == "medialets";
}
