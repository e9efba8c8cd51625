// MMResourceExpander: the ad library's built-in images (the in-ad browser's toolbar and
// buttons, the standard close button, the promo slider's tab, backgrounds and logos),
// 21 PNG and JPEG files carried inside the library as Base64 text and decoded on first
// use with the library's Base64 decoder. What one expander decoded it keeps.
//
//   MMResourceExpander images;
//   auto png = images.dataForKey("closebtn.png");   // nullopt for a name not built in
//
// One per user (the in-ad browser makes its own); not thread-safe.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/data.h"

class MMResourceExpander {
public:
    MMResourceExpander();

    // Image name to its Base64 text, for every built-in image.
    const std::map<std::string, std::string_view>& resourceStrings() const { return resourceStrings_; }
    // The decoded bytes of the image of that name.
    std::optional<platform::Data> dataForKey(const std::string& name);

private:
    std::map<std::string, std::string_view> resourceStrings_;
    std::map<std::string, platform::Data> resourceData_;
};
