/*
 * Checks base64 decoding against a table. Spaces, newlines and inner '=' are skipped and missing
 * padding is allowed, while '!', non-ASCII bytes or one leftover character ("T", "TWFuT") give no
 * result. Encoding pads "Ma" to "TWE=" and maps empty to empty.
 */
#include "src/ads/medialets/ads/medialets_base64.h"

#include <gtest/gtest.h>

#include "platform/foundation/data.h"

TEST(MedialetsBase64Test, DecodesLenientlyAndRefusesWhatIsNotBase64) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"TWFu", "Man"},   {"TWE=", "Ma"},       {"TWE", "Ma"},        {"TQ==", "M"},
        {"TWFu!", std::nullopt}, {"TW Fu", "Man"}, {"T\nW=F=u", "Man"}, {"", ""},
        {"T", std::nullopt}, {"TWFuT", std::nullopt}, {"caf\xc3\xa9", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        auto decoded = medialets::dataWithBase64EncodedString(text);
        // Asserting first stops a case before *decoded is read for a refused input.
        ASSERT_EQ(decoded.has_value(), expected.has_value()) << text;
        if (decoded) {
            EXPECT_EQ(platform::stringFromData(*decoded), *expected) << text;
        }
    }
    EXPECT_EQ(medialets::base64Encoding(platform::dataFromString("Ma")), "TWE=");
    EXPECT_EQ(medialets::base64Encoding({}), "");
}
