// The ad block's chunks, read into the parser's tables. Each chunk is read whole into
// fresh records first and then stored under the parser's lock, so the main thread never
// sees a record half filled; an entry that overruns its chunk is dropped with the rest
// of the chunk (ad_block_reader.h).
#include <vector>

#include "platform/ui/image.h"
#include "src/analytics/ads/ad_block_reader.h"
#include "src/analytics/ads/flurry_ad.h"
#include "src/analytics/ads/flurry_ad_hook.h"
#include "src/analytics/ads/flurry_ad_image.h"
#include "src/analytics/ads/flurry_ad_parser.h"
#include "src/analytics/ads/flurry_ad_properties.h"
#include "src/analytics/ads/flurry_ad_theme.h"
#include "src/analytics/ads/flurry_file_cache.h"
#include "src/analytics/ads/flurry_image_cache.h"

namespace {

// Tags as they appear on the wire, one per chunk kind; read dispatches on them, and a tag not
// listed here falls to the default case.
enum ChunkTag : std::uint16_t {
    kVersion = 258,
    kAds = 259,
    kImages = 262,
    kHooks = 263,
    kEndOfMessage = 264,
    kError = 265,
    kThemes = 266,
    kAuxImageInfo = 268,
    kProperties = 269,
    kAuxHookInfo = 270,
    kThemeExtensions = 271,
};

// The hook-info key whose value is the hook's click action.
constexpr std::uint16_t kClickActionKey = 263;

// Reads the leading fields of a text style in wire order: font name (empty when absent or not
// text), size, colour. Location and dimension are filled in later by the theme extension chunk.
void readTextStyleHead(AdBlockReader& reader, FlurryAdTextStyle& style) {
    style.font = reader.string().value_or("");
    style.fontSize = reader.i16();
    style.fontColor = reader.color();
}

FlurryAdLocation readLocation(AdBlockReader& reader) {
    // x is read into a local first because a constructor's arguments may be evaluated in any
    // order, and x must come off the reader before y.
    std::int32_t x = reader.i32();
    return FlurryAdLocation(x, reader.i32());
}

FlurryAdDimension readDimension(AdBlockReader& reader) {
    // Width is read before height for the same reason as in readLocation.
    std::int32_t width = reader.i32();
    return FlurryAdDimension(width, reader.i32());
}

}  // namespace

class FlurryAdBlockChunks {
public:
    // Called once for each chunk with a reader over that chunk's body; each case reads only the
    // fields it needs.
    static void read(FlurryAdParser& parser, std::uint16_t tag, AdBlockReader& body) {
        switch (tag) {
        case kVersion: {
            std::int32_t version = body.i32();
            // The stored version is replaced only when the whole field was read.
            if (body.ok()) parser.versionId_ = version;
            break;
        }
        case kAds: readAds(parser, body); break;
        case kImages: readImages(parser, body); break;
        case kHooks: readHooks(parser, body); break;
        case kEndOfMessage: archive(parser); break;
        case kError:
            // The error code is read and dropped; an error chunk reports that no data is
            // available, whatever chunks came before it.
            body.u16();
            body.string();  // the server's message is not shown
            parser.tellDataAvailable(false);
            break;
        case kThemes: readThemes(parser, body); break;
        case kAuxImageInfo: readImageCodes(parser, body); break;
        case kProperties: readProperties(body); break;
        case kAuxHookInfo: readHookInfo(parser, body); break;
        case kThemeExtensions: readThemeExtensions(parser, body); break;
        default: break;  // skipped by its size
        }
    }

private:
    static void readAds(FlurryAdParser& parser, AdBlockReader& body) {
        // Each ad record holds two ids, the text, the advertiser, the canvas and image ids, then a
        // cookie whose length is the single byte before it (0 to 255 bytes).
        std::uint8_t blockId = body.u8();
        std::uint16_t count = body.u16();
        if (!body.ok()) return;
        std::vector<std::shared_ptr<const FlurryAd>> ads;
        for (unsigned i = 0; i < count; ++i) {
            auto ad = std::make_shared<FlurryAd>();
            ad->adId = body.i64();
            ad->projectId = body.i64();
            ad->adText = body.string().value_or("");
            ad->advertiser = body.string().value_or("");
            ad->canvasId = body.i64();
            ad->imageId = body.i64();
            ad->adCookieSize = body.u8();
            ad->adCookie = body.data(ad->adCookieSize);
            if (!body.ok()) break;
            ads.push_back(std::move(ad));
        }
        {
            std::lock_guard lock(parser.mutex_);
            // The list replaces any earlier list for this block id as a whole, under the lock, so
            // readers see either the old list or the new one.
            parser.adBlockMap_[blockId] = ads;
        }
        // Outside the lock, after the list is published: each ad's image is brought into memory.
        for (const auto& ad : ads) parser.cachedImageToMemory(ad->imageId);
    }

