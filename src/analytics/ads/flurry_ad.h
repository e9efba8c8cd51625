// FlurryAd: one ad of the analytics library's ad side, as an ad block describes it (the
// advertised project, its text lines, its icon and canvas, and an opaque cookie that goes
// back to the ad server with a canvas or referral address). Its adId is its identity: the
// assignment table (flurry_ad_assignment.h) keeps one showing of an id per screen.
//
// A plain record, archived by key as "FlurryAd" (the icon is not archived: it is resolved
// from the image cache when the ad is handed out). The parser's tables hold records that
// never change once stored; what it hands out is a copy with `adImage` set. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/data.h"
#include "platform/foundation/keyed_archiver.h"

namespace platform {
class Image;
}

class FlurryAd : public platform::Archivable {
public:
    FlurryAd() = default;
    explicit FlurryAd(platform::KeyedUnarchiver& coder);
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;

    // Lower-case hexadecimal, two digits a byte; "" without a cookie.
    std::string adCookieString() const;
    // The MD5 digest of the bytes as 32 upper-case hexadecimal digits.
    static std::string md5WithLength(const std::uint8_t* bytes, std::size_t length);

    std::int64_t adId = 0;
    std::int64_t projectId = 0;
    std::string adText;
    std::string advertiser;
    std::int64_t canvasId = 0;  // 0 or less: no canvas page
    std::int64_t imageId = 0;
    std::uint8_t adCookieSize = 0;
    platform::Data adCookie;
    std::shared_ptr<platform::Image> adImage;
};
