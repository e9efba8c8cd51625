/*
 * Tests the old-style text property list reader and writer. Most cases write a value, read it back
 * and compare. They cover strings that need quoting or escaping, nested containers, binary data,
 * and the loss of number, boolean and date types, which come back as strings. They also pin down
 * the exact indented output, accept hand-written input with comments, escapes and unquoted words,
 * and check that malformed text fails with a corrupt-data error naming the problem or line. Deep
 * nesting must be refused, and nulls cannot be written.
 */
#include "platform/foundation/old_style_plist.h"

#include <gmock/gmock.h>

namespace platform {
namespace {

using ::testing::HasSubstr;

// Writes then reads a value. If either step fails, it records a test failure and returns a null
// Value, so the caller's comparison fails instead of dereferencing an empty optional. On a write
// failure, "" is read, and that fails as empty input.
Value roundTrip(const Value& v) {
    auto text = writeOldStylePropertyList(v);
    EXPECT_TRUE(text);
    Error error;
    auto back = readOldStylePropertyList(text.value_or(""), &error);
    EXPECT_TRUE(back) << error.description() << "\n" << text.value_or("");
    return back.value_or(Value());
}

TEST(OldStylePlistTest, AwkwardStringsRoundTrip) {
    // Each string contains something a writer could misread on the way back: separators, quotes,
    // backslashes, comment markers, control bytes, non-ASCII text, or words that look like numbers
    // or escapes.
    const std::string cases[] = {
        "",
        "plain",
        "two words",
        " = ",
        "a;b",
        "key = value;",
        "\"quoted\"",
        "back\\slash",
        "line\nbreak\r\n",
        "tab\there",
        std::string("nul\0byte", 8),
        "\x01\x1f\x7f",
        "(){}<>,=;",
        "//not a comment",
        "/*not a comment*/",
        "héllo wörld ✓ 😀",
        "-",
        "1.5e10",
        "\\U00e9 stays literal",
        "$path/to:file.name-1+2_3",
    };
    for (const std::string& s : cases) {
        // Each string is also used as a dictionary key and inside nested arrays and dictionaries,
        // because keys and elements go through different quoting paths.
        EXPECT_EQ(roundTrip(Value(s)), Value(s)) << s;
        // As a key and inside containers too.
        Value dict = Value::dictionary();
        // Builds a dictionary of the form {s: [s, {k: s}]}.
        dict.set(s, Value::array({s, Value::dictionary({{"k", s}})}));
        EXPECT_EQ(roundTrip(dict), dict) << s;
    }
}

TEST(OldStylePlistTest, NestedStructuresAndDataRoundTrip) {
    Value v = Value::dictionary({
        {"modules", Value::array({Value::dictionary({{"type", "rss"}, {"url", "http://127.0.0.1/feed?a=1&b=2"}}),
                                  Value::dictionary({{"type", "album"}, {"tabs", Value::array({})}})})},
        {"empty", Value::dictionary()},
        {"icon", Data{0x89, 0x50, 0x4e, 0x47, 0x00, 0xff}},
        {"nothing", Data{}},
        {"deep", Value::array({Value::array({Value::array({"x"})})})},
    });
    EXPECT_EQ(roundTrip(v), v);
}

// The format has only strings, data, arrays and dictionaries. Integers, reals and dates come back
// as their text, and the boolean only as a string that boolValue() reads as true.
TEST(OldStylePlistTest, WritesNumbersBooleansAndDatesAsStrings) {
    Value v = Value::dictionary({{"n", 25}, {"r", 1.5}, {"b", true}, {"d", Date{978307200}}});
    Value back = roundTrip(v);
    EXPECT_EQ(back["n"], Value("25"));
    EXPECT_EQ(back["r"], Value("1.5"));
    EXPECT_TRUE(back["b"].boolValue());
    // The date written is 978307200 seconds after 1970, which is shown as midnight on 2001-01-01,
    // UTC.
    EXPECT_EQ(back["d"], Value("2001-01-01 00:00:00 +0000"));
}

TEST(OldStylePlistTest, WritesReadableIndentedText) {
    Value v = Value::dictionary({{"title", "Top stories"}, {"tabs", Value::array({"news", "sport"})}});
    // Exact layout: four spaces per level and one entry per line. Text with a space is quoted,
    // plain words are bare, dictionary entries end with ';', and array items are separated by ','
    // with none after the last.
    EXPECT_EQ(writeOldStylePropertyList(v).value(),
              "{\n"
              "    title = \"Top stories\";\n"
              "    tabs = (\n"
              "        news,\n"
              "        sport\n"
              "    );\n"
              "}\n");
}

TEST(OldStylePlistTest, ReadsHandWrittenSamples) {
    // The sample mixes the forms the reader accepts. These are comments of both kinds, quoted and
    // bare keys, a trailing comma in an array, hex data with spaces, \U escapes, a surrogate pair,
    // an octal escape and an unquoted path.
    const char* text = R"(
// The configuration of one tab.
{
    title = "Top stories";   /* shown on the tab */
    "max_stories" = 25;
    tabs = (news, "sport & more", );
    colors = { tint = "#14b869"; };
    icon = < 0001 02ff >;
    escaped = "caf\U00e9 \"quoted\" \101\t!";
    emoji = "\UD83D\UDE00";
    path = /usr/local/bin;
}
)";
    Error error;
    auto v = readOldStylePropertyList(text, &error);
    ASSERT_TRUE(v) << error.description();
    EXPECT_EQ((*v)["title"], Value("Top stories"));
    EXPECT_EQ((*v)["max_stories"], Value("25"));
    EXPECT_EQ((*v)["tabs"], Value::array({"news", "sport & more"}));
    EXPECT_EQ((*v)["colors"]["tint"], Value("#14b869"));
    EXPECT_EQ((*v)["icon"], Value(Data{0, 1, 2, 0xff}));
    // The octal escape \101 reads as 'A', and \U00e9 becomes the UTF-8 é.
    EXPECT_EQ((*v)["escaped"], Value("café \"quoted\" A\t!"));
    EXPECT_EQ((*v)["emoji"], Value("😀"));
    EXPECT_EQ((*v)["path"], Value("/usr/local/bin"));
    // Keys keep the order they have in the text.
    EXPECT_EQ(v->asDictionary().keys().front(), "title");

