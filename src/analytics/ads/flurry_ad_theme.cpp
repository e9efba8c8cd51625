/*
 * Archives and restores the banner theme and the three small records it is built from, reading and
 * writing each field by key. A nested location, dimension or text style is archived as its own
 * object through the two record helpers, and a text colour as a four-number array through the
 * colour helpers. Each decoder reads the same key names its encoder writes. Narrow fields (theme
 * id, font size) are stored as 32-bit integers and narrowed again on decode. The four classes are
 * registered under their own names so the keyed unarchiver can build them.
 */
#include "src/analytics/ads/flurry_ad_theme.h"

namespace {

// A nested record by value: archived as its own object, absent reads as the empty one.
template <class Record>
void encodeRecord(platform::KeyedArchiver& coder, const Record& record, std::string_view key) {
    // The coder takes an archivable object by shared pointer, so the by-value member is copied
    // into a new heap record for it.
    coder.encodeObjectForKey(std::make_shared<Record>(record), key);
}

template <class Record>
Record decodeRecord(platform::KeyedUnarchiver& coder, std::string_view key) {
    // A missing or wrongly typed entry yields null here, and the caller then gets a default record
    // with every field zero or empty.
    auto record = coder.decodeObjectOfClassForKey<Record>(key);
    return record ? *record : Record();
}

// The colour comes back only from an array of exactly four numbers, read in red, green, blue,
// alpha order; anything else leaves the style without a colour.
std::optional<platform::Color> decodeColor(platform::KeyedUnarchiver& coder, std::string_view key) {
    platform::Value components = coder.decodeArrayForKey(key);
    if (!components.isArray() || components.count() != 4) return std::nullopt;
    for (const auto& c : components.asArray())
        if (!c.isNumber()) return std::nullopt;
    return platform::Color::colorWithRedGreenBlueAlpha(components[0].doubleValue(), components[1].doubleValue(),
                                                       components[2].doubleValue(), components[3].doubleValue());
}

void encodeColor(platform::KeyedArchiver& coder, const std::optional<platform::Color>& color, std::string_view key) {
    // An unset colour writes no key at all.
    if (!color) return;
    auto [r, g, b, a] = color->rgba();
    coder.encodeObjectForKey(platform::Value::array({r, g, b, a}), key);
}

}  // namespace

// A location is two 32-bit keys, "x" and "y".
FlurryAdLocation::FlurryAdLocation(platform::KeyedUnarchiver& coder)
    : x(coder.decodeInt32ForKey("x")), y(coder.decodeInt32ForKey("y")) {}

void FlurryAdLocation::encodeWithCoder(platform::KeyedArchiver& coder) const {
    coder.encodeInt32ForKey(x, "x");
    coder.encodeInt32ForKey(y, "y");
}

FlurryAdDimension::FlurryAdDimension(platform::KeyedUnarchiver& coder)
    : width(coder.decodeInt32ForKey("width")), height(coder.decodeInt32ForKey("height")) {}

void FlurryAdDimension::encodeWithCoder(platform::KeyedArchiver& coder) const {
    coder.encodeInt32ForKey(width, "width");
    coder.encodeInt32ForKey(height, "height");
}

// The font name falls back to the empty string when absent, and the font size, archived as a
// 32-bit value, is cut back to 16 bits.
FlurryAdTextStyle::FlurryAdTextStyle(platform::KeyedUnarchiver& coder)
    : font(coder.decodeStringForKey("font").value_or("")),
      fontSize(std::int16_t(coder.decodeInt32ForKey("fontSize"))),
      fontColor(decodeColor(coder, "fontColor")),
      location(decodeRecord<FlurryAdLocation>(coder, "location")),
      dimension(decodeRecord<FlurryAdDimension>(coder, "dimension")) {}

// The keys and their order match the decoder above; a key renamed on one side only would load as
// its default on the next run.
void FlurryAdTextStyle::encodeWithCoder(platform::KeyedArchiver& coder) const {
    coder.encodeObjectForKey(font, "font");
    coder.encodeInt32ForKey(fontSize, "fontSize");
    encodeColor(coder, fontColor, "fontColor");
    encodeRecord(coder, location, "location");
    encodeRecord(coder, dimension, "dimension");
}