    static void readImages(FlurryAdParser& parser, AdBlockReader& body) {
        std::uint16_t count = body.u16();
        auto cache = FlurryImageCache::instance();
        for (unsigned i = 0; i < count && body.ok(); ++i) {
            auto image = std::make_shared<FlurryAdImage>();
            image->imageId = body.i64();
            // A negative id ends the chunk here, and the images after it are not read.
            if (!body.ok() || image->imageId < 0) return;
            image->width = body.i32();
            image->height = body.i32();
            image->mimeFormat = body.string().value_or("");
            std::uint32_t size = body.u32();
            const std::uint8_t* bytes = body.bytes(size);
            if (!body.ok()) return;
            image->imageDataSize = std::int32_t(size);
            // Decoded by content; the platform's decoders refuse what they cannot hold.
            if (size > 0) image->image = platform::Image::imageWithData(platform::Data(bytes, bytes + size));
            // An image with id 0 is decoded but stored nowhere, neither in the parser's table nor
            // in the image cache.
            if (image->imageId == 0) continue;
            {
                std::lock_guard lock(parser.mutex_);
                // When the parser has no image table, the image goes only to the image cache.
                if (parser.imageMap_) (*parser.imageMap_)[image->imageId] = image;
            }
            if (cache) cache->saveImageId(image, image->imageId);
        }
    }

    static void readHooks(FlurryAdParser& parser, AdBlockReader& body) {
        // The count is signed, so a negative count reads no hooks.
        std::int32_t count = body.i32();
        for (std::int32_t i = 0; i < count && body.ok(); ++i) {
            auto hook = std::make_shared<FlurryAdHook>();
            auto name = body.string();
            hook->adBlockId = body.u8();
            hook->themeId = body.u8();
            if (!body.ok()) return;
            if (!name) continue;  // a name that is not text must not become the fallback hook
            hook->name = *name;
            std::lock_guard lock(parser.mutex_);
            // A later hook with the same name replaces the earlier one; its click action is filled
            // in afterwards by the aux hook info chunk.
            parser.hookMap_[hook->name] = std::move(hook);
        }
    }

    static void readThemes(FlurryAdParser& parser, AdBlockReader& body) {
        // Here each theme carries only the font, size and colour of its portrait styles; landscape
        // styles and all positions arrive in the theme extension chunk.
        std::uint8_t count = body.u8();
        for (unsigned i = 0; i < count && body.ok(); ++i) {
            auto theme = std::make_shared<FlurryAdTheme>();
            theme->themeId = body.u8();
            theme->sellMessage = body.string().value_or("");
            theme->portraitAdImageId = body.i64();
            theme->landscapeAdImageId = body.i64();
            readTextStyleHead(body, theme->portraitSellMessageTextStyle);
            readTextStyleHead(body, theme->portraitAppNameTextStyle);
            readTextStyleHead(body, theme->portraitAdvertiserTextStyle);
            if (!body.ok()) return;
            {
                std::lock_guard lock(parser.mutex_);
                // A theme with a known id is replaced outright, which drops any extension merged
                // into the previous theme.
                parser.themeMap_[theme->themeId] = theme;
            }
            parser.cachedImageToMemory(theme->portraitAdImageId);
            parser.cachedImageToMemory(theme->landscapeAdImageId);
        }
    }

