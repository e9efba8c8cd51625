/*
 * Holds one parsed ad block: rotation lists per block id, hooks by name, themes by id, image
 * codes, canvases, and an in-memory image map backed by the image cache. Each run has two parsers:
 * the current one, filled by this launch's parse, and an old one restored from the file cache. The
 * static fast lookups use the current parser once its parsing phase is past 0, and the old one
 * before that. Each parser's mutex guards its tables, and images are resolved after that mutex is
 * released. A memory warning drops the old parser and the image map of each watched parser.
 */
#include "src/analytics/ads/flurry_ad_parser.h"

#include <algorithm>

#include "platform/foundation/notification_center.h"
#include "platform/foundation/singletons.h"
#include "platform/ui/application.h"
#include "src/analytics/ads/ad_block_reader.h"
#include "src/analytics/ads/flurry_ad.h"
#include "src/analytics/ads/flurry_ad_assignment.h"
#include "src/analytics/ads/flurry_ad_delegate.h"
#include "src/analytics/ads/flurry_ad_hook.h"
#include "src/analytics/ads/flurry_ad_image.h"
#include "src/analytics/ads/flurry_ad_theme.h"
#include "src/analytics/ads/flurry_file_cache.h"
#include "src/analytics/ads/flurry_image_cache.h"

