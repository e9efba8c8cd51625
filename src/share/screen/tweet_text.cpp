/*
 * Measures title and link in UTF-16 units and cuts by turning a unit count into a UTF-8 byte
 * offset, so slicing the UTF-8 string never lands inside a character.
 */
#include "src/share/screen/tweet_text.h"

#include "platform/foundation/strings.h"

namespace {
constexpr std::size_t kRoomForTitleAndLink = 135;  // 140 less "..." and ": "
}

std::string prefixOfUTF16Units(std::string_view text, std::size_t units) {
    if (units >= platform::utf16Length(text)) return std::string(text);
    return std::string(text.substr(0, platform::utf8OffsetForUTF16Index(text, units)));
}

std::string composeTweet(std::string_view title, std::string_view link) {
    std::size_t linkLength = platform::utf16Length(link);
    std::string shownTitle(title);
    // Example: a 15-unit link leaves 120 units, so a 130-unit title keeps 120 and gains "...",
    // giving 120 + 3 + 2 + 15 = 140.
    if (linkLength <= kRoomForTitleAndLink && platform::utf16Length(title) > kRoomForTitleAndLink - linkLength)
        shownTitle = prefixOfUTF16Units(title, kRoomForTitleAndLink - linkLength) + "...";
    return shownTitle + ": " + std::string(link);
}

std::string limitTweet(std::string_view text) { return prefixOfUTF16Units(text, kTweetLimit); }
