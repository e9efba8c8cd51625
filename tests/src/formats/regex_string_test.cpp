/*
 * Table-driven tests of the regex string functions, which run ICU regular expressions over UTF-8
 * std::string subjects but report and accept ranges in UTF-16 units. run sends one RegexCase to
 * the long-form function of its family, and show renders the result as text, so one table of
 * expected strings covers ranges, optional strings, booleans, lists and replacement counts.
 * Further tests check the short forms' defaults, the remembered first match, and error
 * out-arguments for patterns that do not compile. Others check exceptions for bad ranges and
 * captures, ICU failures while matching, the match time limit, and long subjects.
 */
#include <gtest/gtest.h>
#include <unicode/uregex.h>

#include <string>
#include <vector>

#include "platform/foundation/concatenated.h"
#include "platform/foundation/exception.h"
#include "src/formats/regex_string.h"

using platform::Range;

namespace {

constexpr std::size_t kNotFound = platform::NotFound;

// Every family answers as text, so that one table covers them all.
std::string show(const Range& r) {
    // A not-found range shows the word NotFound instead of its numeric location but keeps its
    // length, so rows still check it; other ranges use Range::description, whose "{6, 3}" form the
    // table relies on.
    return r.location == kNotFound ? "{NotFound, " + std::to_string(r.length) + "}" : r.description();
}
// No result shows as nil and a present string is quoted, so an empty match ("") stays distinct
// from no match.
std::string show(const std::optional<std::string>& s) { return s ? "\"" + *s + "\"" : "nil"; }
std::string show(bool b) { return b ? "YES" : "NO"; }
// Quotes each element and joins with ", ", so {"1", "22"} shows as ["1", "22"].
std::string show(const std::vector<std::string>& v) {
    std::string out = "[";
    for (std::size_t i = 0; i < v.size(); ++i) out += (i ? ", \"" : "\"") + v[i] + "\"";
    return out + "]";
}
// Nested lists render each inner list with the flat form, so two groups of three show as [[...],
// [...]].
std::string show(const std::vector<std::vector<std::string>>& v) {
    std::string out = "[";
    for (std::size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + show(v[i]);
    return out + "]";
}

enum class Family { Range, String, Test, Components, Captures, ArrayOfCaptures, Split, Replace, ReplaceInPlace };

// The fields after expected have defaults so that rows name only what they need: capture 0 is the
// whole match, kWholeStringRange searches everything, and options 0 keeps ICU's defaults.
struct RegexCase {
    const char* what;
    Family family;
    std::string subject;
    std::string regex;
    std::string expected;
    int capture = 0;
    Range range = kWholeStringRange;
    std::string replacement = {};
    std::uint32_t options = 0;
};

// Every call gets the same error pointer so the caller can check it was left clear. ReplaceInPlace
// works on a copy and reports both the count and the new text, for example 2 "a#b#".
std::string run(const RegexCase& c, platform::Error* error) {
    switch (c.family) {
        case Family::Range:
            return show(rangeOfRegexOptionsInRangeCaptureError(c.subject, c.regex, c.options, c.range, c.capture, error));
        case Family::String:
            return show(
                stringByMatchingOptionsInRangeCaptureError(c.subject, c.regex, c.options, c.range, c.capture, error));
        case Family::Test:
            return show(isMatchedByRegexOptionsInRangeError(c.subject, c.regex, c.options, c.range, error));
        case Family::Components:
            return show(componentsMatchedByRegexOptionsRangeCaptureError(c.subject, c.regex, c.options, c.range,
                                                                         c.capture, error));
        case Family::Captures:
            return show(captureComponentsMatchedByRegexOptionsRangeError(c.subject, c.regex, c.options, c.range, error));
        case Family::ArrayOfCaptures:
            return show(
                arrayOfCaptureComponentsMatchedByRegexOptionsRangeError(c.subject, c.regex, c.options, c.range, error));
        case Family::Split:
            return show(componentsSeparatedByRegexOptionsRangeError(c.subject, c.regex, c.options, c.range, error));
        case Family::Replace:
            return show(stringByReplacingOccurrencesOfRegexWithStringOptionsRangeError(c.subject, c.regex,
                                                                                      c.replacement, c.options,
                                                                                      c.range, error));
        case Family::ReplaceInPlace: {
            std::string s = c.subject;
            std::size_t n =
                replaceOccurrencesOfRegexWithStringOptionsRangeError(s, c.regex, c.replacement, c.options, c.range, error);
            return std::to_string(n) + " " + show(std::optional<std::string>(s));
        }
    }
    // Reached only if c.family holds a value outside the enumerators; every listed family returns
    // inside the switch.
    return {};
}

TEST(RegexString, EveryFamilyAnswersItsCases) {
    const std::string hundredAs(100, 'a');
    const RegexCase cases[] = {
        // First match: ranges count UTF-16 units of the whole string.
        {"plain range", Family::Range, "hello world", "wor", "{6, 3}"},
        {"capture range", Family::Range, "key=value", "(\\w+)=(\\w+)", "{4, 5}", 2},
        {"no match", Family::Range, "hello", "z", "{NotFound, 0}"},
        {"group that did not take part", Family::Range, "ac", "a(b)?c", "{NotFound, 0}", 1},
        {"after an accent and an emoji", Family::Range, "Caf\u00e9 \U0001F600 menu", "menu", "{8, 4}"},
        {"after a surrogate pair", Family::Range, "\U0001F600x", "x", "{2, 1}"},
        {"inside a range past an emoji", Family::Range, "ab\U0001F600ab", "ab", "{4, 2}", 0, {2, 4}},
        {"the emoji itself is two units", Family::Range, "a\U0001F600b", "\\x{1F600}", "{1, 2}"},
        {"options reach ICU", Family::Range, "Hello", "hello", "{0, 5}", 0, kWholeStringRange, {},
         UREGEX_CASE_INSENSITIVE},
        {"invalid UTF-8 reads as one replacement unit", Family::Range, "\xff" "abc", "abc", "{1, 3}"},
        {"capture text", Family::String, "<a href=\"x.html\">", "href=\"([^\"]+)\"", "\"x.html\"", 1},
        {"non-participating group gives nothing", Family::String, "ac", "a(b)?c", "nil", 1},
        {"no match gives nothing", Family::String, "abc", "\\d", "nil"},
        {"non-ASCII text", Family::String, "na\u00efve caf\u00e9", "c\\w+", "\"caf\u00e9\""},
        {"empty match is an empty string", Family::String, "abc", "x*", "\"\""},
        {"is matched", Family::Test, "abc", "b", "YES"},
        {"is not matched", Family::Test, "abc", "d", "NO"},
        {"match outside the range does not count", Family::Test, "abc", "a", "NO", 0, {1, 2}},
        {"anchors are relative to the range", Family::Test, "xabc", "^abc$", "YES", 0, {1, 3}},

        // Every match.
        {"components", Family::Components, "a1b22c333", "\\d+", "[\"1\", \"22\", \"333\"]"},
        {"components of a group, empty where it did not take part", Family::Components, "ab a", "a(b)?",
         "[\"b\", \"\"]", 1},
        {"no components", Family::Components, "abc", "\\d", "[]"},
        {"components in a range", Family::Components, "1 2 3 4", "\\d", "[\"2\", \"3\"]", 0, {2, 3}},
        {"components after emoji", Family::Components, "\U0001F600a\U0001F600b", "[ab]", "[\"a\", \"b\"]"},
        {"empty matches advance by a whole character", Family::Components, "\U0001F600", "x*", "[\"\", \"\"]"},
        {"first match's groups", Family::Captures, "2024-05-01 and 2023-01-02", "(\\d+)-(\\d+)-(\\d+)",
         "[\"2024-05-01\", \"2024\", \"05\", \"01\"]"},
        {"first match's groups, one not taking part", Family::Captures, "ac", "a(b)?(c)", "[\"ac\", \"\", \"c\"]"},
        {"no first match", Family::Captures, "abc", "(\\d)", "[]"},
        {"every match's groups", Family::ArrayOfCaptures, "k1=v1;k2=v2", "(\\w+)=(\\w+)",
         "[[\"k1=v1\", \"k1\", \"v1\"], [\"k2=v2\", \"k2\", \"v2\"]]"},
        {"no matches' groups", Family::ArrayOfCaptures, "abc", "(\\d)", "[]"},

        // Splitting.
        {"no trailing empty piece", Family::Split, "a,b,", ",", "[\"a\", \"b\"]"},
        {"leading empty piece", Family::Split, ",a", ",", "[\"\", \"a\"]"},
        {"no match is one piece", Family::Split, "abc", ",", "[\"abc\"]"},
        {"captured separators", Family::Split, "a-b", "(-)", "[\"a\", \"-\", \"b\"]"},
        {"separator group that did not take part", Family::Split, "a-b+c", "(-)|\\+",
         "[\"a\", \"-\", \"b\", \"\", \"c\"]"},
        {"split within a range", Family::Split, "x,a,b,y", ",", "[\"a\", \"b\"]", 0, {2, 3}},
        {"split non-ASCII text", Family::Split, "\u00e9\U0001F600,\u00fc", ",", "[\"\u00e9\U0001F600\", \"\u00fc\"]"},
        {"empty string is one empty piece", Family::Split, "", ",", "[\"\"]"},

        // Replacing.
        {"template groups", Family::Replace, "2024-05-01", "(\\d+)-(\\d+)-(\\d+)", "\"01.05.2024\"", 0,
         kWholeStringRange, "$3.$2.$1"},
        {"no match gives an equal string", Family::Replace, "abc", "z", "\"abc\"", 0, kWholeStringRange, "y"},
        {"every character replaced by nothing", Family::Replace, "abc", ".", "\"\"", 0, kWholeStringRange, ""},
        {"outside the range is dropped", Family::Replace, "aXbXc", "X", "\"-b-\"", 0, {1, 3}, "-"},
        {"no match in a range gives the range's text", Family::Replace, "abcdefg", "z", "\"cde\"", 0, {2, 3}, ""},
        {"escaped dollar", Family::Replace, "price", "price", "\"$5\"", 0, kWholeStringRange, "\\$5"},
        {"output larger than the first buffer", Family::Replace, hundredAs, "a", "\"" + std::string(500, 'a') + "\"",
         0, kWholeStringRange, "$0$0$0$0$0"},
        {"non-ASCII around and in the template", Family::Replace, "\U0001F600a\U0001F600", "a",
         "\"\U0001F600\u00fc\U0001F600\"", 0, kWholeStringRange, "\u00fc"},
        {"in place", Family::ReplaceInPlace, "a1b2", "\\d", "2 \"a#b#\"", 0, kWholeStringRange, "#"},
        {"in place, untouched without a match", Family::ReplaceInPlace, "abc", "\\d", "0 \"abc\"", 0,
         kWholeStringRange, "#"},
        {"in place keeps the text outside the range", Family::ReplaceInPlace, "\U0001F6001\U0001F6002", "\\d",
         "1 \"\U0001F600#\U0001F6002\"", 0, {0, 3}, "#"},
    };
    // The error starts out set to a stale value, so the check below proves that each successful
    // call clears the out-argument rather than leaving it alone.
    for (const auto& c : cases) {
        platform::Error error = platform::Error::withDescription("stale", 1, "left from before");
        EXPECT_EQ(run(c, &error), c.expected) << c.what;
        EXPECT_FALSE(error.isSet()) << c.what << ": " << error.description();
    }
}

// Each short form behaves like its long form with options 0, no error pointer, capture 0 unless
// one is given, and the whole string unless a range is given. The last call replaces only within
// "b-c", so one dash becomes "+" and the count is 1.
TEST(RegexString, ShortFormsSearchTheWholeStringWithoutOptions) {
    EXPECT_EQ(rangeOfRegex("abcabc", "c"), (Range{2, 1}));
    EXPECT_EQ(rangeOfRegexCapture("k=v", "(\\w)=(\\w)", 2), (Range{2, 1}));
    EXPECT_EQ(rangeOfRegexInRange("abcabc", "a", {1, 5}), (Range{3, 1}));
    EXPECT_EQ(stringByMatching("abc123", "\\d+"), "123");
    EXPECT_EQ(stringByMatchingCapture("k=v", "(\\w)=(\\w)", 1), "k");
    EXPECT_EQ(stringByMatchingInRange("a1b2", "\\d", {2, 2}), "2");
    EXPECT_TRUE(isMatchedByRegex("abc", "^a"));
    EXPECT_FALSE(isMatchedByRegexInRange("abc", "^a", {1, 2}));
    EXPECT_EQ(componentsMatchedByRegex("a1b2", "\\d"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(componentsMatchedByRegexCapture("a1b2", "([a-z])(\\d)", 2), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(componentsMatchedByRegexRange("a1b2", "\\d", {2, 2}), (std::vector<std::string>{"2"}));
    EXPECT_EQ(captureComponentsMatchedByRegex("a1", "(\\w)(\\d)"), (std::vector<std::string>{"a1", "a", "1"}));
    EXPECT_EQ(captureComponentsMatchedByRegexRange("a1b2", "(\\w)(\\d)", {2, 2}),
              (std::vector<std::string>{"b2", "b", "2"}));
    EXPECT_EQ(arrayOfCaptureComponentsMatchedByRegex("a1", "(\\w)(\\d)").size(), 1u);
    EXPECT_EQ(arrayOfCaptureComponentsMatchedByRegexRange("a1b2", "(\\w)(\\d)", {0, 2}).size(), 1u);
    EXPECT_EQ(componentsSeparatedByRegex("a b", " "), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(componentsSeparatedByRegexRange("a b c", " ", {2, 3}), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(stringByReplacingOccurrencesOfRegexWithString("a.b", "\\.", "-"), "a-b");
    EXPECT_EQ(stringByReplacingOccurrencesOfRegexWithStringRange("a.b.c", "\\.", "-", {2, 3}), "b-c");
    std::string s = "a.b.c";
    EXPECT_EQ(replaceOccurrencesOfRegexWithString(s, "\\.", "-"), 2u);
    EXPECT_EQ(s, "a-b-c");
    EXPECT_EQ(replaceOccurrencesOfRegexWithStringRange(s, "-", "+", {2, 3}), 1u);
    EXPECT_EQ(s, "a-b+c");
}

// The first match is remembered per subject, but answers must still follow the pattern, capture
// and range of each call. A range query from 9 must find "name=Bob", and a whole-match query after
// capture queries must return "name=Ann", not "Ann".
TEST(RegexString, RepeatedQueriesOnOneSubjectAgree) {
    // The first match of a subject is remembered between calls; every other operation must
    // see through that.
    const std::string s = "name=Ann; name=Bob";
    const char* re = "name=(\\w+)";
    EXPECT_EQ(stringByMatchingCapture(s, re, 1), "Ann");
    EXPECT_EQ(rangeOfRegexCapture(s, re, 1), (Range{5, 3}));
    EXPECT_EQ(componentsMatchedByRegexCapture(s, re, 1), (std::vector<std::string>{"Ann", "Bob"}));
    EXPECT_EQ(stringByMatchingCapture(s, re, 1), "Ann");
    EXPECT_EQ(stringByMatchingInRange(s, re, {9, 9}), "name=Bob");
    EXPECT_EQ(stringByMatching(s, re), "name=Ann");
    EXPECT_EQ(stringByReplacingOccurrencesOfRegexWithString(s, re, "$1"), "Ann; Bob");
    EXPECT_EQ(rangeOfRegex(s, re), (Range{0, 8}));
}

// A pattern that fails to compile makes isRegexValid false and captureCount -1; the non-capturing
// (?:c) does not count toward the two groups. The error's userInfo carries the pattern, options,
// ICU code and name, line, offset, context on each side, and localized texts.
TEST(RegexString, PatternsThatDoNotCompileAnswerEmptyWithTheICUError) {
    EXPECT_FALSE(isRegexValid("(abc"));
    EXPECT_TRUE(isRegexValid("(abc)"));
    EXPECT_EQ(captureCount("(abc"), -1);
    EXPECT_EQ(captureCount("(a)(b)(?:c)"), 2);
    EXPECT_EQ(captureCountForRegex("(a)"), 1);

    platform::Error error;
    EXPECT_EQ(captureCountWithOptionsError("a(b", 0, &error), -1);
    EXPECT_EQ(error.domain, RKLICURegexErrorDomain);
    EXPECT_EQ(error.code, U_REGEX_MISMATCHED_PAREN);
    const platform::Value& info = error.userInfo;
    EXPECT_EQ(info[RKLICURegexRegexKey].stringValue(), "a(b");
    EXPECT_EQ(info[RKLICURegexRegexOptionsKey].intValue(), 0);
    EXPECT_EQ(info[RKLICURegexErrorCodeKey].intValue(), U_REGEX_MISMATCHED_PAREN);
    EXPECT_EQ(info[RKLICURegexErrorNameKey].stringValue(), "U_REGEX_MISMATCHED_PAREN");
    EXPECT_TRUE(info.contains(RKLICURegexLineKey));
    EXPECT_TRUE(info.contains(RKLICURegexOffsetKey));
    EXPECT_EQ(error.localizedDescription(), "There was an error compiling the regular expression.");
    // The failure reason is built from the line, offset and context entries, with "<<HERE>>" at
    // the error position, so the expectation is assembled from those same entries rather than
    // fixed numbers.
    EXPECT_EQ(info[RKLLocalizedFailureReasonKey].stringValue(),
              "The error U_REGEX_MISMATCHED_PAREN occurred at line " + info[RKLICURegexLineKey].stringValue() +
                  ", column " + info[RKLICURegexOffsetKey].stringValue() + ": " +
                  info[RKLICURegexPreContextKey].stringValue() + "<<HERE>>" +
                  info[RKLICURegexPostContextKey].stringValue());
    // The keys come in the documented order.
    std::vector<std::string> keys = info.asDictionary().keys();
    EXPECT_EQ(keys, (std::vector<std::string>{"RKLICURegexRegex", "RKLICURegexRegexOptions", "RKLICURegexErrorCode",
                                              "RKLICURegexErrorName", "RKLICURegexLine", "RKLICURegexOffset",
                                              "RKLICURegexPreContext", "RKLICURegexPostContext",
                                              "NSLocalizedFailureReason", "NSLocalizedDescription"}));

    // Every family answers its empty result, with the same error.
    platform::Error e1, e2, e3, e4;
    // A failed compile gives each family its empty value, a NotFound range, nullopt, an empty list
    // or a zero count, together with an ICU-domain error.
    EXPECT_EQ(rangeOfRegexOptionsInRangeCaptureError("abc", "[", 0, kWholeStringRange, 0, &e1), Range::notFound());
    EXPECT_EQ(stringByReplacingOccurrencesOfRegexWithStringOptionsRangeError("abc", "*", "x", 0, kWholeStringRange, &e2),
              std::nullopt);
    EXPECT_TRUE(componentsSeparatedByRegexOptionsRangeError("abc", "(", 0, kWholeStringRange, &e3).empty());
    std::string s = "abc";
    EXPECT_EQ(replaceOccurrencesOfRegexWithStringOptionsRangeError(s, "(", "x", 0, kWholeStringRange, &e4), 0u);
    for (const auto* e : {&e1, &e2, &e3, &e4}) {
        EXPECT_EQ(e->domain, RKLICURegexErrorDomain);
        EXPECT_NE(e->code, 0);
    }
    // Options ICU does not know are its error too, never an exception.
    platform::Error flags;
    EXPECT_FALSE(isRegexValidWithOptionsError("a", 0x40000000, &flags));
    EXPECT_EQ(flags.code, U_REGEX_INVALID_FLAG);
    // A later success clears the error out-argument.
    EXPECT_TRUE(isRegexValidWithOptionsError("a", 0, &flags));
    EXPECT_FALSE(flags.isSet());
}

// Requires f to throw a platform::Exception with exactly this name and reason; if it does not
// throw, a non-fatal failure is recorded and the test goes on.
void expectException(const std::function<void()>& f, const std::string& name, const std::string& reason) {
    try {
        f();
        ADD_FAILURE() << "no exception: " << reason;
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.name(), name);
        EXPECT_EQ(e.reason(), reason);
    }
}

// Reasons read "*** -[NSString selector]: message", using the short form's selector, with
// NSMutableString for in-place calls. {2, 2} on "abc" ends at 4, past 3; {2, SIZE_MAX-1} wraps
// when summed; a NotFound location is rejected even with length 0. Capture 2 exceeds the single
// group, and -1 is negative.
TEST(RegexString, ProgrammingErrorsRaiseWithTheReceiverAndSelector) {
    expectException([] { rangeOfRegexInRange("abc", "a", {2, 2}); }, "NSRangeException",
                    "*** -[NSString rangeOfRegex:inRange:]: Range or index out of bounds.");
    // Ranges whose end would wrap around are out of bounds too.
    expectException([] { componentsMatchedByRegexRange("abc", "a", {2, SIZE_MAX - 1}); }, "NSRangeException",
                    "*** -[NSString componentsMatchedByRegex:range:]: Range or index out of bounds.");
    expectException([] { isMatchedByRegexInRange("abc", "a", {kNotFound, 0}); }, "NSRangeException",
                    "*** -[NSString isMatchedByRegex:inRange:]: Range or index out of bounds.");
    // Ranges count UTF-16 units: the emoji is two of them.
    EXPECT_NO_THROW(rangeOfRegexInRange("\U0001F600", "x", {0, 2}));
    expectException([] { rangeOfRegexInRange("\U0001F600", "x", {0, 3}); }, "NSRangeException",
                    "*** -[NSString rangeOfRegex:inRange:]: Range or index out of bounds.");
    expectException([] { stringByMatchingCapture("abc", "(a)", 2); }, "NSInvalidArgumentException",
                    "*** -[NSString stringByMatching:capture:]: The capture argument is not valid.");
    expectException([] { componentsMatchedByRegexCapture("abc", "a", -1); }, "NSInvalidArgumentException",
                    "*** -[NSString componentsMatchedByRegex:capture:]: The capture argument is not valid.");
    std::string s = "abc";
    expectException([&] { replaceOccurrencesOfRegexWithStringRange(s, "a", "b", {4, 0}); }, "NSRangeException",
                    "*** -[NSMutableString replaceOccurrencesOfRegex:withString:range:]: Range or index out of bounds.");
    // The bad range raises before any change, so s keeps its text.
    EXPECT_EQ(s, "abc");
}

// "$9" names a group the pattern lacks, so ICU fails during replacement with
// U_INDEX_OUTOFBOUNDS_ERROR. That becomes an RKLICURegexException whose reason holds the selector
// and the error's number and name. Its userInfo holds the pattern and a failure reason without a
// position.
TEST(RegexString, ICUFailuresWhileMatchingRaiseTheRegexException) {
    try {
        stringByReplacingOccurrencesOfRegexWithString("abc", "b", "$9");
        ADD_FAILURE() << "a template naming a missing group must raise";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.name(), "RKLICURegexException");
        EXPECT_EQ(e.reason(), "*** -[NSString stringByReplacingOccurrencesOfRegex:withString:]: ICU regular expression "
                              "error #" + std::to_string(U_INDEX_OUTOFBOUNDS_ERROR) + ", U_INDEX_OUTOFBOUNDS_ERROR.");
        EXPECT_EQ(e.userInfo()[RKLICURegexRegexKey].stringValue(), "b");
        EXPECT_EQ(e.userInfo()[RKLLocalizedFailureReasonKey].stringValue(),
                  "The error U_INDEX_OUTOFBOUNDS_ERROR occurred.");
    }
    // The lock was released: the next operation works.
    EXPECT_EQ(stringByReplacingOccurrencesOfRegexWithString("abc", "b", "$0$0"), "abbc");
}

// The match is cut off at a time limit and raised as an RKLICURegexException; only the
// U_REGEX_TIME_OUT name is looked for in the reason. Afterwards the same pattern, given a subject
// holding that character, matches it, showing the cached pattern is still usable.
TEST(RegexString, AMatchThatWouldRunForEverTimesOutAsAnICUFailure) {
    // An empty group repeated lazily before a character that is not there never ends in ICU.
    const std::string endless = "()*?\x15|";
    try {
        isMatchedByRegexOptionsInRangeError("", endless, UREGEX_DOTALL, kWholeStringRange, nullptr);
        ADD_FAILURE() << "the match must stop at the time limit";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.name(), "RKLICURegexException");
        EXPECT_NE(e.reason().find("U_REGEX_TIME_OUT"), std::string::npos) << e.reason();
    }
    // The cache is sound: the same compiled pattern on another subject, and others, match as ever.
    EXPECT_EQ(stringByMatchingOptionsInRangeCaptureError("\x15", endless, UREGEX_DOTALL, kWholeStringRange, 0, nullptr),
              "\x15");
    EXPECT_EQ(stringByReplacingOccurrencesOfRegexWithString("abc", "b", "$0$0"), "abbc");
}

// A thousand words, each followed by " é ", make a long non-ASCII subject. A short subject is
// queried in between, and each subject must still be recognised by its own text.
TEST(RegexString, LongSubjectsGoThroughTheGrowingBuffer) {
    std::string longText;
    for (int i = 0; i < 1000; ++i) longText += platform::concatenated("w", std::to_string(i), " \u00e9 ");
    auto words = componentsMatchedByRegex(longText, "w\\d+");
    ASSERT_EQ(words.size(), 1000u);
    EXPECT_EQ(words.back(), "w999");
    // Alternate with a short subject and back: each is recognised by its text.
    EXPECT_EQ(stringByMatching("w7", "w\\d+"), "w7");
    // The range is the last ten UTF-16 units: three from the previous " é " and seven from "w999 é
    // ", so w999 starts at the length minus 7.
    Range last = rangeOfRegexInRange(longText, "w999", {platform::utf16Length(longText) - 10, 10});
    EXPECT_EQ(last.location, platform::utf16Length(longText) - 7);  // "w999 é " ends it
    auto pieces = componentsSeparatedByRegex(longText, " \u00e9 ");
    EXPECT_EQ(pieces.size(), 1000u);
    // Enough matches to move the range list off the stack.
    std::string many(5000, 'x');
    EXPECT_EQ(componentsMatchedByRegex(many, "x").size(), 5000u);
    // Splitting on "(x)" yields an empty piece before each x plus the captured "x", and the empty
    // trailing piece is dropped: 5000 + 5000 = 10000.
    EXPECT_EQ(componentsSeparatedByRegex(many, "(x)").size(), 10000u);
}

}  // namespace
