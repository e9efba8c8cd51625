/*
 * Tests platform::Value and its helpers: how strings, numbers and other kinds read as bool, int
 * and double, and how dictionaries keep order and replace keys in place. They also cover lookups
 * that yield null, equality across numeric kinds, description text, the printf-like format
 * function with hostile widths, and numberDescription. Custom ValueObject subclasses are shown to
 * be stored and compared but refused by property list serialization. Each TEST builds its own
 * values, so no test depends on another's state.
 */
#include "platform/foundation/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "platform/foundation/concatenated.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/format.h"
#include "platform/foundation/property_list.h"

using platform::Value;

namespace {

// One input text and the three readings expected of it.
struct Reading {
    const char* text;
    bool boolValue;
    int intValue;
    double doubleValue;
};

TEST(ValueReadings, StringsReadAsThePlatformReadsThem) {
    // The rows show that the readings are not derived from one another. "+0y" is true with value
    // 0, "000" is false, and "-.5" is false yet reads -0.5 as a double. "1e3" reads 1 as an int
    // but 1000 as a double. "99999999999" clamps to 2147483647 as an int while the double keeps
    // the full value.
    const Reading cases[] = {
        {"", false, 0, 0},
        {"YES", true, 0, 0},
        {"yes", true, 0, 0},
        {"true", true, 0, 0},
        {"NO", false, 0, 0},
        {"  -007", true, -7, -7},
        {"000", false, 0, 0},
        {"0001", true, 1, 1},
        {"+0y", true, 0, 0},
        {"12abc", true, 12, 12},
        {"  3.75 apples", true, 3, 3.75},
        {"-.5", false, 0, -0.5},
        {"1e3", true, 1, 1000},
        {"0x1A", false, 0, 0},
        {"inf", false, 0, 0},
        {"99999999999", true, 2147483647, 99999999999.0},
        {"-99999999999", true, -2147483647 - 1, -99999999999.0},
    };
    for (const auto& c : cases) {
        Value v(c.text);
        // Streaming c.text into each expectation names the failing row.
        EXPECT_EQ(v.boolValue(), c.boolValue) << c.text;
        EXPECT_EQ(v.intValue(), c.intValue) << c.text;
        // EXPECT_DOUBLE_EQ accepts values within four ULPs, so -0.5 and 99999999999.0 compare
        // exactly enough.
        EXPECT_DOUBLE_EQ(v.doubleValue(), c.doubleValue) << c.text;
    }
}

TEST(ValueReadings, NumbersAndOtherTypes) {
    EXPECT_TRUE(Value(2).boolValue());
    // A zero double is false, and a double reads as an int by truncation: 3.9 gives 3.
    EXPECT_FALSE(Value(0.0).boolValue());
    EXPECT_EQ(Value(3.9).intValue(), 3);
    EXPECT_EQ(Value(true).intValue(), 1);
    EXPECT_EQ(Value().intValue(), 0);
    // A dictionary has no numeric reading and gives 0.
    EXPECT_EQ(Value::dictionary().doubleValue(), 0);
}

TEST(ValueDictionary, KeepsInsertionOrderAndReplacesInPlace) {
    Value d = Value::dictionary();
    d.set("b", 1);
    d.set("a", 2);
    // Setting "b" again replaces its value but keeps its first position, so the keys stay b, a.
    d.set("b", 3);
    ASSERT_EQ(d.count(), 2u);
    EXPECT_EQ(d.asDictionary().keys(), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(d["b"].intValue(), 3);
    // After removal, a lookup yields null rather than throwing.
    d.remove("b");
    EXPECT_TRUE(d["b"].isNull());
    EXPECT_EQ(d["a"].intValue(), 2);
}

TEST(ValueDictionary, CopiesAreIndependent) {
    Value a = Value::dictionary({{"k", "v"}});
    Value b = a;
    // The copy changes alone: a still holds "v".
    b.set("k", "changed");
    EXPECT_EQ(a["k"].asString(), "v");
    EXPECT_EQ(b["k"].asString(), "changed");
}

TEST(ValueLookup, MissingOrMistypedYieldsNull) {
    Value v = Value::array({Value(1), Value("x")});
    EXPECT_TRUE(v["key"].isNull());
    // Index 5 past the end and index -1 both yield null, as does a string key on an array.
    EXPECT_TRUE(v[5].isNull());
    EXPECT_TRUE(v[-1].isNull());
    EXPECT_EQ(v[1].asString(), "x");
    // asInteger on a string throws platform::Exception, unlike the lenient reading calls.
    EXPECT_THROW(v[1].asInteger(), platform::Exception);
}

TEST(ValueEquality, NumbersCompareByValueAcrossKinds) {
    // Numbers compare by value whatever their kind, a string never equals a number, and dictionary
    // equality ignores key order.
    EXPECT_EQ(Value(1), Value(1.0));
    EXPECT_EQ(Value(true), Value(1));
    EXPECT_NE(Value("1"), Value(1));
    EXPECT_EQ(Value::dictionary({{"a", 1}, {"b", 2}}), Value::dictionary({{"b", 2}, {"a", 1}}));
}

TEST(ValueDescription, MatchesThePlatformForms) {
    Value d = Value::dictionary({{"title", "Top news"}, {"count", 2}, {"items", Value::array({Value("a"), Value(1.5)})}});
    // Each level indents four spaces and keys keep insertion order. "Top news" is quoted while "a"
    // is bare.
    EXPECT_EQ(d.description(), "{\n    title = \"Top news\";\n    count = 2;\n    items = (\n        a,\n        1.5\n    );\n}");
    EXPECT_EQ(Value(0.1).description(), "0.1");
    // Data prints as hex with a space after every four bytes.
    EXPECT_EQ(Value(platform::Data{1, 2, 3, 4, 5}).description(), "<01020304 05>");
}

TEST(Format, PrintfConversionsAndObjects) {
    using platform::format;
    // A null pointer and a null Value both format as "(null)".
    EXPECT_EQ(format("%@", nullptr), "(null)");
    EXPECT_EQ(format("%@", Value()), "(null)");
    EXPECT_EQ(format("%@ and %@", std::string("a"), Value(3)), "a and 3");
    EXPECT_EQ(format("%d|%5d|%-4d|%02x|%X", 42, 7, 3, 10, 255u), "42|    7|3   |0a|FF");
    EXPECT_EQ(format("%.2f %g %%", 3.14159, 0.5), "3.14 0.5 %");
    EXPECT_EQ(format("%ld %lld %lu", 1L, -2LL, 3UL), "1 -2 3");
    // '*' takes width and precision from the arguments: width 4 pads 1 to "   1", and precision 1
    // prints 2.25 as "2.2".
    EXPECT_EQ(format("%*d|%.*f", 4, 1, 1, 2.25), "   1|2.2");
    EXPECT_EQ(format("%s", (const char*)nullptr), "(null)");
    EXPECT_EQ(format("%c%c", 'o', 'k'), "ok");
    // A conversion with no argument left prints 0.
    EXPECT_EQ(format("%d and %d", 1), "1 and 0");
}

TEST(Format, HostileWidthsAndPrecisionsGiveABoundedResult) {
    using platform::format;
    // A format text from a downloaded strings file: the caller's arguments are ordinary.
    const char* formats[] = {
        "Call %@ %999999999d?", "%99999999999d", "%99999999999999999999999999@", "%2147483648s", "%.999999999f",
        "%.99999999999999999999e", "%-99999999999x", "%0999999999999.99999999999g", "%9999999999c", "%.4294967296s",
    };
    for (const char* f : formats) {
        // Widths and precisions far past any sane size still leave the output within 2 × 4096 + 64
        // bytes.
        std::string out = format(f, "555-0100", 7, 2.5);
        EXPECT_LE(out.size(), 2u * 4096 + 64) << f;
    }
    const std::int64_t extremes[] = {INT64_MIN, INT64_MAX, std::int64_t(INT32_MIN), 4294967296LL};
    for (std::int64_t n : extremes) {
        // Widths and precisions given by argument are held to the same bound, even at INT64_MIN
        // and INT64_MAX.
        EXPECT_LE(format("%*d|%.*f", n, 1, n, 1.5).size(), 2u * 4096 + 64) << n;
    }
    // A real read by an integer conversion the text chose: truncated, else the range's end.
    EXPECT_EQ(format("%d|%d|%u|%d|%x", 1e300, -1e300, -2.5, std::nan(""), 2.75),
              "9223372036854775807|-9223372036854775808|18446744073709551614|0|2");
    // Fields of ordinary size are kept as they are.
    EXPECT_EQ(format("%4096d", 1).size(), 4096u);
    // A negative '*' width left-justifies the field, and a negative precision is ignored.
    EXPECT_EQ(format("%*d|%.*s", -3, 1, -1, "abc"), "1  |abc");
}

}  // namespace

namespace {

TEST(ValueDictionary, LargeDictionariesStayOrderedAndFindEveryKey) {
    platform::Dictionary d;
    // The keys k0 to k99 fill the dictionary. Erasing k0 succeeds once, leaving 99 keys with k1
    // first.
    for (int i = 0; i < 100; ++i) d.set(platform::concatenated("k", std::to_string(i)), i);
    d.set("k5", -5);
    ASSERT_TRUE(d.erase("k0"));
    EXPECT_FALSE(d.erase("k0"));
    ASSERT_EQ(d.size(), 99u);
    EXPECT_EQ(d.keys().front(), "k1");
    for (int i = 1; i < 100; ++i) EXPECT_EQ(d.get(platform::concatenated("k", std::to_string(i))).intValue(), i == 5 ? -5 : i);
    EXPECT_TRUE(d.get("k0").isNull());

    // A copy finds its own keys, and changing it leaves the original as it was.
    platform::Dictionary copy = d;
    copy.set("k7", 70);
    copy.set("extra", 1);
    EXPECT_EQ(copy.get("k7").intValue(), 70);
    EXPECT_EQ(copy.get("k99").intValue(), 99);
    EXPECT_EQ(d.get("k7").intValue(), 7);
    EXPECT_FALSE(d.contains("extra"));

    // So does a small dictionary that a large one is assigned to, as it grows on.
    platform::Dictionary assigned{{"small", 1}};
    // Assignment replaces the contents entirely, so "small" is gone. The added keys take the total
    // to 299.
    assigned = d;
    for (int i = 100; i < 300; ++i) assigned.set(platform::concatenated("k", std::to_string(i)), i);
    EXPECT_FALSE(assigned.contains("small"));
    for (int i = 1; i < 300; ++i)
        EXPECT_EQ(assigned.get(platform::concatenated("k", std::to_string(i))).intValue(), i == 5 ? -5 : i);
    // Growing the assigned dictionary leaves the source at 99 keys.
    EXPECT_EQ(d.size(), 99u);
}

TEST(ValueDictionary, BuiltFromEntriesALaterKeyReplacesTheEarlierInItsPlace) {
    for (int n : {3, 12, 40}) {
        SCOPED_TRACE(n);
        platform::Dictionary::Entries entries;
        for (int i = 0; i < n; ++i) entries.emplace_back(platform::concatenated("k", std::to_string(i)), i);
        // The repeated "k1" replaces the earlier value at index 1, so the size stays n.
        entries.emplace_back("k1", -1);
        platform::Dictionary d(std::move(entries));
        ASSERT_EQ(d.size(), std::size_t(n));
        EXPECT_EQ(d.keys()[1], "k1");
        EXPECT_EQ(d.get("k1").intValue(), -1);
        EXPECT_EQ(d.get("k" + std::to_string(n - 1)).intValue(), n - 1);
    }
}

TEST(ValueDescription, NumbersAreShortestRoundTripText) {
    const std::pair<double, const char*> cases[] = {
        {1, "1"}, {-0.5, "-0.5"}, {0.1, "0.1"}, {1e20, "1e+20"}, {1.5e-7, "1.5e-07"}, {123456.789, "123456.789"},
    };
    // Large and small magnitudes switch to exponent form with at least two exponent digits, as
    // 1e+20 and 1.5e-07 show.
    for (const auto& [d, text] : cases) EXPECT_EQ(platform::numberDescription(d), text) << text;
}

}  // namespace

namespace {

// Token is a minimal ValueObject. isEqual is true only for another Token with the same n, since
// dynamic_cast gives null for any other subclass.
struct Token : platform::ValueObject {
    explicit Token(int n) : n(n) {}
    std::string className() const override { return "Token"; }
    bool isEqual(const platform::ValueObject& other) const override {
        auto* t = dynamic_cast<const Token*>(&other);
        return t && t->n == n;
    }
    int n;
};

TEST(ValueObjects, AreKeptComparedAndDescribedButAreNoPropertyList) {
    Value a(std::make_shared<Token>(1));
    Value list = Value::array({a, Value("x")});
    EXPECT_TRUE(list[0].isObject());
    EXPECT_EQ(list[0].objectAs<Token>()->n, 1);
    // objectAs on a value holding no object gives an empty result.
    EXPECT_FALSE(Value("x").objectAs<Token>());
    EXPECT_EQ(list[0], Value(std::make_shared<Token>(1)));
    EXPECT_NE(list[0], Value(std::make_shared<Token>(2)));
    EXPECT_EQ(a.description(), "<Token>");
    // A null shared_ptr makes a null Value.
    EXPECT_TRUE(Value(std::shared_ptr<const platform::ValueObject>()).isNull());
    for (auto format : {platform::PropertyListFormat::XML, platform::PropertyListFormat::Binary,
                        platform::PropertyListFormat::OpenStep}) {
        platform::Error error;
        // An object nested in a dictionary makes serialization fail in every format, each failure
        // setting the error.
        EXPECT_FALSE(platform::PropertyListSerialization::dataFromPropertyList(Value::dictionary({{"k", a}}), format, &error));
        EXPECT_TRUE(error.isSet());
    }
}

}  // namespace
