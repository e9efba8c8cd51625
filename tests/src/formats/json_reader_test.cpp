/*
 * Tests the JSON reader, CJSONDeserializer over CJSONScanner, with a table of inputs. Each input
 * pairs with either the value read or the scanner's error code. Further tests cover error
 * descriptions, empty data, number types and precision, UTF-16 and UTF-32 detection, position
 * restoring, and how values behave once copied. read() picks each case's entry point: the
 * deserializer for whole documents, or a bare scanner for single string or number constants, where
 * strict escape handling can be switched on.
 */
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/foundation/error.h"
#include "platform/foundation/value.h"
#include "src/formats/json_deserializer.h"
#include "src/formats/json_extensions.h"
#include "src/formats/json_scanner.h"

using platform::Value;

namespace {

enum class Entry { Any, Dictionary, Array, StringConstant, NumberConstant };

// errorCode 0 means the read must succeed or quietly find nothing. expected is nullopt where no
// value is read. strict matters only for StringConstant cases.
struct ReadCase {
    Entry entry;
    std::string input;
    std::optional<Value> expected;  // the value read, when the read succeeds
    long errorCode = 0;             // the scanner's code when it fails (0: succeeds)
    bool strict = false;
};

Value array(platform::Array items) { return Value::array(std::move(items)); }

// A scanner that fails yields nullopt. The three deserializer entry points already return an
// optional and pass it through unchanged.
std::optional<Value> read(const ReadCase& c, platform::Error* error) {
    platform::Data data = platform::dataFromString(c.input);
    auto reader = CJSONDeserializer::deserializer();
    switch (c.entry) {
        case Entry::Any: return reader->deserialize(data, error);
        case Entry::Dictionary: return reader->deserializeAsDictionary(data, error);
        case Entry::Array: return reader->deserializeAsArray(data, error);
        case Entry::StringConstant: {
            CJSONScanner scanner(data);
            // With strict escapes, an unknown escape such as \q fails with
            // kJSONScannerStringUnknownEscape. Leniently, the escaped character is kept.
            scanner.setStrictEscapeCodesForTesting(c.strict);
            std::string s;
            if (!scanner.scanJSONStringConstant(&s, error)) return std::nullopt;
            return Value(s);
        }
        case Entry::NumberConstant: {
            CJSONScanner scanner(data);
            Value v;
            if (!scanner.scanJSONNumberConstant(&v, error)) return std::nullopt;
            return v;
        }
    }
    return std::nullopt;
}

// nested(3) is "[[[]]]". nestedValue(3) builds the same value by wrapping an empty array twice.
std::string nested(int depth) { return std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']'); }
Value nestedValue(int depth) {
    Value v = array({});
    for (int i = 1; i < depth; ++i) v = array({v});
    return v;
}

