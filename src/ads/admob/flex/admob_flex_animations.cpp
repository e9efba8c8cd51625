// AdMobFlexAd: an element's animation group from its "a" entries and "ag" properties.
#include <algorithm>
#include <array>

#include "src/ads/admob/flex/admob_flex_ad.h"

namespace {

// An entry whose "kp" is not one of these is dropped by readKeyPathAndValueType, so no member ever
// animates another layer property.
constexpr std::array kAcceptedKeyPaths = {"opacity", "position", "bounds", "zPosition", "backgroundColor", "transform"};
// The default "d" of a member; the group's default duration is instead the latest end of its
// members.
constexpr double kDefaultMemberDuration = 0.25;

// The timing keys shared by members and the group; `duration` is the default of "d".
void applyTiming(platform::Animation& animation, const platform::Value& keys, double duration) {
    // Every key here is optional: begin 0, offset 0, one repeat, the given duration, no
    // autoreverse, removed on completion, fill mode Removed and speed 1 when the key is missing.
    animation.beginTime = AdMobFlexAd::floatWithValueDefaultValue(keys["bt"], 0);
    animation.timeOffset = AdMobFlexAd::floatWithValueDefaultValue(keys["to"], 0);
    animation.repeatCount = AdMobFlexAd::floatWithValueDefaultValue(keys["rc"], 1);
    animation.duration = AdMobFlexAd::floatWithValueDefaultValue(keys["d"], duration);
    animation.autoreverses = AdMobFlexAd::boolWithValueDefaultValue(keys["ar"], false);
    animation.removedOnCompletion = AdMobFlexAd::boolWithValueDefaultValue(keys["roc"], true);
    animation.fillMode = AdMobFlexAd::fillModeWithValueDefaultValue(keys["fm"], platform::FillMode::Removed);
    animation.speed = AdMobFlexAd::floatWithValueDefaultValue(keys["s"], 1);
}

// "kp" when it is an accepted key path and "vt" when it is a text; false otherwise.
bool readKeyPathAndValueType(const platform::Value& entry, std::string& keyPath, std::string& valueType) {
    const platform::ValueString* path = entry["kp"].stringIf();
    const platform::ValueString* type = entry["vt"].stringIf();
    // Both "kp" and "vt" must be texts, and the key path must be accepted; otherwise neither
    // out-parameter is written.
    if (!path || !type || !AdMobFlexAd::isAcceptedKeypath(*path)) return false;
    keyPath = *path;
    valueType = *type;
    return true;
}

}  // namespace

bool AdMobFlexAd::isAcceptedKeypath(const std::string& keyPath) {
    return std::find(kAcceptedKeyPaths.begin(), kAcceptedKeyPaths.end(), keyPath) != kAcceptedKeyPaths.end();
}

std::shared_ptr<platform::AnimationGroup> AdMobFlexAd::animationGroupFromArrayWithProperties(
    const platform::Value& entries, const platform::Value& properties) {
    const auto* items = entries.arrayIf();
    // An "a" that is not an array gives no group, so the element has no animation to start when
    // the ad appears.
    if (!items) return nullptr;
    auto group = platform::AnimationGroup::animation();
    double longest = 0;
    for (const auto& entry : *items) {
        // Entries that are not dictionaries, whose "t" is neither "B" nor "K", or that their
        // builder refuses are skipped without failing the rest of the group.
        if (!entry.isDictionary()) continue;
        const platform::ValueString* kind = entry["t"].stringIf();
        std::shared_ptr<platform::Animation> member;
        if (kind && *kind == "B") member = basicAnimationFromDictionary(entry);
        else if (kind && *kind == "K") member = keyframeAnimationFromDictionary(entry);
        if (!member) continue;
        applyTiming(*member, entry, kDefaultMemberDuration);
        // Each member's end in group time: with "bt" 0.5, "to" 0, "d" 0.25, "rc" 2 and "s" 1 it is
        // (0.5 + 0 + 0.5) / 1 = 1.0 seconds; at "s" 2 it would be 0.5.
        longest = std::max(longest, (member->beginTime + member->timeOffset + member->duration * member->repeatCount) /
                                        member->speed);
        group->animations.push_back(std::move(member));
    }
    // A group with no usable member is not returned empty; the caller gets null instead.
    if (group->animations.empty()) return nullptr;
    // When "ag" is not a dictionary every group key takes its default, so the group lasts exactly
    // until its latest member ends.
    applyTiming(*group, properties.isDictionary() ? properties : platform::Value::null(), longest);
    return group;
}

std::shared_ptr<platform::BasicAnimation> AdMobFlexAd::basicAnimationFromDictionary(const platform::Value& entry) {
    std::string keyPath, valueType;
    if (!readKeyPathAndValueType(entry, keyPath, valueType)) return nullptr;
    auto animation = platform::BasicAnimation::animationWithKeyPath(keyPath);
    // A missing or unreadable "fv" or "tv" takes the default the value type's provider gives.
    animation->fromValue =
        valueOfTypeWithValueDefaultValueProvider(valueType, entry["fv"], &defaultAnimationFromValueWithValueType);
    animation->toValue =
        valueOfTypeWithValueDefaultValueProvider(valueType, entry["tv"], &defaultAnimationToValueWithValueType);
    animation->timingFunction = timingFunctionWithValueDefaultName(entry["tf"], "linear");
    return animation;
}

std::shared_ptr<platform::KeyframeAnimation> AdMobFlexAd::keyframeAnimationFromDictionary(const platform::Value& entry) {
    std::string keyPath, valueType;
    if (!readKeyPathAndValueType(entry, keyPath, valueType)) return nullptr;
    const auto* values = entry["vs"].arrayIf();
    if (!values) return nullptr;

    std::vector<double> keyTimes;
    // "kt" is optional, but when present it must be a non-empty array of numbers, one per value,
    // starting at 0 and ending at 1; any breach rejects the whole animation. With three values,
    // [0, 0.4, 1] passes, [0, 1] fails on size and [0.1, 0.5, 1] fails on its start.
    if (entry.contains("kt")) {
        const auto* times = entry["kt"].arrayIf();
        if (!times || times->size() != values->size() || times->empty()) return nullptr;
        for (const auto& time : *times) {
            if (!time.isNumber()) return nullptr;
            keyTimes.push_back(time.doubleValue());
        }
        if (keyTimes.front() != 0 || keyTimes.back() != 1) return nullptr;
    }
    std::vector<std::string> timingFunctions;
    if (entry.contains("tfs")) {
        const auto* functions = entry["tfs"].arrayIf();
        // One timing function per interval between values: three values need exactly two; an entry
        // that cannot be read becomes "linear".
        if (!functions || functions->size() + 1 != values->size()) return nullptr;
        for (const auto& function : *functions) timingFunctions.push_back(timingFunctionWithValueDefaultName(function, "linear"));
    }

    auto animation = platform::KeyframeAnimation::animationWithKeyPath(keyPath);
    for (const auto& value : *values) {
        auto converted = valueOfTypeWithValueDefaultValueProvider(valueType, value, &defaultAnimationToValueWithValueType);
        // A value that converts to nothing is left out of the keyframes instead of rejecting the
        // animation.
        if (!std::holds_alternative<std::monostate>(converted)) animation->values.push_back(std::move(converted));
    }
    // Without "kt" or "tfs" these stay empty.
    animation->keyTimes = std::move(keyTimes);
    animation->timingFunctions = std::move(timingFunctions);
    return animation;
}