// The theme id is stored widened to 32 bits and cut back to 8 here; the two background image
// pointers are left null for the parser to fill in.
FlurryAdTheme::FlurryAdTheme(platform::KeyedUnarchiver& coder)
    : themeId(std::uint8_t(coder.decodeInt32ForKey("themeId"))),
      sellMessage(coder.decodeStringForKey("sellMessage").value_or("")),
      portraitAdImageId(coder.decodeInt64ForKey("portraitAdImageId")),
      landscapeAdImageId(coder.decodeInt64ForKey("landscapeAdImageId")),
      portraitAppNameTextStyle(decodeRecord<FlurryAdTextStyle>(coder, "portraitAppNameTextStyle")),
      portraitSellMessageTextStyle(decodeRecord<FlurryAdTextStyle>(coder, "portraitSellMessageTextStyle")),
      portraitAdvertiserTextStyle(decodeRecord<FlurryAdTextStyle>(coder, "portraitAdvertiserTextStyle")),
      landscapeAppNameTextStyle(decodeRecord<FlurryAdTextStyle>(coder, "landscapeAppNameTextStyle")),
      landscapeSellMessageTextStyle(decodeRecord<FlurryAdTextStyle>(coder, "landscapeSellMessageTextStyle")),
      landscapeAdvertiserTextStyle(decodeRecord<FlurryAdTextStyle>(coder, "landscapeAdvertiserTextStyle")),
      portraitAdDimension(decodeRecord<FlurryAdDimension>(coder, "portraitAdDimension")),
      landscapeAdDimension(decodeRecord<FlurryAdDimension>(coder, "landscapeAdDimension")),
      portraitAppImageDimension(decodeRecord<FlurryAdDimension>(coder, "portraitAppImageDimension")),
      landscapeAppImageDimension(decodeRecord<FlurryAdDimension>(coder, "landscapeAppImageDimension")),
      portraitAppImageLocation(decodeRecord<FlurryAdLocation>(coder, "portraitAppImageLocation")),
      landscapeAppImageLocation(decodeRecord<FlurryAdLocation>(coder, "landscapeAppImageLocation")) {}

// Every theme field except the two background image pointers is written, each under the key the
// decoder reads.
void FlurryAdTheme::encodeWithCoder(platform::KeyedArchiver& coder) const {
    coder.encodeInt32ForKey(themeId, "themeId");
    coder.encodeObjectForKey(sellMessage, "sellMessage");
    coder.encodeInt64ForKey(portraitAdImageId, "portraitAdImageId");
    coder.encodeInt64ForKey(landscapeAdImageId, "landscapeAdImageId");
    encodeRecord(coder, portraitAppNameTextStyle, "portraitAppNameTextStyle");
    encodeRecord(coder, portraitSellMessageTextStyle, "portraitSellMessageTextStyle");
    encodeRecord(coder, portraitAdvertiserTextStyle, "portraitAdvertiserTextStyle");
    encodeRecord(coder, landscapeAppNameTextStyle, "landscapeAppNameTextStyle");
    encodeRecord(coder, landscapeSellMessageTextStyle, "landscapeSellMessageTextStyle");
    encodeRecord(coder, landscapeAdvertiserTextStyle, "landscapeAdvertiserTextStyle");
    encodeRecord(coder, portraitAdDimension, "portraitAdDimension");
    encodeRecord(coder, landscapeAdDimension, "landscapeAdDimension");
    encodeRecord(coder, portraitAppImageDimension, "portraitAppImageDimension");
    encodeRecord(coder, landscapeAppImageDimension, "landscapeAppImageDimension");
    encodeRecord(coder, portraitAppImageLocation, "portraitAppImageLocation");
    encodeRecord(coder, landscapeAppImageLocation, "landscapeAppImageLocation");
}

// Each record is registered under its own class name, which lets the keyed unarchiver create the
// right class for each nested object it reads back.
VNX_REGISTER_ARCHIVABLE(FlurryAdLocation, "FlurryAdLocation");
VNX_REGISTER_ARCHIVABLE(FlurryAdDimension, "FlurryAdDimension");
VNX_REGISTER_ARCHIVABLE(FlurryAdTextStyle, "FlurryAdTextStyle");
VNX_REGISTER_ARCHIVABLE(FlurryAdTheme, "FlurryAdTheme");
