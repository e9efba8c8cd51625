#include "platform/ui/html_parser_input.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "platform/foundation/text_encoding_decision.h"
#include "platform/foundation/web_encodings.h"

namespace {

using platform::WebEncoding;

// Bytes that put a decoder in every state it has at every offset: random bytes, and text of
// the encoding's own shape (ASCII markup among lead and trail bytes, surrogate pairs and
// lone halves, runs of continuation bytes) with its errors.
std::string testBytes(std::uint32_t seed) {
    std::mt19937 random(seed);
    const std::string pieces[] = {"<p class=\"a\">", " ", "\n", "0", "/", "\x81\x30\x81\x30", "\x81\x30", "\xA4\xA2",
                                  "\x8F\xA1\xA1", "\x8E\xA1", "\x82\xA0", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                  "\x80\x80\x80\x80\x80", "\xE0\x80", "\xF0\x80\x80\x80", "\xFF", "\x3D\xD8\x00\xDE",
                                  "\xD8\x3D\xDE\x00", "\x00\xD8", "\xD8\x00", "\x1B\x24\x42\x30\x21\x1B\x28\x42"};
    std::string bytes;
    while (bytes.size() < 3000) {
        if (random() % 4 == 0) bytes += char(random() % 256);
        else bytes += pieces[random() % std::size(pieces)];
    }
    return bytes;
}

// Converted in slices as small as a few bytes, each encoding's text is the whole conversion's.
TEST(HTMLParserInputTest, ATextConvertedInSlicesIsTheWholeConversion) {
    for (auto encoding = std::uint8_t(WebEncoding::UTF8); encoding <= std::uint8_t(WebEncoding::UTF32LE); ++encoding) {
        auto e = WebEncoding(encoding);
        for (std::uint32_t seed = 1; seed <= 4; ++seed) {
            std::string bytes = testBytes(seed);
            std::string whole = platform::decodedText(bytes, platform::TextEncodingDecision{e});
            for (std::size_t slice : {1, 2, 3, 5, 64}) {
                EXPECT_EQ(platform::html::decodedInSlices(bytes, e, {}, slice), whole)
                    << platform::webEncodingName(e) << ", seed " << seed << ", slices of " << slice;
            }
        }
    }
}

// A conversion looks between slices whether to go on, and told no, gives no text; a page's
// input stopped there is empty.
TEST(HTMLParserInputTest, AConversionStopsBetweenSlicesWhenTold) {
    std::string bytes(std::size_t(1) << 20, '\xE9');
    int asked = 0;
    EXPECT_EQ(platform::html::decodedInSlices(bytes, WebEncoding::Windows1252, [&] { return ++asked < 3; }, 4096),
              std::nullopt);
    EXPECT_EQ(asked, 3);
    asked = 0;
    platform::html::ParserInput input = platform::html::parserInputFor(bytes, "x-user-defined", [&] { return ++asked < 2; });
    EXPECT_TRUE(input.stopped);
    EXPECT_EQ(input.bytes(bytes), "");
    EXPECT_EQ(asked, 2);
    // Asked once a slice: a megabyte is a few dozen looks.
    asked = 0;
    input = platform::html::parserInputFor(bytes, "x-user-defined", [&] { return ++asked > 0; });
    EXPECT_FALSE(input.stopped);
    EXPECT_EQ(asked, int(bytes.size() / platform::html::kConversionSliceBytes) - 1);
}

}  // namespace
