// Percent encoding of cookie values.
#include <gtest/gtest.h>

#include "src/http/http_cookie_value_encoding.h"

namespace {

platform::HTTPCookie cookieWithValue(const std::string& value) {
    platform::HTTPCookie::Properties p;
    p.name = "c";
    p.value = value;
    p.domain = "127.0.0.1";
    return *platform::HTTPCookie::cookieWithProperties(p);
}

TEST(CookieValue, EncodedValueEscapesTheUTF8Bytes) {
    // Each UTF-8 byte is escaped on its own: é becomes %C3%A9. A literal % becomes %25, and an
    // empty value stays empty.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "plain"},
        {"a b", "a%20b"},
        {"caf\u00e9", "caf%C3%A9"},
        {"100%", "100%25"},
        {"", ""},
    };
    for (const auto& [value, encoded] : cases) EXPECT_EQ(encodedValue(cookieWithValue(value)), encoded) << value;
}

TEST(CookieValue, DecodedValueReadsPlusAsABlankButAnEscapedPlusAsAPlus) {
    // An unescaped + decodes as a blank, while %2B decodes as +. A % without two hex digits after
    // it, or bytes that do not form UTF-8, give nullopt.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"a%20b+c", "a b c"},
        {"1%2B1", "1+1"},
        {"caf%C3%A9", "caf\u00e9"},
        {"plain", "plain"},
        {"100%", std::nullopt},   // a broken escape
        {"%FF", std::nullopt},    // not UTF-8
    };
    for (const auto& [value, decoded] : cases) EXPECT_EQ(decodedValue(cookieWithValue(value)), decoded) << value;
}

// Because % itself is escaped, "%41" and "50%" come back as literal text instead of being decoded
// a second time.
TEST(CookieValue, EncodingThenDecodingGivesTheValueBack) {
    // ("+" is not escaped by the encoding, so a value holding one reads back with a blank.)
    for (std::string value : {"a b", "caf\u00e9 & cr\u00e8me", "%41", "50%"})
        EXPECT_EQ(decodedValue(cookieWithValue(encodedValue(cookieWithValue(value)))), value) << value;
}

}  // namespace
