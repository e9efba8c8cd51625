/*
 * Tests string helpers that store text as UTF-8 but measure and index it in UTF-16 units: lengths,
 * index and offset mapping, substrings, search, comparison, replacing, splitting, trimming and
 * case mapping. Invalid UTF-8 reads as one U+FFFD per bad byte, and half a surrogate pair taken
 * alone becomes U+FFFD. Indexes or ranges past the end throw an Exception named kRangeException.
 * Case-insensitive search and comparison use full case folding, so a single character can match
 * several.
 */
#include "platform/foundation/strings.h"

#include <gtest/gtest.h>

#include "platform/foundation/exception.h"

namespace platform {
namespace {

// "a", U+1F600 (two UTF-16 units, four UTF-8 bytes), "b".
const std::string kEmoji = "a\U0001F600b";

TEST(StringsUTF16, LengthsCountUTF16Units) {
    struct Case { std::string text; std::size_t length; };
    const Case cases[] = {
        {"", 0}, {"abc", 3}, {"caf\u00e9", 4}, {"\u20ac", 1}, {"\U0001F600", 2}, {kEmoji, 4},
        {"\xff", 1},            // an invalid byte reads as one U+FFFD
        {"\xe2\x82", 2},        // a truncated sequence: one U+FFFD per byte
    };
    // The text labels the failing case.
    for (const Case& c : cases) EXPECT_EQ(utf16Length(c.text), c.length) << c.text;
}

TEST(StringsUTF16, IndexesMapToByteOffsetsAndBack) {
    // a=0 / pair=1,2 / b=3 ; bytes: a=0, emoji=1..4, b=5
    EXPECT_EQ(utf8OffsetForUTF16Index(kEmoji, 0), 0u);
    EXPECT_EQ(utf8OffsetForUTF16Index(kEmoji, 1), 1u);
    EXPECT_EQ(utf8OffsetForUTF16Index(kEmoji, 2), 1u);  // inside the pair: its start
    EXPECT_EQ(utf8OffsetForUTF16Index(kEmoji, 3), 5u);
    // Index 4, one past the last unit, maps to the byte length 6. Index 5 gives NotFound rather
    // than throwing.
    EXPECT_EQ(utf8OffsetForUTF16Index(kEmoji, 4), 6u);
    EXPECT_EQ(utf8OffsetForUTF16Index(kEmoji, 5), NotFound);

    EXPECT_EQ(utf16IndexForUTF8Offset(kEmoji, 0), 0u);
    EXPECT_EQ(utf16IndexForUTF8Offset(kEmoji, 3), 1u);  // inside the emoji's bytes
    EXPECT_EQ(utf16IndexForUTF8Offset(kEmoji, 5), 3u);
    // Byte offset 6, the end, maps to UTF-16 length 4. Offset 7 gives NotFound.
    EXPECT_EQ(utf16IndexForUTF8Offset(kEmoji, 6), 4u);
    EXPECT_EQ(utf16IndexForUTF8Offset(kEmoji, 7), NotFound);
}

TEST(StringsUTF16, ConversionRoundTripsAndReplacesLoneSurrogates) {
    std::string text = "x\u00e9\u20ac\U0001F600";
    EXPECT_EQ(utf16ToUTF8(utf8ToUTF16(text)), text);
    // U+1F600 becomes the pair 0xD83D 0xDE00, so the 3-character string becomes 4 units.
    EXPECT_EQ(utf8ToUTF16(kEmoji), (std::u16string{u'a', 0xD83D, 0xDE00, u'b'}));
    // A high surrogate with nothing after it and a low surrogate with nothing before it each
    // become U+FFFD.
    EXPECT_EQ(utf16ToUTF8(std::u16string{u'a', 0xD83D}), "a\uFFFD");
    EXPECT_EQ(utf16ToUTF8(std::u16string{0xDE00, u'b'}), "\uFFFDb");
    EXPECT_TRUE(isValidUTF8(text));
    EXPECT_FALSE(isValidUTF8("\xc0\xaf"));      // overlong "/"
    EXPECT_FALSE(isValidUTF8("\xed\xa0\x80"));  // encoded surrogate
    // Long ASCII runs around the fault or the character, at every offset from a word's start.
    for (std::size_t before = 0; before < 9; ++before) {
        // Three cases per offset: a bad byte after the prefix, a sequence cut short at the very
        // end, and a valid three-byte euro sign that must not be flagged.
        std::string ascii(before, 'a');
        EXPECT_FALSE(isValidUTF8(ascii + "\xff" + "0123456789")) << before;
        EXPECT_FALSE(isValidUTF8(ascii + "0123456789" + "\xe2\x82")) << before;  // cut short at the end
        EXPECT_TRUE(isValidUTF8(ascii + "\xe2\x82\xac" + "0123456789")) << before;
    }
}

// A Range is {location, length} in UTF-16 units. {1, 2} covers both halves of the pair and yields
// the whole emoji. {2, 2} starts on the low half, which becomes U+FFFD, followed by "b".
TEST(StringsUTF16, SubstringsTakeUTF16Ranges) {
    struct Case { Range range; std::string expected; };
    const Case cases[] = {
        {{0, 1}, "a"}, {{1, 2}, "\U0001F600"}, {{3, 1}, "b"}, {{0, 4}, kEmoji}, {{4, 0}, ""},
        {{1, 1}, "\uFFFD"},       // half a pair
        {{2, 2}, "\uFFFDb"},
    };
    for (const Case& c : cases) EXPECT_EQ(substringWithRange(kEmoji, c.range), c.expected) << c.range.description();
    // Index 3 is just past the pair, so "from 3" is "b" and "to 3" is "a" plus the emoji.
    EXPECT_EQ(substringFromIndex(kEmoji, 3), "b");
    EXPECT_EQ(substringToIndex(kEmoji, 3), "a\U0001F600");
    // characterAtIndex returns a UTF-16 unit, so the two halves of a pair come back separately.
    EXPECT_EQ(characterAtIndex(kEmoji, 1), char16_t(0xD83D));
    EXPECT_EQ(characterAtIndex(kEmoji, 2), char16_t(0xDE00));
    EXPECT_EQ(characterAtIndex("caf\u00e9", 3), char16_t(0xE9));
}

TEST(StringsUTF16, OutOfBoundsIsARangeException) {
    // Only an Exception is caught; anything else thrown escapes and fails the test, and an
    // Exception of another name fails the EXPECT.
    auto expectRangeException = [](auto f) {
        try {
            f();
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.name(), kRangeException);
        }
    };
    // {3, 2} ends at 5, past kEmoji's length of 4. On "abc", {4, 0} starts past the end even with
    // zero length. rangeOfString checks its search range {2, 5} against the text as well.
    expectRangeException([] { substringWithRange(kEmoji, {3, 2}); });
    expectRangeException([] { substringWithRange("abc", {4, 0}); });
    expectRangeException([] { substringFromIndex("abc", 4); });
    expectRangeException([] { characterAtIndex(kEmoji, 4); });
    expectRangeException([] { rangeOfString("abc", "a", 0, {2, 5}); });
}

// A length of NotFound in `all` is accepted and searches to the end, whereas a finite range past
// the end throws. AnchoredSearch combined with BackwardsSearch anchors at the end, so "WORLD"
// matches at {6, 5}. The range {6, 4} covers only "worl", so "world" cannot fit. An empty target
// finds nothing.
TEST(StringsSearch, RangeOfStringTable) {
    struct Case { std::string text, target; unsigned options; Range searchRange; Range expected; };
    const Range all{0, NotFound};
    const Case cases[] = {
        {"hello world", "o", 0, all, {4, 1}},
        {"hello world", "o", BackwardsSearch, all, {7, 1}},
        {"hello world", "O", 0, all, Range::notFound()},
        {"hello world", "WORLD", CaseInsensitiveSearch, all, {6, 5}},
        {"hello world", "hello", AnchoredSearch, all, {0, 5}},
        {"hello world", "world", AnchoredSearch, all, Range::notFound()},
        {"hello world", "WORLD", AnchoredSearch | BackwardsSearch | CaseInsensitiveSearch, all, {6, 5}},
        {"hello world", "o", 0, {5, 6}, {7, 1}},
        {"hello world", "world", 0, {6, 4}, Range::notFound()},
        {"hello", "", 0, all, Range::notFound()},
        {"", "a", 0, all, Range::notFound()},
        // Ranges count UTF-16 units: the emoji takes two.
        {"\U0001F600 menu", "menu", 0, all, {3, 4}},
        {"Caf\u00e9 \U0001F600 MENU", "menu", CaseInsensitiveSearch, all, {8, 4}},
        {"x\u00c9t\u00c9", "\u00e9", CaseInsensitiveSearch | BackwardsSearch, all, {3, 1}},
        // Full case folding: "ß" folds to "ss", and a match covers whole characters only.
        {"Die Stra\u00dfe", "STRASSE", CaseInsensitiveSearch, all, {4, 6}},
        {"STRASSE", "\u00df", CaseInsensitiveSearch, all, {4, 2}},
        {"\u00df", "s", CaseInsensitiveSearch, all, Range::notFound()},
        {"\u212a", "k", CaseInsensitiveSearch, all, {0, 1}},  // KELVIN SIGN
    };
    // In "Die Straße", ß at index 8 folds to "ss", so "STRASSE" matches from 4 to the end of ß, a
    // length of 6. A match must cover ß whole, so "s" alone finds nothing. U+212A folds to k, so
    // it matches "k".
    for (const Case& c : cases)
        EXPECT_EQ(rangeOfString(c.text, c.target, c.options, c.searchRange), c.expected)
            << c.text << " / " << c.target << " / " << c.options;
}

// Without options, ordering is by UTF-16 unit. 'a' (0x61) sorts after 'B' (0x42). U+FFFD is the
// single unit 0xFFFD, which sorts after U+1F600's first unit 0xD83D even though its code point is
// smaller.
TEST(StringsSearch, CompareInUTF16OrderWithOptionalFolding) {
    struct Case { std::string a, b; unsigned options; int expected; };
    const Case cases[] = {
        {"a", "b", 0, -1}, {"b", "a", 0, 1}, {"abc", "abc", 0, 0}, {"ab", "abc", 0, -1},
        {"a", "B", 0, 1},  // literal: 'a' sorts after 'B'
        {"a", "B", CaseInsensitiveSearch, -1},
        {"HeLLo", "hello", CaseInsensitiveSearch, 0},
        {"\u00c9t\u00e9", "\u00e9T\u00c9", CaseInsensitiveSearch, 0},
        {"stra\u00dfe", "STRASSE", CaseInsensitiveSearch, 0},
        // UTF-16 order, not code-point order: U+FFFD sorts after a surrogate pair.
        {"\uFFFD", "\U0001F600", 0, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(compare(c.a, c.b, c.options), c.expected) << c.a << " vs " << c.b;
    // The strings differ first at c against d, so the result is -1.
    EXPECT_EQ(caseInsensitiveCompare("ABC", "abd"), -1);
    EXPECT_TRUE(equalsIgnoringCase("Content-Type", "content-type"));
    EXPECT_TRUE(hasPrefix("http://x", "http:"));
    // A prefix longer than the string gives false, not an error.
    EXPECT_FALSE(hasPrefix("ht", "http"));
    EXPECT_TRUE(hasSuffix("feed.xml", ".xml"));
    EXPECT_FALSE(hasSuffix("xml", "feed.xml"));
}

// Matches are replaced left to right without overlap: in "aaa", the first "aa" becomes "b" and the
// last "a" stays.
TEST(StringsBuild, ReplaceOccurrences) {
    EXPECT_EQ(replaceOccurrences("a.b.c", ".", "-"), "a-b-c");
    EXPECT_EQ(replaceOccurrences("aaa", "aa", "b"), "ba");
    // An empty target leaves the text unchanged.
    EXPECT_EQ(replaceOccurrences("abc", "", "x"), "abc");
    EXPECT_EQ(replaceOccurrences("1 &GT; 0 &gt; -1", "&gt;", ">", CaseInsensitiveSearch), "1 > 0 > -1");
    // Case-insensitive matching also hits the capital Ä, and the emoji after it passes through
    // intact.
    EXPECT_EQ(replaceOccurrences("\u00c4rger \u00e4rger \U0001F600", "\u00e4", "a", CaseInsensitiveSearch),
              "arger arger \U0001F600");
}

// split keeps empty parts at the start, at the end and between adjacent separators. An empty or
// absent separator returns the whole text as one part. For every non-empty separator, join
// rebuilds the original text.
TEST(StringsBuild, SplitAndJoin) {
    struct Case { std::string text, separator; std::vector<std::string> parts; };
    const Case cases[] = {
        {"a,,b", ",", {"a", "", "b"}}, {"", ",", {""}}, {",a,", ",", {"", "a", ""}},
        {"abc", "", {"abc"}}, {"a::b::", "::", {"a", "b", ""}}, {"no separator", ";", {"no separator"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(split(c.text, c.separator), c.parts) << c.text;
        if (!c.separator.empty()) {
            EXPECT_EQ(join(c.parts, c.separator), c.text);
        }
    }
}

// trimWhitespace keeps newline characters, while trimWhitespaceAndNewlines removes them too. Both
// recognise Unicode blanks such as U+00A0, U+2003 and U+3000. U+2028 counts as a newline, not as
// whitespace.
TEST(StringsBuild, Trimming) {
    EXPECT_EQ(trimWhitespace(" \t a b \n"), "a b \n");
    EXPECT_EQ(trimWhitespaceAndNewlines(" \t a b \r\n"), "a b");
    EXPECT_EQ(trimWhitespace("\u00a0x\u2003"), "x");                      // no-break and em spaces
    EXPECT_EQ(trimWhitespaceAndNewlines("\u2028\u0085x\u2029\v\f"), "x");
    EXPECT_EQ(trimWhitespace("\u2028x"), "\u2028x");                      // a line separator is a newline
    EXPECT_EQ(trimWhitespaceAndNewlines(" \n\t "), "");
    EXPECT_EQ(trimWhitespaceAndNewlines(" caf\u00e9 \t"), "caf\u00e9");              // kept character beyond ASCII at the end
    EXPECT_EQ(trimWhitespaceAndNewlines("x\u00a0y\u3000 \n"), "x\u00a0y");         // a wide blank behind ASCII ones
    EXPECT_EQ(trimWhitespaceAndNewlines("x\xff "), "x\xff");                         // a byte that is no character stays
    // Any character in the set is stripped from both ends. Characters are compared whole, so the
    // two-byte « and » are removed as units. An empty set trims nothing.
    EXPECT_EQ(trimCharacters("--x-y--", "-"), "x-y");
    EXPECT_EQ(trimCharacters("\u00abquote\u00bb", "\u00bb\u00ab"), "quote");
    EXPECT_EQ(trimCharacters("abc", ""), "abc");
}

// Mappings can change length and depend on context: ß upper-cases to "SS", and a sigma at the end
// of a word lowers to the final form.
TEST(StringsBuild, CaseMappings) {
    EXPECT_EQ(lowercase("\u00c0B\u00c7"), "\u00e0b\u00e7");
    EXPECT_EQ(uppercase("stra\u00dfe"), "STRASSE");
    EXPECT_EQ(lowercase("\u03a3\u0391\u03a3"), "\u03c3\u03b1\u03c2");  // final sigma
    // capitalized upper-cases the first letter of each word and lowers the rest. Words break at
    // spaces, tabs and newlines but not at '-', so "bar-baz" becomes "Bar-baz".
    EXPECT_EQ(capitalized("hello wORLD\tfoo\nbar-baz"), "Hello World\tFoo\nBar-baz");
    EXPECT_EQ(capitalized("  \u00e9t\u00c9 "), "  \u00c9t\u00e9 ");
    EXPECT_EQ(capitalized("\u03a3\u0391\u03a3"), "\u03a3\u03b1\u03c2");
}

// description prints "{location, length}"; end() is location plus length, so 3 + 4 = 7.
TEST(StringsRange, Description) {
    EXPECT_EQ((Range{3, 4}).description(), "{3, 4}");
    EXPECT_FALSE(Range::notFound().found());
    EXPECT_EQ((Range{3, 4}).end(), 7u);
}

}  // namespace
}  // namespace platform