    // A top-level value need not be a dictionary, and a leading UTF-8 byte order mark is skipped.
    EXPECT_EQ(readOldStylePropertyList("bare").value(), Value("bare"));
    EXPECT_EQ(readOldStylePropertyList("()").value(), Value::array({}));
    EXPECT_EQ(readOldStylePropertyList("\xEF\xBB\xBF{a=b;}").value(), Value::dictionary({{"a", "b"}}));
}

TEST(OldStylePlistTest, MalformedTextFailsWithTheLine) {
    struct Case {
        const char* text;
        const char* problem;
    } cases[] = {
        {"", "empty"},
        {"{ a = b }", "expected ';'"},
        {"{\n a = b;\n c d; }", "line 3"},
        {"{ a = b;", "unterminated dictionary"},
        {"( a b )", "expected ','"},
        {"(a,", "unterminated array"},
        {"\"open", "unterminated string"},
        {"<0g>", "in data"},
        {"<012>", "odd number"},
        {"<01", "unterminated data"},
        {"/* open", "unterminated comment"},
        {"a b", "after the property list"},
        {"{ = b; }", "expected a key"},
        {"\"\\U\"", "without hexadecimal"},
        {"#", "unexpected character"},
    };
    for (const Case& c : cases) {
        Error error;
        EXPECT_FALSE(readOldStylePropertyList(c.text, &error)) << c.text;
        EXPECT_EQ(error.code, kPropertyListReadCorruptError);
        EXPECT_THAT(error.localizedDescription(), HasSubstr(c.problem)) << c.text;
    }
}

TEST(OldStylePlistTest, DeepNestingIsRefusedNotACrash) {
    // Opening 100000 arrays must return failure rather than recursing until the stack runs out.
    // Balanced nesting 100 deep is still accepted, so the limit lies between those depths.
    std::string deep(100000, '(');
    EXPECT_FALSE(readOldStylePropertyList(deep));
    std::string fine = std::string(100, '(') + std::string(100, ')');
    EXPECT_TRUE(readOldStylePropertyList(fine));
}

TEST(OldStylePlistTest, NullsCannotBeWritten) {
    Error error;
    // A null Value has no old-style form, so writing fails with the write-invalid code rather than
    // dropping the entry.
    EXPECT_FALSE(writeOldStylePropertyList(Value::dictionary({{"a", Value()}}), &error));
    EXPECT_EQ(error.code, kPropertyListWriteInvalidError);
}

}  // namespace
}  // namespace platform
