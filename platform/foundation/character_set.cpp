/*
 * Builds CharacterSet values around a shared, immutable membership rule. Each factory wraps a
 * lambda, and invertedSet captures the existing rule's shared pointer rather than wrapping a copy
 * of it.
 */
#include "platform/foundation/character_set.h"

#include <algorithm>
#include <vector>

#include "platform/foundation/strings.h"

namespace platform {

CharacterSet::CharacterSet() : CharacterSet(Rule([](char32_t) { return false; })) {}

CharacterSet::CharacterSet(Rule rule) : rule_(std::make_shared<const Rule>(std::move(rule))) {}

CharacterSet CharacterSet::characterSetWithCharactersInString(std::string_view utf8) {
    std::u16string units = utf8ToUTF16(utf8);
    std::vector<char32_t> members;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        // Joins a UTF-16 surrogate pair into one code point. D83D DE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600. A lone surrogate stays a member as its own unit value.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        members.push_back(c);
    }
    // Sorting lets membership use binary_search. A repeated character is harmless.
    std::sort(members.begin(), members.end());
    return CharacterSet([members = std::move(members)](char32_t c) {
        return std::binary_search(members.begin(), members.end(), c);
    });
}

CharacterSet CharacterSet::whitespaceCharacterSet() { return CharacterSet([](char32_t c) { return isWhitespace(c); }); }

CharacterSet CharacterSet::whitespaceAndNewlineCharacterSet() {
    return CharacterSet([](char32_t c) { return isWhitespaceOrNewline(c); });
}

CharacterSet CharacterSet::invertedSet() const {
    return CharacterSet([rule = rule_](char32_t c) { return !(*rule)(c); });
}

}  // namespace platform