TEST(JSONReader, ReadsEveryCaseToItsValueOrErrorCode) {
    // Rules the table pins down: trailing commas are accepted, and text after the first complete
    // value is ignored, so "1e+5" reads as 1. A repeated key keeps its last value, while a key
    // with no value removes that key along with any earlier value. "xyz" gives neither value nor
    // error. A nested failure reports the outer container's code. An unterminated string reports
    // StringNotStarted. Depth up to kMaximumNestingDepth reads in full, and anything deeper fails
    // like a bad array value.
    const ReadCase cases[] = {
        // Values.
        {Entry::Any, R"({"a":1,"b":[true,false,null],"c":"x"})",
         Value::dictionary({{"a", 1.0}, {"b", array({true, false, nullptr})}, {"c", "x"}})},
        {Entry::Any, " \n\t[ 1 , -2.5 , 3e2 ]", array({1.0, -2.5, 300.0})},
        {Entry::Any, "true", Value(true)},
        {Entry::Any, "null", Value()},
        {Entry::Any, R"("caf\u00e9 \/ \"q\" \\ \b\f\n\r\t")", Value("caf\xC3\xA9 / \"q\" \\ \b\f\n\r\t")},
        {Entry::Any, R"("\ud83d\ude00")", Value("\xF0\x9F\x98\x80")},
        {Entry::Any, R"("\ud83d")", Value("\xEF\xBF\xBD")},                // lone high surrogate
        {Entry::Any, R"("\ud83d\u0041")", Value("\xEF\xBF\xBD" "A")},
        {Entry::Any, R"("\ude00x")", Value("\xEF\xBF\xBD" "x")},            // lone low surrogate
        {Entry::Any, R"("a\u0000b")", Value(std::string("a\0b", 3))},
        {Entry::Any, R"("\q")", Value("q")},                                  // unknown escape, lenient
        {Entry::Any, R"("http:\/\/127.0.0.1\/click?id=12345&\u00e9t\u00e9=\ud83d\ude00")",
         Value("http://127.0.0.1/click?id=12345&\xC3\xA9t\xC3\xA9=\xF0\x9F\x98\x80")},  // long, escaped throughout
        {Entry::Any, R"({"a\/b\/c\/d\/e\/f\/g\/h\/i":"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"})",
         Value::dictionary({{"a/b/c/d/e/f/g/h/i", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"}})},
        {Entry::Any, "\"caf\xC3\xA9\"", Value("caf\xC3\xA9")},
        // Plain text on both sides of the longest string a value keeps in place.
        {Entry::Any, R"({"fourteen_bytes":"fifteen__bytes!","fifteen___bytes":["fourteen_bytes"]})",
         Value::dictionary({{"fourteen_bytes", "fifteen__bytes!"}, {"fifteen___bytes", array({"fourteen_bytes"})}})},
        // Leniencies the ad servers' text relies on.
        {Entry::Any, "[1,2,]", array({1.0, 2.0})},
        {Entry::Any, R"({"a":1,})", Value::dictionary({{"a", 1.0}})},
        {Entry::Any, "1e+5", Value(1.0)},                                     // '+' is not a number byte
        {Entry::Any, "[1] and more", array({1.0})},
        {Entry::Any, R"({"a":1,"a":2})", Value::dictionary({{"a", 2.0}})},
        {Entry::Any, R"({"a":,"b":2})", Value::dictionary({{"b", 2.0}})},     // a key without value is dropped
        {Entry::Any, R"({"a":1,"b":2,"a":,"c":3})", Value::dictionary({{"b", 2.0}, {"c", 3.0}})},  // with its earlier value
        {Entry::Any, R"({"a":1,"a":,"a":3})", Value::dictionary({{"a", 3.0}})},
        {Entry::Any, R"({"a":1,"b":2,"a":,"b":,"a":3,"b":4,"a":})", Value::dictionary({{"b", 4.0}})},
        {Entry::Any, "xyz", std::nullopt},                                     // no value, and no error
        {Entry::Any, " {}", Value::dictionary()},
        {Entry::Dictionary, " {}", std::nullopt, kJSONScannerDictionaryNotStarted},
        // Errors, one per code the reader can reach.
        {Entry::Dictionary, "[]", std::nullopt, kJSONScannerDictionaryNotStarted},
        {Entry::Any, "{1:2}", std::nullopt, kJSONScannerDictionaryKeyFailed},
        {Entry::Any, R"({"a" 1})", std::nullopt, kJSONScannerDictionaryKeyNotTerminated},
        {Entry::Any, R"({"a":"b)", std::nullopt, kJSONScannerDictionaryValueFailed},
        {Entry::Any, R"({"a":[1 2]})", std::nullopt, kJSONScannerDictionaryValueFailed},  // the outer error wins
        {Entry::Any, R"({"a":1 "b":2})", std::nullopt, kJSONScannerDictionaryNotDelimited},
        {Entry::Any, R"({"a":1,)", std::nullopt, kJSONScannerDictionaryNotTerminated},
        {Entry::Any, "{  ", std::nullopt, kJSONScannerDictionaryNotTerminated},
        {Entry::Array, "{}", std::nullopt, kJSONScannerArrayNotStarted},
        {Entry::Any, "[x]", std::nullopt, kJSONScannerArrayValueFailed},
        {Entry::Any, "[tru]", std::nullopt, kJSONScannerArrayValueFailed},
        {Entry::Any, "[,]", std::nullopt, kJSONScannerArrayValueFailed},
        {Entry::Any, "[1 2]", std::nullopt, kJSONScannerArrayNotDelimited},
        {Entry::Any, "[1", std::nullopt, kJSONScannerArrayNotDelimited},
        {Entry::Any, "[1,", std::nullopt, kJSONScannerArrayNotTerminated},
        {Entry::Any, "[", std::nullopt, kJSONScannerArrayNotTerminated},
        {Entry::Any, "'single'", std::nullopt, kJSONScannerStringNotStarted},
        {Entry::StringConstant, "x", std::nullopt, kJSONScannerStringNotStarted},
        {Entry::Any, R"("never closed)", std::nullopt, kJSONScannerStringNotStarted},
        {Entry::Any, R"("ends in escape\)", std::nullopt, kJSONScannerStringNotStarted},
        {Entry::Any, R"("a long string \/ with escapes \/ that never ends)", std::nullopt, kJSONScannerStringNotStarted},
        {Entry::Any, R"("\u00G1")", std::nullopt, kJSONScannerStringNotDecoded},
        {Entry::Any, R"("\u00)", std::nullopt, kJSONScannerStringNotDecoded},
        {Entry::Any, "\"\xFF\"", std::nullopt, kJSONScannerStringNotDecoded},        // not UTF-8
        {Entry::Any, "\"\xC0\xAF\"", std::nullopt, kJSONScannerStringNotDecoded},    // overlong
        {Entry::Any, "\"\xED\xA0\x80\"", std::nullopt, kJSONScannerStringNotDecoded},  // encoded surrogate
        {Entry::Any, "\"\xC3", std::nullopt, kJSONScannerStringNotDecoded},          // cut off inside a character
        {Entry::StringConstant, R"("\q")", std::nullopt, kJSONScannerStringUnknownEscape, true},
        {Entry::NumberConstant, "x", std::nullopt, kJSONScannerNumberFailed},
        // Nesting: deep enough for any real reply, bounded for hostile input.
        {Entry::Any, nested(CJSONScanner::kMaximumNestingDepth), nestedValue(CJSONScanner::kMaximumNestingDepth)},
        {Entry::Any, nested(CJSONScanner::kMaximumNestingDepth + 1), std::nullopt, kJSONScannerArrayValueFailed},
        {Entry::Any, std::string(100000, '['), std::nullopt, kJSONScannerArrayValueFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.substr(0, 60));
        // The preset "stale" error makes both paths write: a failure must replace its domain and
        // code, and a success must leave it unset.
        platform::Error error(std::string("stale"), 99);
        auto value = read(c, &error);
        if (c.errorCode != 0) {
            EXPECT_FALSE(value.has_value());
            EXPECT_EQ(error.domain, kJSONScannerErrorDomain);
            EXPECT_EQ(error.code, c.errorCode);
            // Every failure must also carry a non-empty description.
            EXPECT_FALSE(error.localizedDescription().empty());
            continue;
        }
        EXPECT_FALSE(error.isSet()) << error.description();
        ASSERT_EQ(value.has_value(), c.expected.has_value());
        if (value) {
            EXPECT_EQ(*value, *c.expected) << value->description();
            // The type is checked in addition to equality.
            EXPECT_EQ(value->type(), c.expected->type());
        }
    }
}

// The error's description is the scanner's message, and userInfo holds that single entry.
TEST(JSONReader, ErrorsCarryTheirDescriptionOnly) {
    platform::Error error;
    EXPECT_FALSE(CJSONDeserializer().deserialize(platform::dataFromString("[1 2]"), &error));
    EXPECT_EQ(error.localizedDescription(), "Could not scan array. Array not terminated by a ']' character.");
    EXPECT_EQ(error.userInfo.count(), 1u);

    // Reusing the same Error shows that a second failure overwrites the first description.
    EXPECT_FALSE(CJSONDeserializer().deserialize(platform::dataFromString("{\"a\" 1}"), &error));
    EXPECT_EQ(error.localizedDescription(), "Could not scan dictionary. Key was not terminated with a ':' character.");
}

TEST(JSONReader, EmptyDataFailsInTheReadersDomain) {
    // Each of the three entry points, called through a member pointer, fails on empty data with
    // code -1 in the deserializer's own domain, not the scanner's.
    for (auto read : {&CJSONDeserializer::deserialize, &CJSONDeserializer::deserializeAsDictionary,
                      &CJSONDeserializer::deserializeAsArray}) {
        platform::Error error;
        EXPECT_FALSE((CJSONDeserializer().*read)(platform::Data{}, &error));
        EXPECT_EQ(error, platform::Error(kJSONDeserializerErrorDomain, -1));
    }
    EXPECT_FALSE(dictionaryWithJSONData(platform::Data{}, nullptr));  // no out-argument is fine
}

// Integers come back as reals, and true and false stay booleans.
TEST(JSONReader, NumbersAreDoublesAndBooleansStayBooleans) {
    auto v = dictionaryWithJSONData(platform::dataFromString(R"({"n":7,"t":true,"f":false})"));
    ASSERT_TRUE(v);
    EXPECT_TRUE((*v)["n"].isReal());
    EXPECT_TRUE((*v)["t"].isBool());
    EXPECT_TRUE((*v)["t"].asBool());
    EXPECT_TRUE((*v)["f"].isBool());
    EXPECT_FALSE((*v)["f"].asBool());
}

TEST(JSONReader, NumbersReadAsTheNearestDouble) {
    // Short decimals take a quick path; longer ones and exponents the general one. Both
    // must give what the C library reads.
    const char* texts[] = {"0.1", "-2.5", "3.14159", "0.000000000000001", "123456789012345",
                           "999999999999999.9", "1234567890123456", "9007199254740993", "0.30000000000000004",
                           "1.5e3", "-.5", "7.", "00012"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        auto v = CJSONDeserializer().deserialize(platform::dataFromString(std::string("[") + text + "]"));
        ASSERT_TRUE(v);
        // Every form must equal strtod's result exactly. This includes "9007199254740993", which
        // lies between two doubles, and the bare forms "-.5", "7." and "00012".
        EXPECT_EQ((*v)[0].asReal(), std::strtod(text, nullptr));
    }
    auto negativeZero = CJSONDeserializer().deserialize(platform::dataFromString("[-0]"));
    ASSERT_TRUE(negativeZero);
    // "-0" must keep its sign bit.
    EXPECT_TRUE(std::signbit((*negativeZero)[0].asReal()));
}

// Pads each ASCII character to unitSize bytes, putting the character in the last byte for
// big-endian and the first for little-endian. For example, wide("{", 2, true) is 00 7B.
std::string wide(std::string_view ascii, int unitSize, bool bigEndian) {
    std::string out;
    for (char c : ascii) {
        std::string unit(std::size_t(unitSize), '\0');
        unit[bigEndian ? std::size_t(unitSize - 1) : 0] = c;
        out += unit;
    }
    return out;
}

TEST(JSONReader, DetectsUTF16AndUTF32ByTheirZeroBytes) {
    const std::string text = R"({"a":"b"})";
    // With no byte-order mark, all four encodings must be told apart by where their zero bytes
    // fall.
    for (int unitSize : {2, 4}) {
        for (bool bigEndian : {true, false}) {
            SCOPED_TRACE(unitSize * 10 + bigEndian);
            auto v = CJSONDeserializer().deserializeAsDictionary(platform::dataFromString(wide(text, unitSize, bigEndian)));
            ASSERT_TRUE(v);
            EXPECT_EQ(*v, Value::dictionary({{"a", "b"}}));
        }
    }
    // 00 7B 00 22: UTF-16 big-endian, with a character outside the basic plane.
    std::string utf16 = wide(R"({"k":")", 2, true) + std::string("\xD8\x3D\xDE\x00", 4) + wide(R"("})", 2, true);
    auto v = CJSONDeserializer().deserialize(platform::dataFromString(utf16));
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)["k"], Value("\xF0\x9F\x98\x80"));
}

