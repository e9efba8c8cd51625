/*
 * Tests CDataScanner over UTF-8 text: runs from a character set, literal strings, numbers, single
 * characters, scanning up to a delimiter, moving past the end, and C and C++ style comments with
 * the exceptions they throw. All calls share one scan location, so each expectation depends on
 * exactly what the earlier calls consumed.
 */
#include <gtest/gtest.h>

#include "platform/foundation/exception.h"
#include "src/formats/data_scanner.h"

namespace {

CDataScanner scannerOf(std::string_view text) { return CDataScanner(platform::dataFromString(text)); }

TEST(DataScanner, CharactersTextsAndRuns) {
    auto s = scannerOf("  key = 12.5e1x;rest");
    s.skipWhitespace();
    std::string word;
    EXPECT_TRUE(s.scanCharactersFromSet(CDataScanner::characterSet("abcdefghijklmnopqrstuvwxyz"), &word));
    EXPECT_EQ(word, "key");
    // The scanner now stands on a space, so a run from "abc" would be empty, and that counts as
    // failure.
    EXPECT_FALSE(s.scanCharactersFromSet(CDataScanner::characterSet("abc"), &word));  // empty run fails
    EXPECT_TRUE(s.scanUTF8String(" = "));
    platform::Value number;
    // "12.5e1" reads as 125 and stops before 'x', leaving 'x' as the current character.
    EXPECT_TRUE(s.scanNumber(&number));
    EXPECT_EQ(number.asReal(), 125.0);
    EXPECT_EQ(s.currentCharacter(), 'x');
    EXPECT_EQ(s.scanCharacter(), 'x');
    EXPECT_FALSE(s.scanCharacter('!'));
    EXPECT_TRUE(s.scanCharacter(';'));
    // When "zzz" is not found, the call fails without moving, so "rest" remains.
    EXPECT_FALSE(s.scanUpToString("zzz", &word));
    EXPECT_EQ(s.remainingString(), "rest");
    EXPECT_TRUE(s.scanUpToCharactersFromSet(CDataScanner::characterSet("t"), &word));
    EXPECT_EQ(word, "res");
    // Setting a location beyond the data puts the scanner at its end. There both character reads
    // yield 0, and 0 cannot be matched as a character.
    s.setScanLocation(100);
    EXPECT_TRUE(s.isAtEnd());
    EXPECT_EQ(s.currentCharacter(), 0);
    EXPECT_EQ(s.scanCharacter(), 0);
    EXPECT_FALSE(s.scanCharacter(0));
}

TEST(DataScanner, Comments) {
    // The block comment's text excludes its delimiters. The line comment ends at CR LF, and the
    // blank line after it is consumed as well, leaving "next".
    auto s = scannerOf("/* block */// line\r\n\nnext");
    std::string comment;
    EXPECT_TRUE(s.scanCStyleComment(&comment));
    EXPECT_EQ(comment, " block ");
    EXPECT_TRUE(s.scanCPlusPlusStyleComment(&comment));
    EXPECT_EQ(comment, " line");
    EXPECT_EQ(s.remainingString(), "next");
    EXPECT_FALSE(s.scanCStyleComment(&comment));

    // The multi-byte break after "a" ends a line comment just as a newline does, and is consumed
    // with it.
    auto unicodeBreak = scannerOf("//a\xE2\x80\xA8" "b");
    EXPECT_TRUE(unicodeBreak.scanCPlusPlusStyleComment(&comment));
    EXPECT_EQ(comment, "a");
    EXPECT_EQ(unicodeBreak.remainingString(), "b");

    const std::pair<const char*, const char*> faults[] = {
        {"/* open", "Started to scan a C style comment but it wasn't terminated."},
        {"/* a /* b */", "C style comments should not be nested."},
    };
    // Both malformed openings throw NSGenericException with these exact reasons.
    for (const auto& [text, reason] : faults) {
        auto bad = scannerOf(text);
        try {
            bad.scanCStyleComment(&comment);
            ADD_FAILURE() << text;
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.name(), "NSGenericException");
            EXPECT_EQ(e.reason(), reason);
        }
    }
}

}  // namespace
