/*
 * Serves the built-in images by name. The constructor indexes the compiled-in Base64 text, and
 * dataForKey decodes an image on first request and keeps the bytes, so later requests skip
 * decoding.
 */
#include "src/ads/medialets/ads/mm_resource_expander.h"

#include <utility>

#include "src/ads/medialets/ads/medialets_base64.h"

namespace {

// Name and Base64 text of each file of resources/, written at build time.
constexpr std::pair<const char*, const char*> kBuiltInImages[] = {
#include "medialets/resource_images.inc"
};

}  // namespace

MMResourceExpander::MMResourceExpander() {
    // If a name appears twice, emplace keeps the first entry.
    for (const auto& [name, text] : kBuiltInImages) resourceStrings_.emplace(name, text);
}

std::optional<platform::Data> MMResourceExpander::dataForKey(const std::string& name) {
    if (auto found = resourceData_.find(name); found != resourceData_.end()) return found->second;
    auto text = resourceStrings_.find(name);
    if (text == resourceStrings_.end()) return std::nullopt;
    auto data = medialets::dataWithBase64EncodedString(text->second);
    // A failed decode is not kept, so each request decodes again and again returns nullopt.
    if (data) resourceData_.emplace(name, *data);
    return data;
}