TEST(JSONReader, FailedScanRestoresThePosition) {
    // A failed scanJSONArray puts the location back where the call began: 0 when a blank comes
    // first, and 1 after the blank is skipped, even though "[1, 2" was read before the missing
    // ']'.
    CJSONScanner scanner(platform::dataFromString(" [1, 2"));
    platform::Value v;
    EXPECT_FALSE(scanner.scanJSONArray(&v));  // blank first: not an array start
    EXPECT_EQ(scanner.scanLocation(), 0u);
    scanner.skipWhitespace();
    EXPECT_FALSE(scanner.scanJSONArray(&v));
    EXPECT_EQ(scanner.scanLocation(), 1u);
}

TEST(JSONReader, ValuesReadOutliveTheReaderAndAreWrittenOnlyWhereChanged) {
    Value kept;
    Value record;
    {
        // The data and the reply go out of scope at the end of this block. The values taken from
        // them must remain readable afterwards.
        platform::Data data = platform::dataFromString(R"({"ads":[{"id":"first ad of the reply","tags":["a","b"]},{"id":"x"}]})");
        auto reply = CJSONDeserializer().deserialize(data);
        ASSERT_TRUE(reply);
        kept = (*reply)["ads"][0]["tags"];
        record = (*reply)["ads"][0];
    }
    // Changes to the copy, including appending to its nested tags, must leave record and kept
    // exactly as they were read.
    Value changed = record;
    changed.set("id", "changed");
    Value tags = changed["tags"];
    tags.append(Value("c"));

    EXPECT_EQ(record["id"].asString(), "first ad of the reply");
    EXPECT_EQ(kept, Value::array({Value("a"), Value("b")}));
    EXPECT_EQ(tags.count(), 3u);
    EXPECT_EQ(changed["id"].asString(), "changed");
}

}  // namespace