    // Each extension entry has a fixed layout: the theme id, three landscape style heads, six ad
    // and app image dimension or location fields, then the locations and dimensions of the six
    // styles.
    static void readThemeExtensions(FlurryAdParser& parser, AdBlockReader& body) {
        std::uint8_t count = body.u8();
        for (unsigned i = 0; i < count && body.ok(); ++i) {
            FlurryAdTheme extension;
            std::uint8_t themeId = body.u8();
            readTextStyleHead(body, extension.landscapeSellMessageTextStyle);
            readTextStyleHead(body, extension.landscapeAppNameTextStyle);
            readTextStyleHead(body, extension.landscapeAdvertiserTextStyle);
            extension.portraitAdDimension = readDimension(body);
            extension.portraitAppImageDimension = readDimension(body);
            extension.portraitAppImageLocation = readLocation(body);
            extension.landscapeAdDimension = readDimension(body);
            extension.landscapeAppImageDimension = readDimension(body);
            extension.landscapeAppImageLocation = readLocation(body);
            FlurryAdTheme& e = extension;
            // The locations of the three portrait styles come first, then their dimensions; the
            // landscape styles follow in the same order.
            for (FlurryAdTextStyle* style : {&e.portraitSellMessageTextStyle, &e.portraitAppNameTextStyle, &e.portraitAdvertiserTextStyle})
                style->location = readLocation(body);
            for (FlurryAdTextStyle* style : {&e.portraitSellMessageTextStyle, &e.portraitAppNameTextStyle, &e.portraitAdvertiserTextStyle})
                style->dimension = readDimension(body);
            for (FlurryAdTextStyle* style : {&e.landscapeSellMessageTextStyle, &e.landscapeAppNameTextStyle, &e.landscapeAdvertiserTextStyle})
                style->location = readLocation(body);
            for (FlurryAdTextStyle* style : {&e.landscapeSellMessageTextStyle, &e.landscapeAppNameTextStyle, &e.landscapeAdvertiserTextStyle})
                style->dimension = readDimension(body);
            if (!body.ok()) return;

            std::lock_guard lock(parser.mutex_);
            auto stored = parser.themeMap_.find(themeId);
            if (stored == parser.themeMap_.end()) continue;  // an unknown theme: the entry is read and dropped
            // The portrait fonts, sizes and colours come from the stored theme, and every other
            // field from the extension; the merged copy takes the stored theme's place.
            auto theme = std::make_shared<FlurryAdTheme>(*stored->second);
            theme->landscapeSellMessageTextStyle = extension.landscapeSellMessageTextStyle;
            theme->landscapeAppNameTextStyle = extension.landscapeAppNameTextStyle;
            theme->landscapeAdvertiserTextStyle = extension.landscapeAdvertiserTextStyle;
            theme->portraitSellMessageTextStyle.location = extension.portraitSellMessageTextStyle.location;
            theme->portraitSellMessageTextStyle.dimension = extension.portraitSellMessageTextStyle.dimension;
            theme->portraitAppNameTextStyle.location = extension.portraitAppNameTextStyle.location;
            theme->portraitAppNameTextStyle.dimension = extension.portraitAppNameTextStyle.dimension;
            theme->portraitAdvertiserTextStyle.location = extension.portraitAdvertiserTextStyle.location;
            theme->portraitAdvertiserTextStyle.dimension = extension.portraitAdvertiserTextStyle.dimension;
            theme->portraitAdDimension = extension.portraitAdDimension;
            theme->portraitAppImageDimension = extension.portraitAppImageDimension;
            theme->portraitAppImageLocation = extension.portraitAppImageLocation;
            theme->landscapeAdDimension = extension.landscapeAdDimension;
            theme->landscapeAppImageDimension = extension.landscapeAppImageDimension;
            theme->landscapeAppImageLocation = extension.landscapeAppImageLocation;
            stored->second = std::move(theme);
        }
    }

