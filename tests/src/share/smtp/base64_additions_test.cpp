/*
 * Checks the base64 helpers: standard and web-safe encoding, encoding wrapped into lines of 72
 * characters ended by CR LF, the size estimate, lenient decoding, and the C-style functions that
 * check the caller's buffer size. Each encoding case is also decoded, so the wrapped text must
 * give back the exact input.
 */
#include "src/share/smtp/base64_additions.h"

#include <gtest/gtest.h>

namespace {

// Copies the characters of the view into platform::Data, so strings holding NULs or high bytes
// compare directly with decoded output.
platform::Data bytes(std::string_view s) { return platform::Data(s.begin(), s.end()); }

TEST(Base64Additions, EncodesWithPaddingAndWrapsFullLinesWithCRLF) {
    struct Case {
        std::string input;
        std::string oneLine;
        std::string wrapped;
    };
    // 54 bytes are 18 three-byte groups, exactly 72 characters; 55 adds one byte that becomes
    // "YQ==" on a second line.
    std::string fiftyFour(54, 'a'), fiftyFive(55, 'a');
    std::string line72 = "";
    // "aaa" encodes to "YWFh", so 18 of them make the 72-character encoding of fifty-four 'a's.
    for (int i = 0; i < 18; ++i) line72 += "YWFh";
    const Case cases[] = {
        {"", "", ""},
        {"f", "Zg==", "Zg=="},                // a last group of one byte: two characters and "=="
        {"fo", "Zm8=", "Zm8="},               // of two bytes: three characters and "="
        {"foo", "Zm9v", "Zm9v"},
        {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
        {fiftyFour, line72, line72 + "\r\n"},  // 72 characters: one full line, ended by CR LF
        {fiftyFive, line72 + "YQ==", line72 + "\r\nYQ=="},
        {std::string("\xfb\xff", 2), "+/8=", "+/8="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.size());
        EXPECT_EQ(encodeBase64ForData(bytes(c.input)), c.oneLine);
        EXPECT_EQ(encodeWrappedBase64ForData(bytes(c.input)), c.wrapped);
        // With wrapping on, the estimate must equal the wrapped length including CR LF: 72 + 2 =
        // 74 for 54 bytes, 74 + 4 = 78 for 55.
        EXPECT_EQ(c.wrapped.size(), EstimateBas64EncodedDataSize(c.input.size(), true));
        EXPECT_EQ(decodeBase64ForString(c.wrapped), bytes(c.input));
    }
    // The web-safe alphabet uses '-' and '_' where the standard one has '+' and '/', and keeps the
    // "=" padding.
    EXPECT_EQ(encodeWebSafeBase64ForData(bytes("\xfb\xff")), "-_8=");
    EXPECT_EQ(decodeWebSafeBase64ForString("-_8="), bytes("\xfb\xff"));
}

TEST(Base64Additions, DecodingSkipsEverythingOutsideTheAlphabetAndStopsAtPadding) {
    struct Case {
        std::string text;
        std::string decoded;
    };
    const Case cases[] = {
        {"Zm9v\r\nYmFy", "foobar"},
        {"Zm 9v\tYm\vFy", "foobar"},                    // blanks count for nothing (never as "A")
        {std::string("Zm9v\0Ym\0Fy", 11), "foobar"},    // nor do NULs
        {"Zm9v\x80\xffYmFy", "foobar"},                  // nor bytes of 128 and above
        {"Zm9v*Ym!Fy", "foobar"},
        {"Zm8=ignored", "fo"},                           // "=" ends the input
        {"Zm9vYg", "foob"},                              // a group cut short gives what it completes
        {"Zm9vY", "foo"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeBase64ForString(c.text), bytes(c.decoded)) << c.text;
}

TEST(Base64Additions, TheCFunctionsRefuseTooLittleRoom) {
    char out[8];
    std::size_t size = 7;
    // Six bytes need 8 characters, so a room of 7 is refused.
    EXPECT_FALSE(Base64EncodeData("foobar", 6, out, &size, false));
    size = 8;
    // On success the size is set to the number of characters written.
    ASSERT_TRUE(Base64EncodeData("foobar", 6, out, &size, false));
    EXPECT_EQ(std::string(out, size), "Zm9vYmFy");
    std::uint8_t decoded[6];
    size = 5;
    // Eight characters decode to 6 bytes, so a room of 5 is refused.
    EXPECT_FALSE(Base64DecodeData("Zm9vYmFy", 8, decoded, &size));
    size = 6;
    ASSERT_TRUE(Base64DecodeData("Zm9vYmFy", 8, decoded, &size));
    EXPECT_EQ(size, 6u);
}

}  // namespace
