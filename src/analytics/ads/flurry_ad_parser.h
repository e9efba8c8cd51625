// FlurryAdParser: reads the ad block that the analytics start-up upload's reply may carry
// (hooks, rotating lists of ads, banner themes, ad images and a few properties) into
// lookup tables, hands its images to the image cache, and archives itself in the file
// cache when the block ends, so that the next run can serve ads from the last block
// before its own reply arrives.
//
// Two parsers serve: `instance()`, this run's, once its block is parsed; until then
// `oldInstance()`, the one archived by an earlier run. The fast operations pick the one
// serving, so banners and the canvas call only them:
//
//   FlurryAdParser::instance()->parseData(replyBody);      // on the upload thread
//   auto ad = FlurryAdParser::fastAdWithHookParentName("home", parentName);  // main thread
//
// Ad block format (big-endian): chunks of a 16-bit tag, a 32-bit size and that many bytes
// of body; ad_block_reader.h reads them within their bounds. Tags: 258 version, 259 ads
// of one ad block, 262 images, 263 hooks, 264 end of message (archives), 265 error,
// 266 themes, 268 image codes, 269 properties, 270 hook click actions, 271 theme
// extensions; any other tag is skipped.
//
// Archived by key as "FlurryAdParser" ("versionId", "adBlockMap", "canvasMap", "hookMap",
// "themeMap", "imageCodeMap", "adParsingPhase"; tables keyed by numbers keep them as
// decimal keys). Images in memory and the delegate are not archived.
//
// Threads: parseData runs on the start-up upload's thread and sends the delegate's
// dataAvailable / dataUnavailable there; the lookups run on the main thread. The tables
// are under the parser's lock, and what is stored never changes afterwards (a later chunk
// or a lookup works on a copy), so a record handed out stays whole. A memory warning
// drops the images held in memory and lets go of the old parser; holders keep theirs.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/data.h"
#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/value.h"

namespace platform {
class Image;
}
class AdBlockReader;
class FlurryAd;
class FlurryAdDelegate;
class FlurryAdHook;
class FlurryAdImage;
class FlurryAdTextStyle;
class FlurryAdTheme;

class FlurryAdParser : public platform::Archivable, public std::enable_shared_from_this<FlurryAdParser> {
public:
    // This run's parser, made on first use (with the ad assignment table).
    static std::shared_ptr<FlurryAdParser> instance();
    // The parser an earlier run archived in the file cache, or null (no file cache, no
    // archive, or an unreadable one).
    static std::shared_ptr<FlurryAdParser> oldInstance();
    // This run's block has been parsed.
    static bool isAdParserFinished();
    static std::shared_ptr<FlurryAdHook> fastHookWithName(const std::string& name);
    // Null while instance() says the internet is unavailable.
    static std::shared_ptr<FlurryAd> fastAdWithHookParentName(const std::string& hook,
                                                              const std::optional<std::string>& parentName);
    static std::shared_ptr<platform::Image> fastImageWithCode(std::int64_t code);

    FlurryAdParser();
    explicit FlurryAdParser(platform::KeyedUnarchiver& coder);
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;

    // Parses one block, then phase 1 and dataAvailable; an empty block is dataUnavailable
    // and nothing else.
    void parseData(const platform::Data& data);

    // The hook of that name, else the fallback hook (the empty name), with its theme and
    // the theme's images resolved; null when the theme or one of its images is missing.
    std::shared_ptr<FlurryAdHook> hookWithName(const std::string& name);
    // The next ad of the hook's rotation not yet on show on the parent (then on show
    // there), with its icon; null after five refusals or without an icon.
    std::shared_ptr<FlurryAd> adWithHookParentName(const std::string& hook, const std::optional<std::string>& parentName);
    std::shared_ptr<platform::Image> getImage(std::int64_t imageId);
    std::shared_ptr<platform::Image> getImageWithCode(std::int64_t code);
    // A text-style head (font name, 16-bit size, colour) from the start of `bytes`.
    void parseFontSizeColorBlock(FlurryAdTextStyle& style, const platform::Data& bytes);

    std::shared_ptr<FlurryAdDelegate> adDelegate() const;
    void setAdDelegate(const std::shared_ptr<FlurryAdDelegate>& delegate);
    bool internetAvailable() const { return internetAvailable_; }
    void setInternetAvailable(bool available) { internetAvailable_ = available; }
    std::int32_t adParsingPhase() const { return adParsingPhase_; }
    void setAdParsingPhase(std::int32_t phase) { adParsingPhase_ = phase; }
    std::int32_t versionId() const { return versionId_; }

private:
    friend class FlurryAdBlockChunks;
    void watchMemoryWarnings();
    void cachedImageToMemory(std::int64_t imageId);
    void tellDataAvailable(bool available) const;

    mutable std::mutex mutex_;  // guards the tables below
    std::map<std::uint8_t, std::vector<std::shared_ptr<const FlurryAd>>> adBlockMap_;
    std::map<std::string, std::shared_ptr<const FlurryAdHook>> hookMap_;
    std::map<std::uint8_t, std::shared_ptr<const FlurryAdTheme>> themeMap_;
    // Gone after a memory warning: images are then read from the image cache each time.
    std::optional<std::map<std::int64_t, std::shared_ptr<const FlurryAdImage>>> imageMap_;
    std::map<std::uint16_t, std::int64_t> imageCodeMap_;
    platform::Value canvasMap_ = platform::Value::dictionary();
    std::weak_ptr<FlurryAdDelegate> adDelegate_;

    std::atomic<std::int32_t> versionId_{0};
    std::atomic<std::int32_t> adParsingPhase_{0};
    std::atomic<bool> internetAvailable_{true};
};
