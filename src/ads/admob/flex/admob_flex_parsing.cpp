// AdMobFlexAd: the tolerant value readers every markup key goes through.
#include <cmath>
#include <limits>

#include "src/ads/admob/flex/admob_flex_ad.h"

namespace {

bool isReadable(const platform::Value& value) { return value.isNumber() || value.isString(); }

// The first `count` entries of an array, each a number or numeric text; false otherwise.
bool numbersIn(const platform::Value& value, std::size_t count, double* out) {
    const auto* items = value.arrayIf();
    if (!items || items->size() < count) return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (!isReadable((*items)[i])) return false;
        out[i] = (*items)[i].doubleValue();
    }
    return true;
}

// Coordinates and lengths past this are no layout an ad draws on a screen, and left in they
// overflow the sums made of them (a paged scroller's offset is page x width).
constexpr double kLargestCoordinate = 100000;

// As numbersIn, for geometry: each number must also be finite and within the bound above.
bool coordinatesIn(const platform::Value& value, std::size_t count, double* out) {
    if (!numbersIn(value, count, out)) return false;
    for (std::size_t i = 0; i < count; ++i)
        if (!(std::fabs(out[i]) <= kLargestCoordinate)) return false;
    return true;
}

}  // namespace

bool AdMobFlexAd::boolWithValueDefaultValue(const platform::Value& value, bool defaultValue) {
    return isReadable(value) ? value.boolValue() : defaultValue;
}

long AdMobFlexAd::integerWithValueDefaultValue(const platform::Value& value, long defaultValue) {
    if (!isReadable(value)) return defaultValue;
    if (value.isInteger() || value.isBool()) return long(value.longLongValue());
    double number = value.doubleValue();
    if (std::isnan(number)) return 0;
    // The platform's reading saturates rather than overflow.
    if (number >= double(std::numeric_limits<long>::max())) return std::numeric_limits<long>::max();
    if (number <= double(std::numeric_limits<long>::min())) return std::numeric_limits<long>::min();
    return long(number);
}

double AdMobFlexAd::floatWithValueDefaultValue(const platform::Value& value, double defaultValue) {
    return isReadable(value) ? double(value.floatValue()) : defaultValue;
}

platform::Rect AdMobFlexAd::rectWithValueDefaultValue(const platform::Value& value, platform::Rect defaultValue) {
    double n[4];
    return coordinatesIn(value, 4, n) ? platform::Rect(n[0], n[1], n[2], n[3]) : defaultValue;
}

platform::Point AdMobFlexAd::pointWithValueDefaultValue(const platform::Value& value, platform::Point defaultValue) {
    double n[2];
    return coordinatesIn(value, 2, n) ? platform::Point{n[0], n[1]} : defaultValue;
}

platform::Size AdMobFlexAd::sizeWithValueDefaultValue(const platform::Value& value, platform::Size defaultValue) {
    double n[2];
    return coordinatesIn(value, 2, n) ? platform::Size{n[0], n[1]} : defaultValue;
}

platform::AffineTransform AdMobFlexAd::affineTransformWithValueDefaultValue(const platform::Value& value,
                                                                            platform::AffineTransform defaultValue) {
    double n[9];
    if (!numbersIn(value, 9, n)) return defaultValue;
    return platform::AffineTransform{n[0], n[1], n[3], n[4], n[6], n[7]};
}

platform::Transform3D AdMobFlexAd::transform3DWithValueDefaultValue(const platform::Value& value,
                                                                    platform::Transform3D defaultValue) {
    platform::Transform3D transform;
    return numbersIn(value, 16, transform.m) ? transform : defaultValue;
}

std::optional<platform::Color> AdMobFlexAd::colorWithValueDefaultValue(const platform::Value& value,
                                                                       std::optional<platform::Color> defaultValue) {
    double n[4];
    if (!numbersIn(value, 4, n)) return defaultValue;
    return platform::Color::colorWithRedGreenBlueAlpha(n[0], n[1], n[2], n[3]);
}

platform::FillMode AdMobFlexAd::fillModeWithValueDefaultValue(const platform::Value& value,
                                                              platform::FillMode defaultValue) {
    const platform::ValueString* name = value.stringIf();
    if (!name) return defaultValue;
    if (*name == "r") return platform::FillMode::Removed;
    if (*name == "f") return platform::FillMode::Forwards;
    if (*name == "b") return platform::FillMode::Backwards;
    if (*name == "fb") return platform::FillMode::Both;
    return defaultValue;
}

std::string AdMobFlexAd::timingFunctionWithValueDefaultName(const platform::Value& value,
                                                            const std::string& defaultName) {
    const platform::ValueString* name = value.stringIf();
    if (!name) return defaultName;
    if (*name == "l") return "linear";
    if (*name == "i") return "easeIn";
    if (*name == "o") return "easeOut";
    if (*name == "io") return "easeInEaseOut";
    return defaultName;
}

platform::AnimationValue AdMobFlexAd::valueOfTypeWithValueDefaultValueProvider(const std::string& valueType,
                                                                               const platform::Value& value,
                                                                               DefaultValueProvider provider) {
    platform::AnimationValue fallback = provider(valueType);
    if (valueType == "F") return floatWithValueDefaultValue(value, std::get<double>(fallback));
    if (valueType == "R") return rectWithValueDefaultValue(value, std::get<platform::Rect>(fallback));
    if (valueType == "P") return pointWithValueDefaultValue(value, std::get<platform::Point>(fallback));
    if (valueType == "S") return sizeWithValueDefaultValue(value, std::get<platform::Size>(fallback));
    if (valueType == "AT")
        return platform::Transform3D::makeAffineTransform(
            affineTransformWithValueDefaultValue(value, std::get<platform::Transform3D>(fallback).affineTransform()));
    if (valueType == "T3") return transform3DWithValueDefaultValue(value, std::get<platform::Transform3D>(fallback));
    if (valueType == "C") return *colorWithValueDefaultValue(value, std::get<platform::Color>(fallback));
    return {};
}

platform::AnimationValue AdMobFlexAd::defaultAnimationFromValueWithValueType(const std::string& valueType) {
    if (valueType == "F") return 0.0;
    if (valueType == "R") return platform::Rect();
    if (valueType == "P") return platform::Point();
    if (valueType == "S") return platform::Size();
    if (valueType == "AT" || valueType == "T3") return platform::Transform3D::identity();
    if (valueType == "C") return platform::Color::clearColor();
    return {};
}

platform::AnimationValue AdMobFlexAd::defaultAnimationToValueWithValueType(const std::string& valueType) {
    if (valueType == "F") return 1.0;
    return defaultAnimationFromValueWithValueType(valueType);
}

void AdMobFlexAd::setObjectIfNotNullInDictionaryForKey(const platform::Value& object, platform::Value* dictionary,
                                                       const std::string& key) {
    if (object.isNull() || !dictionary || !dictionary->isDictionary()) return;
    dictionary->set(key, object);
}

platform::Value AdMobFlexAd::arrayWithColor(const std::optional<platform::Color>& color) {
    if (!color) return platform::Value();
    const auto& c = color->components();
    switch (color->colorSpaceModel()) {
    case platform::ColorSpaceModel::RGB:
        return platform::Value::array({c[0], c[1], c[2], c[3]});
    case platform::ColorSpaceModel::Monochrome:
        return platform::Value::array({c[0], c[0], c[0], c[1]});
    default:
        return platform::Value();
    }
}
