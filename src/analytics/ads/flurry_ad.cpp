/*
 * Archives and restores FlurryAd by key, and gives its cookie and a digest of any bytes as
 * hexadecimal text.
 */
#include "src/analytics/ads/flurry_ad.h"

#include "platform/foundation/digest.h"
#include "platform/foundation/hex.h"

// A missing string reads "" and a missing cookie reads empty. The cookie size is stored as 32 bits
// and cut to its low 8 bits here. adImage stays null.
FlurryAd::FlurryAd(platform::KeyedUnarchiver& coder)
    : adId(coder.decodeInt64ForKey("adId")),
      projectId(coder.decodeInt64ForKey("projectId")),
      adText(coder.decodeStringForKey("adText").value_or("")),
      advertiser(coder.decodeStringForKey("advertiser").value_or("")),
      canvasId(coder.decodeInt64ForKey("canvasId")),
      imageId(coder.decodeInt64ForKey("imageId")),
      adCookieSize(std::uint8_t(coder.decodeInt32ForKey("adCookieSize"))),
      adCookie(coder.decodeDataForKey("adCookie").value_or(platform::Data())) {}

void FlurryAd::encodeWithCoder(platform::KeyedArchiver& coder) const {
    coder.encodeInt64ForKey(adId, "adId");
    coder.encodeInt64ForKey(projectId, "projectId");
    coder.encodeObjectForKey(adText, "adText");
    coder.encodeObjectForKey(advertiser, "advertiser");
    coder.encodeInt64ForKey(canvasId, "canvasId");
    coder.encodeInt64ForKey(imageId, "imageId");
    // adCookieSize widens to 32 bits here, and the constructor narrows it back.
    coder.encodeInt32ForKey(adCookieSize, "adCookieSize");
    // adImage is not written, which matches the constructor.
    coder.encodeObjectForKey(platform::Value(adCookie), "adCookie");
}

std::string FlurryAd::adCookieString() const { return platform::hexString(adCookie); }

std::string FlurryAd::md5WithLength(const std::uint8_t* bytes, std::size_t length) {
    // The bytes are copied into a Data before hashing, so length must not run past the end of
    // bytes.
    return platform::hexString(platform::md5(platform::Data(bytes, bytes + length)), platform::HexCase::Upper);
}

// Pairs the class with the archive name "FlurryAd", which the unarchiver uses to build it.
VNX_REGISTER_ARCHIVABLE(FlurryAd, "FlurryAd");