    // Each entry maps a short code to an image id; when a code repeats, the later entry wins.
    static void readImageCodes(FlurryAdParser& parser, AdBlockReader& body) {
        std::int32_t count = body.i32();
        for (std::int32_t i = 0; i < count && body.ok(); ++i) {
            std::int64_t imageId = body.i64();
            std::uint16_t code = body.u16();
            if (!body.ok()) return;
            // The image is requested into memory before its code is published.
            parser.cachedImageToMemory(imageId);
            std::lock_guard lock(parser.mutex_);
            parser.imageCodeMap_[code] = imageId;
        }
    }

    static void readProperties(AdBlockReader& body) {
        // The leading u32 is read and ignored.
        body.u32();
        std::int32_t refreshSeconds = body.i32();
        std::int64_t timestamp = body.i64();
        if (!body.ok()) return;
        // Below a second a banner would refresh on every turn of the run loop: the earlier value stays.
        if (refreshSeconds >= 1) FlurryAdProperties::setBannerRefreshInSeconds(refreshSeconds);
        // The timestamp is stored even when the refresh interval is left unchanged, and it is
        // passed on to the image cache when one exists.
        FlurryAdProperties::setCacheUpdateTimestamp(timestamp);
        if (auto cache = FlurryImageCache::instance()) cache->setCacheUpdateTimestamp(timestamp);
    }

    static void readHookInfo(FlurryAdParser& parser, AdBlockReader& body) {
        // Each entry is a name, then a count of key/value pairs with u16 keys and i64 values. Only
        // the click action key is kept, and when it repeats the last value wins.
        std::uint16_t count = body.u16();
        for (unsigned i = 0; i < count && body.ok(); ++i) {
            auto name = body.string();
            std::uint16_t pairs = body.u16();
            std::optional<std::int64_t> clickAction;
            for (unsigned p = 0; p < pairs && body.ok(); ++p) {
                std::uint16_t key = body.u16();
                std::int64_t value = body.i64();
                if (key == kClickActionKey) clickAction = value;
            }
            if (!body.ok()) return;
            // Entries are skipped when the name is not text or there is no click action, and also
            // when the hooks chunk has not yet stored a hook by that name.
            if (!name || !clickAction) continue;
            std::lock_guard lock(parser.mutex_);
            auto stored = parser.hookMap_.find(*name);
            if (stored == parser.hookMap_.end()) continue;
            auto hook = std::make_shared<FlurryAdHook>(*stored->second);
            hook->clickAction = clickAction;
            stored->second = std::move(hook);
        }
    }

    // Runs on the end-of-message chunk and saves the parser and the image cache under their
    // prefixes; with no file cache nothing is saved.
    static void archive(FlurryAdParser& parser) {
        auto fileCache = FlurryFileCache::instance();
        if (!fileCache) return;
        fileCache->savePrefix(parser.shared_from_this(), "adParser");
        if (auto cache = FlurryImageCache::instance()) fileCache->savePrefix(cache, "imageCache");
    }
};

void FlurryAdParser::parseData(const platform::Data& data) {
    // Empty data reports that no data is available, without walking any chunks.
    if (data.empty()) {
        tellDataAvailable(false);
        return;
    }
    forEachAdBlockChunk(data, [this](std::uint16_t tag, AdBlockReader& body) { FlurryAdBlockChunks::read(*this, tag, body); });
    // The phase is set and availability reported after every walk; an error chunk will already
    // have reported false.
    adParsingPhase_ = 1;
    tellDataAvailable(true);
}

void FlurryAdParser::parseFontSizeColorBlock(FlurryAdTextStyle& style, const platform::Data& bytes) {
    // Reads only the font, size and colour head from the bytes and ignores whatever follows.
    AdBlockReader reader(bytes.data(), bytes.size());
    readTextStyleHead(reader, style);
}
