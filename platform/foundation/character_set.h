// CharacterSet: a set of Unicode characters, as the platform's scanners and string
// operations take them: made from the characters of a string, from a rule, or as one of
// the common sets, and inverted. Immutable and cheap to copy; any thread.
//
//   auto digits = platform::CharacterSet::characterSetWithCharactersInString("0123456789");
//   digits.characterIsMember(U'7');   // true
//   digits.invertedSet().characterIsMember(U'7');   // false
#pragma once

#include <functional>
#include <memory>
#include <string_view>

namespace platform {

class CharacterSet {
public:
    using Rule = std::function<bool(char32_t)>;

    // The empty set.
    CharacterSet();
    explicit CharacterSet(Rule rule);

    static CharacterSet characterSetWithCharactersInString(std::string_view utf8);
    // Space, tab and the other horizontal blanks.
    static CharacterSet whitespaceCharacterSet();
    // The blanks plus U+000A-U+000D, U+0085, U+2028 and U+2029.
    static CharacterSet whitespaceAndNewlineCharacterSet();

    bool characterIsMember(char32_t c) const { return (*rule_)(c); }
    CharacterSet invertedSet() const;

private:
    std::shared_ptr<const Rule> rule_;
};

}  // namespace platform