namespace {

// Each ad lookup tries at most this many turns of the rotation to find an ad the assignment
// accepts.
constexpr int kSelectionAttempts = 5;

// The two parsers of the run; a relaunch starts afresh.
struct ParserClassState {
    std::mutex mutex;
    std::shared_ptr<FlurryAdParser> current;
    std::shared_ptr<FlurryAdParser> old;
    // Set only once the file cache was reachable, so a missing cache is retried on the next call.
    bool oldLoaded = false;
    std::shared_ptr<int> memoryWarningObserver = std::make_shared<int>(0);
};

ParserClassState& classState() {
    return *platform::Singletons::instance<ParserClassState>([] {
        auto state = std::make_shared<ParserClassState>();
        std::weak_ptr<ParserClassState> weak = state;
        platform::NotificationCenter::defaultCenter().addObserver(
            state->memoryWarningObserver, platform::kApplicationDidReceiveMemoryWarningNotification, nullptr,
            [weak](const platform::Notification&) {
                auto s = weak.lock();
                if (!s) return;
                // Locals die in reverse order, so the lock_guard unlocks before `released` frees
                // the old parser.
                std::shared_ptr<FlurryAdParser> released;  // let go outside the lock
                std::lock_guard lock(s->mutex);
                released = std::move(s->old);
                // Cleared so that the next oldInstance call reads the archive again.
                s->oldLoaded = false;
            });
        return state;
    });
}

// One ad block's rotation list in the archive.
class FlurryAdList : public platform::Archivable {
public:
    FlurryAdList() = default;
    explicit FlurryAdList(platform::KeyedUnarchiver& coder)
        : ads(coder.decodeArrayOfObjectsOfClassForKey<FlurryAd>("ads").value_or(std::vector<std::shared_ptr<FlurryAd>>())) {}
    void encodeWithCoder(platform::KeyedArchiver& coder) const override { coder.encodeArrayOfObjectsForKey(ads, "ads"); }
    std::vector<std::shared_ptr<FlurryAd>> ads;
};

// A decimal key of an archived table, when it is a whole number within [0, max].
std::optional<std::int64_t> numberKey(const std::string& key, std::int64_t max) {
    // Only plain digits pass: "", "-1" and "+5" are rejected, and "007" reads as 7.
    if (key.empty() || key.size() > 19 || !std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t value = std::stoll(key);
    // A key above max, such as "256" for an ad block id, is skipped by the callers.
    if (value > max) return std::nullopt;
    return value;
}

}  // namespace

// ---- The two parsers

std::shared_ptr<FlurryAdParser> FlurryAdParser::instance() {
    ParserClassState& state = classState();
    std::shared_ptr<FlurryAdParser> parser;
    {
        std::lock_guard lock(state.mutex);
        // Created under the lock, so concurrent first calls share one parser.
        if (!state.current) {
            state.current = std::make_shared<FlurryAdParser>();
            state.current->watchMemoryWarnings();
        }
        parser = state.current;
    }
    // Called outside the lock, on every call, so the assignment instance is made alongside the
    // parser.
    FlurryAdAssignment::createInstance();
    return parser;
}

std::shared_ptr<FlurryAdParser> FlurryAdParser::oldInstance() {
    ParserClassState& state = classState();
    std::shared_ptr<FlurryAdParser> parser;
    {
        std::lock_guard lock(state.mutex);
        // An archive entry that is missing or is not a FlurryAdParser leaves old null but still
        // counts as loaded.
        if (!state.oldLoaded) {
            if (auto fileCache = FlurryFileCache::instance()) {
                state.old = std::dynamic_pointer_cast<FlurryAdParser>(fileCache->get("adParser"));
                if (state.old) state.old->watchMemoryWarnings();
                state.oldLoaded = true;
            }
        }
        parser = state.old;
    }
    FlurryAdAssignment::createInstance();
    return parser;
}

// Phase 0 means this launch's parse is not done, so lookups keep serving the previous run's data.
bool FlurryAdParser::isAdParserFinished() { return instance()->adParsingPhase() > 0; }

namespace {

std::shared_ptr<FlurryAdParser> servingParser() {
    return FlurryAdParser::isAdParserFinished() ? FlurryAdParser::instance() : FlurryAdParser::oldInstance();
}

}  // namespace

std::shared_ptr<FlurryAdHook> FlurryAdParser::fastHookWithName(const std::string& name) {
    auto parser = servingParser();
    return parser ? parser->hookWithName(name) : nullptr;
}

std::shared_ptr<FlurryAd> FlurryAdParser::fastAdWithHookParentName(const std::string& hook,
                                                                  const std::optional<std::string>& parentName) {
    // Checks the current parser's flag even when the old parser serves the ad; a restored parser
    // starts with the flag false.
    if (!instance()->internetAvailable()) return nullptr;
    auto parser = servingParser();
    return parser ? parser->adWithHookParentName(hook, parentName) : nullptr;
}

std::shared_ptr<platform::Image> FlurryAdParser::fastImageWithCode(std::int64_t code) {
    auto parser = servingParser();
    return parser ? parser->getImageWithCode(code) : nullptr;
}

// ---- Making and archiving

FlurryAdParser::FlurryAdParser() : imageMap_(std::in_place) {}

// The parsing phase is restored as archived, but internetAvailable starts false until it is set
// again.
FlurryAdParser::FlurryAdParser(platform::KeyedUnarchiver& coder)
    : imageMap_(std::in_place),
      versionId_(coder.decodeObjectForKey("versionId").intValue()),
      adParsingPhase_(coder.decodeInt32ForKey("adParsingPhase")),
      internetAvailable_(false) {
    // Table keys are decimal strings: "12" fills block 12, while "abc" or "300" is dropped.
    if (auto blocks = coder.decodeDictionaryOfObjectsOfClassForKey<FlurryAdList>("adBlockMap")) {
        for (auto& [key, list] : *blocks) {
            auto id = numberKey(key, 255);
            if (!id) continue;
            auto& ads = adBlockMap_[std::uint8_t(*id)];
            ads.assign(list->ads.begin(), list->ads.end());
        }
    }
    if (auto hooks = coder.decodeDictionaryOfObjectsOfClassForKey<FlurryAdHook>("hookMap")) {
        for (auto& [name, hook] : *hooks) hookMap_[name] = hook;
    }
    if (auto themes = coder.decodeDictionaryOfObjectsOfClassForKey<FlurryAdTheme>("themeMap")) {
        for (auto& [key, theme] : *themes)
            if (auto id = numberKey(key, 255)) themeMap_[std::uint8_t(*id)] = theme;
    }
    platform::Value codes = coder.decodeDictionaryForKey("imageCodeMap");
    // Keeps only codes up to 65535 that have an integer value, and ignores other entries.
    if (codes.isDictionary()) {
        for (const auto& [key, id] : codes.asDictionary())
            if (auto code = numberKey(key, 0xFFFF); code && id.isInteger()) imageCodeMap_[std::uint16_t(*code)] = id.asInteger();
    }
    platform::Value canvases = coder.decodeDictionaryForKey("canvasMap");
    // A canvasMap that is not a dictionary is ignored.
    if (canvases.isDictionary()) canvasMap_ = canvases;
}

void FlurryAdParser::encodeWithCoder(platform::KeyedArchiver& coder) const {
    // Held for the whole encode, so the tables are archived as one consistent snapshot.
    std::lock_guard lock(mutex_);
    coder.encodeObjectForKey(platform::Value(versionId_.load()), "versionId");
    std::vector<std::pair<std::string, std::shared_ptr<FlurryAdList>>> blocks;
    for (const auto& [id, ads] : adBlockMap_) {
        auto list = std::make_shared<FlurryAdList>();
        // The list type holds mutable pointers; the cast lets the stored records be archived
        // without copying them.
        for (const auto& ad : ads) list->ads.push_back(std::const_pointer_cast<FlurryAd>(ad));
        // Block ids become decimal keys, which numberKey reads back on decoding.
        blocks.emplace_back(std::to_string(id), std::move(list));
    }
    coder.encodeDictionaryOfObjectsForKey(blocks, "adBlockMap");
    coder.encodeObjectForKey(canvasMap_, "canvasMap");
    std::vector<std::pair<std::string, std::shared_ptr<const FlurryAdHook>>> hooks(hookMap_.begin(), hookMap_.end());
    coder.encodeDictionaryOfObjectsForKey(hooks, "hookMap");
    std::vector<std::pair<std::string, std::shared_ptr<const FlurryAdTheme>>> themes;
    for (const auto& [id, theme] : themeMap_) themes.emplace_back(std::to_string(id), theme);
    coder.encodeDictionaryOfObjectsForKey(themes, "themeMap");
    platform::Value codes = platform::Value::dictionary();
    for (const auto& [code, id] : imageCodeMap_) codes.set(std::to_string(code), id);
    coder.encodeObjectForKey(codes, "imageCodeMap");
    coder.encodeInt32ForKey(adParsingPhase_, "adParsingPhase");
}

void FlurryAdParser::watchMemoryWarnings() {
    // The observer keeps only a weak pointer, so it does not keep a released parser alive.
    std::weak_ptr<FlurryAdParser> weak = weak_from_this();
    platform::NotificationCenter::defaultCenter().addObserver(
        shared_from_this(), platform::kApplicationDidReceiveMemoryWarningNotification, nullptr,
        [weak](const platform::Notification&) {
            auto parser = weak.lock();
            if (!parser) return;
            std::lock_guard lock(parser->mutex_);
            // Empties the optional: later getImage calls skip memory and go to the image cache,
            // and cachedImageToMemory stores nothing.
            parser->imageMap_.reset();
        });
}

// ---- Lookups

std::shared_ptr<platform::Image> FlurryAdParser::getImage(std::int64_t imageId) {
    std::shared_ptr<const FlurryAdImage> record;
    {
        // Only the map lookup is done under the lock; the image cache is consulted after the lock
        // is released.
        std::lock_guard lock(mutex_);
        if (imageMap_) {
            auto found = imageMap_->find(imageId);
            if (found != imageMap_->end()) record = found->second;
        }
    }
    auto cache = FlurryImageCache::instance();
    // A hit in memory only refreshes the cache's recency; a miss reads from the cache without
    // filling the map.
    if (record) {
        if (cache) cache->setAsMostRecentlyUsed(imageId);
    } else if (cache) {
        record = cache->get(imageId);
    }
    // Null when neither memory nor the cache holds the id, or when the record has no picture.
    return record ? record->image : nullptr;
}

std::shared_ptr<platform::Image> FlurryAdParser::getImageWithCode(std::int64_t code) {
    std::int64_t imageId;
    {
        std::lock_guard lock(mutex_);
        // Rejected before the 16-bit cast, which would otherwise turn 65536 into 0 and find code
        // 0.
        if (code < 0 || code > 0xFFFF) return nullptr;
        auto found = imageCodeMap_.find(std::uint16_t(code));
        if (found == imageCodeMap_.end()) return nullptr;
        imageId = found->second;
    }
    return getImage(imageId);
}

std::shared_ptr<FlurryAdHook> FlurryAdParser::hookWithName(const std::string& name) {
    std::shared_ptr<const FlurryAdHook> hook;
    std::shared_ptr<const FlurryAdTheme> theme;
    {
        std::lock_guard lock(mutex_);
        auto found = hookMap_.find(name);
        // An unknown name falls back to the hook under the empty name; with neither, or without
        // the hook's theme, no hook is returned.
        if (found == hookMap_.end()) found = hookMap_.find("");
        if (found == hookMap_.end()) return nullptr;
        hook = found->second;
        auto foundTheme = themeMap_.find(hook->themeId);
        if (foundTheme == themeMap_.end()) return nullptr;
        theme = foundTheme->second;
    }
    // Works on copies, so the stored records stay unchanged while the images are attached outside
    // the lock.
    auto resolvedTheme = std::make_shared<FlurryAdTheme>(*theme);
    resolvedTheme->portraitAdImage = getImage(theme->portraitAdImageId);
    resolvedTheme->landscapeAdImage = getImage(theme->landscapeAdImageId);
    // An id of 1 or more must resolve to a picture, and lower ids are not required: a theme with
    // ids 0 and 7 needs only image 7.
    if (theme->landscapeAdImageId >= 1 && !resolvedTheme->landscapeAdImage) return nullptr;
    if (theme->portraitAdImageId >= 1 && !resolvedTheme->portraitAdImage) return nullptr;
    auto resolved = std::make_shared<FlurryAdHook>(*hook);
    resolved->adTheme = std::move(resolvedTheme);
    return resolved;
}

std::shared_ptr<FlurryAd> FlurryAdParser::adWithHookParentName(const std::string& hookName,
                                                               const std::optional<std::string>& parentName) {
    auto hook = hookWithName(hookName);
    if (!hook || !hook->adTheme) return nullptr;
    auto assignment = FlurryAdAssignment::createInstance();
    std::shared_ptr<const FlurryAd> accepted;
    {
        std::lock_guard lock(mutex_);
        auto block = adBlockMap_.find(hook->adBlockId);
        // A missing or empty block gives no ad.
        if (block == adBlockMap_.end() || block->second.empty()) return nullptr;
        auto& rotation = block->second;
        // Each attempt takes the front ad and moves it to the back, so successive lookups cycle
        // through the block. With three ads a, b, c and none accepted, the five attempts try a, b,
        // c, a, b and leave c at the front.
        for (int attempt = 0; attempt < kSelectionAttempts && !accepted; ++attempt) {
            auto ad = rotation.front();
            std::rotate(rotation.begin(), rotation.begin() + 1, rotation.end());
            // The assignment returns the ad to serve under this parent name, or null so the next
            // ad is tried.
            accepted = assignment->assignAdParentName(ad, parentName);
        }
    }
    if (!accepted) return nullptr;
    // The picture goes onto a copy. An ad whose image cannot be found is not served, although the
    // rotation has already moved on.
    auto ad = std::make_shared<FlurryAd>(*accepted);
    ad->adImage = getImage(ad->imageId);
    return ad->adImage ? ad : nullptr;
}

// ---- The delegate

std::shared_ptr<FlurryAdDelegate> FlurryAdParser::adDelegate() const {
    std::lock_guard lock(mutex_);
    return adDelegate_.lock();
}

void FlurryAdParser::setAdDelegate(const std::shared_ptr<FlurryAdDelegate>& delegate) {
    std::lock_guard lock(mutex_);
    adDelegate_ = delegate;
}

// Runs on the caller's thread; the delegate is taken under the mutex and called without it.
void FlurryAdParser::tellDataAvailable(bool available) const {
    auto delegate = adDelegate();
    if (!delegate) return;
    if (available)
        delegate->dataAvailable();
    else
        delegate->dataUnavailable();
}

// Copies an image record from the image cache into the in-memory map, unless a memory warning has
// dropped the map.
void FlurryAdParser::cachedImageToMemory(std::int64_t imageId) {
    auto cache = FlurryImageCache::instance();
    auto record = cache ? cache->get(imageId) : nullptr;
    if (!record) return;
    std::lock_guard lock(mutex_);
    if (imageMap_) (*imageMap_)[imageId] = record;
}

VNX_REGISTER_ARCHIVABLE(FlurryAdParser, "FlurryAdParser");
VNX_REGISTER_ARCHIVABLE(FlurryAdList, "FlurryAdList");
