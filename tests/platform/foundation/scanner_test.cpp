// The platform's string scanner: locations in UTF-16 units, skipped characters, runs of
// a set, texts up to a mark, and reads that fail without moving.
#include "platform/foundation/scanner.h"

#include <gtest/gtest.h>

#include "platform/foundation/exception.h"

namespace {

using platform::CharacterSet;
using platform::Scanner;

TEST(Scanner, ReadsTextsAndRunsSkippingBlanksFirst) {
    Scanner scanner("  width = 320;\n");
    std::string name, value;
    EXPECT_TRUE(scanner.scanUpToString(" =", &name));
    EXPECT_EQ(name, "width");
    EXPECT_FALSE(scanner.scanString(";"));
    EXPECT_EQ(scanner.scanLocation(), 7u);  // a failed read moves nothing
    EXPECT_TRUE(scanner.scanString("="));
    EXPECT_TRUE(scanner.scanCharactersFromSet(CharacterSet::characterSetWithCharactersInString("0123456789"), &value));
    EXPECT_EQ(value, "320");
    EXPECT_FALSE(scanner.isAtEnd());
    EXPECT_TRUE(scanner.scanString(";"));
    EXPECT_TRUE(scanner.isAtEnd());  // only a newline is left
    EXPECT_FALSE(scanner.scanUpToString("x"));
}

TEST(Scanner, CountsLocationsInUTF16UnitsAndReadsEveryCharacterWhole) {
    Scanner scanner("\xC3\xA9\xF0\x9F\x98\x80!");  // é, an emoji (two units), !
    scanner.setCharactersToBeSkipped(std::nullopt);
    std::string run;
    EXPECT_TRUE(scanner.scanUpToCharactersFromSet(CharacterSet::characterSetWithCharactersInString("!"), &run));
    EXPECT_EQ(run, "\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(scanner.scanLocation(), 3u);
    EXPECT_EQ(scanner.length(), 4u);
    EXPECT_THROW(scanner.setScanLocation(5), platform::Exception);
}

TEST(Scanner, UpToATextThatDoesNotOccurReadsToTheEnd) {
    Scanner scanner("abc");
    std::string out;
    EXPECT_TRUE(scanner.scanUpToString("z", &out));
    EXPECT_EQ(out, "abc");
    EXPECT_TRUE(scanner.isAtEnd());
}

}  // namespace
