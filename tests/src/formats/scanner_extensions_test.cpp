// What the JSON library adds to the platform's string scanner: single characters, the
// rest of the string, moving back, comments, and the line-break set.
#include "src/formats/scanner_extensions.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/foundation/exception.h"
#include "src/formats/linebreaks_character_set.h"

namespace {

using platform::Scanner;

// Runs f and returns the reason of the platform::Exception it throws, also checking that the
// exception carries the generic name. It returns a marker string when nothing is thrown, and any
// other exception type escapes and fails the test.
std::string reasonOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.name(), "NSGenericException");
        return e.reason();
    }
    return "<no exception>";
}

TEST(ScannerExtensions, SingleCharactersTheRestAndBacktracking) {
    Scanner scanner("ab c");
    EXPECT_EQ(currentCharacter(scanner), u'a');
    EXPECT_FALSE(scanCharacter(scanner, u'b'));
    EXPECT_TRUE(scanCharacter(scanner, u'a'));
    EXPECT_EQ(scanCharacter(scanner), u'b');
    EXPECT_EQ(scanCharacter(scanner), u' ');  // nothing is skipped before a single character
    EXPECT_EQ(remainingString(scanner), "c");
    // Scanning 'a', 'b' and ' ' left the location at 3, and remainingString did not move it, so
    // backtracking 3 lands exactly on 0. One more step would go below 0, so it throws and the
    // location stays put.
    backtrack(scanner, 3);
    EXPECT_EQ(scanner.scanLocation(), 0u);
    EXPECT_EQ(reasonOf([&] { backtrack(scanner, 1); }), "Backtracked too far.");
    EXPECT_EQ(scanner.scanLocation(), 0u);
    // Location 4 is the end of the four-character string. Both single-character reads return 0
    // there, and a call naming an expected character returns false without moving.
    scanner.setScanLocation(4);
    EXPECT_EQ(currentCharacter(scanner), 0);
    EXPECT_EQ(scanCharacter(scanner), 0);
    EXPECT_FALSE(scanCharacter(scanner, u'c'));
    EXPECT_EQ(scanner.scanLocation(), 4u);
    EXPECT_EQ(remainingString(scanner), "");
}

TEST(ScannerExtensions, CStyleComments) {
    Scanner scanner("  /* note */ value");
    std::string note;
    EXPECT_TRUE(scanCStyleComment(scanner, &note));
    EXPECT_EQ(note, " note ");
    EXPECT_EQ(remainingString(scanner), " value");
    // The leading blanks were skipped before the first comment, but the text that follows is
    // 'value', not an opener, so this call returns false.
    EXPECT_FALSE(scanCStyleComment(scanner));

    struct Case {
        const char* text;
        const char* reason;
    };
    for (const Case& c : {Case{"/* open", "Started to scan a C style comment but it wasn't terminated."},
                          Case{"/* a /* b */", "C style comments should not be nested."}}) {
        Scanner s(c.text);
        EXPECT_EQ(reasonOf([&] { scanCStyleComment(s); }), c.reason) << c.text;
    }
    Scanner starsSkipped("/* a */");
    // With '*' in the skip set, the same well-formed comment is rejected, with a reason that
    // differs from both cases above.
    starsSkipped.setCharactersToBeSkipped(platform::CharacterSet::characterSetWithCharactersInString("*"));
    EXPECT_EQ(reasonOf([&] { scanCStyleComment(starsSkipped); }), "C style comment did not end correctly.");
}

TEST(ScannerExtensions, LineCommentsEndAtAnyLineBreakAndTakeTheRunOfThem) {
    for (const char* lineBreak : {"\n", "\r\n", "\x0C", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"}) {
        // Each break appears twice after the comment, so finding 'next' left over shows that the
        // whole run of breaks is consumed. The returned text leaves out the slashes and stops
        // before the first break.
        Scanner scanner(std::string("// say \"hi\"") + lineBreak + lineBreak + "next");
        std::string text;
        EXPECT_TRUE(scanCPlusPlusStyleComment(scanner, &text));
        EXPECT_EQ(text, " say \"hi\"");
        EXPECT_EQ(remainingString(scanner), "next");
    }
    Scanner last("// to the end");
    EXPECT_TRUE(scanCPlusPlusStyleComment(last));
    EXPECT_EQ(last.scanLocation(), last.length());
}

TEST(ScannerExtensions, TheLineBreakSetHoldsExactlyTheSixLineBreaks) {
    const auto& set = linebreaksCharacterSet();
    for (char32_t c : std::initializer_list<char32_t>{0x0A, 0x0C, 0x0D, 0x85, 0x2028, 0x2029}) EXPECT_TRUE(set.characterIsMember(c)) << std::hex << unsigned(c);
    // The rejected characters are tab, vertical tab, space, and the code points right next to the
    // three higher members.
    for (char32_t c : std::initializer_list<char32_t>{0x09, 0x0B, 0x20, 0x84, 0x2027, 0x202A}) EXPECT_FALSE(set.characterIsMember(c)) << std::hex << unsigned(c);
}

}  // namespace
