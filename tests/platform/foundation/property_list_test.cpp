/*
 * Tests PropertyListSerialization across XML, binary and OpenStep forms. Values of every type
 * round-trip with dictionary key order kept, and nulls are refused by every writer. The binary
 * writer must handle each integer, count, reference and offset width, store a repeated string
 * once, and keep dates exact. XML dates are whole seconds clamped to years 0 through 9999.
 * Corrupt, truncated, NUL-bearing, cyclic or very deeply nested input must fail with
 * kPropertyListReadCorruptError. The file helpers report the format read and use different error
 * domains for a missing file and bad content.
 */
#include "platform/foundation/property_list.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/foundation/file_system.h"
#include "platform/foundation/sandbox.h"
#include "tests/support/temp_home.h"

namespace platform {
namespace {

using ::testing::HasSubstr;

// One value of each type. The string needs XML escaping. The large integer is 2^53 + 1, which a
// double cannot hold exactly, and nested keys z before a check that order is kept, not sorted.
Value sample() {
    Value v = Value::dictionary({
        {"string", "héllo <&> \"quoted\"\n"},
        {"empty", ""},
        {"integer", 42},
        {"negative", -7},
        {"large", 9007199254740993LL},
        {"real", 0.1},
        {"yes", true},
        {"no", false},
        {"data", Data{0, 1, 2, 0xff}},
        {"date", Date{1262304000}},
        {"array", Value::array({1, "two", Value::array({}), Value::dictionary()})},
        {"nested", Value::dictionary({{"z", 1}, {"a", 2}})},
    });
    return v;
}

TEST(PropertyListTest, XMLAndBinaryRoundTripEveryType) {
    Value original = sample();
    for (auto format : {PropertyListFormat::XML, PropertyListFormat::Binary}) {
        auto data = PropertyListSerialization::dataFromPropertyList(original, format);
        ASSERT_TRUE(data);
        PropertyListFormat read{};
        Error error;
        auto back = PropertyListSerialization::propertyListFromData(*data, &read, &error);
        ASSERT_TRUE(back) << error.description();
        // The reader reports the format it detected through its out parameter.
        EXPECT_EQ(read, format);
        EXPECT_EQ(*back, original);
        EXPECT_EQ(back->asDictionary().keys(), original.asDictionary().keys()) << "order is kept";
    }
}

TEST(PropertyListTest, NoFormatHoldsNulls) {
    for (auto format : {PropertyListFormat::XML, PropertyListFormat::Binary, PropertyListFormat::OpenStep}) {
        Error error;
        // A null inside an array makes every format's writer fail with the write-invalid code.
        EXPECT_FALSE(PropertyListSerialization::dataFromPropertyList(Value::array({1, Value()}), format, &error));
        EXPECT_EQ(error.code, kPropertyListWriteInvalidError);
    }
    Error error;
    // The XML writer also refuses a string containing a NUL byte; the explicit length 3 keeps the
    // NUL in the string.
    EXPECT_FALSE(PropertyListSerialization::dataFromPropertyList(Value(std::string("a\0b", 3)), PropertyListFormat::XML, &error));
    EXPECT_EQ(error.code, kPropertyListWriteInvalidError);
}

// Declared ahead because the tests below use it before its definition further down.
Value readBack(const Value& value, PropertyListFormat format);

// Every width the binary writer picks (integers, counts, object references, offsets) at
// its edges, read back by libplist.
TEST(PropertyListTest, BinaryListsKeepEveryWidthAndLength) {
    Array many(70000, Value("x"));
    // Every seventh entry is a distinct integer, so the list holds many separate objects. 70000
    // entries pushes counts and references past 16 bits.
    for (std::size_t i = 0; i < many.size(); i += 7) many[i] = Value(std::int64_t(i));
    Value original = Value::dictionary({
        {"integers", Value::array({0, 14, 15, 255, 256, 65535, 65536, 4294967295LL, 4294967296LL,
                                   std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min(), -1})},
        {"strings", Value::array({std::string(14, 'a'), std::string(15, 'b'), std::string(300, 'c'), "naïve 𝄞 ✓",
                                  std::string(20, 'x') + "é"})},
        {"data", Value::array({Data(15, 7), Data(70000, 9)})},
        {"reals", Value::array({0.0, -0.0, 1e300, -2.5, 1.0 / 3})},
        {"hundreds", Value(Array(300, Value::dictionary({{"k", true}})))},
        {"thousands", Value(std::move(many))},
    });
    EXPECT_EQ(readBack(original, PropertyListFormat::Binary), original);
}

TEST(PropertyListTest, BinaryListsWriteARepeatedStringOnce) {
    auto data = PropertyListSerialization::dataFromPropertyList(
        Value(Array(1000, Value("a string repeated a thousand times"))), PropertyListFormat::Binary);
    ASSERT_TRUE(data);
    // If stored 1000 times, the 34-character string alone would take over 34000 bytes. Staying
    // under 4000 bytes means it is written once and referenced 1000 times.
    EXPECT_LT(data->size(), 1000u * 4);
}

// Writes in the given format and reads back without asking for the format. On any failure it
// records a test failure and returns a null Value.
Value readBack(const Value& value, PropertyListFormat format) {
    auto data = PropertyListSerialization::dataFromPropertyList(value, format);
    EXPECT_TRUE(data);
    if (!data) return {};
    Error error;
    auto back = PropertyListSerialization::propertyListFromData(*data, nullptr, &error);
    EXPECT_TRUE(back) << error.description();
    return back.value_or(Value());
}

// Seconds in a mean Gregorian year of 365.2425 days.
constexpr double kYear = 365.2425 * 86400;

TEST(PropertyListTest, BinaryKeepsEveryDateExactly) {
    const double cases[] = {
        1262304000.25,
        1262304000.0004567,                     // a fraction of a millisecond
        978307200.0 - 100.75,                   // before 2001, with a fraction
        0,                                      // 1970
        1700000000.123 - 150 * kYear,           // 150 years back
        978307200.0 + 2147483648.5,             // past 2069
        978307200.0 - 2147483649.5,             // before 1933
        Date::distantFuture().seconds,
        Date::distantPast().seconds,
    };
    for (double seconds : cases) {
        // Each date alone and twice in one list, so equal dates stay apart as objects.
        Value back = readBack(Value::array({Date{seconds}, Date{seconds}, 5.0}), PropertyListFormat::Binary);
        ASSERT_TRUE(back.isArray() && back[0].isDate() && back[1].isDate()) << seconds;
        EXPECT_EQ(back[0].asDate().seconds, seconds);
        EXPECT_EQ(back[1].asDate().seconds, seconds);
        // The real following two dates must still read back as a real, not a date.
        EXPECT_EQ(back[2].asReal(), 5.0);
    }
}

// Each case gives the input seconds, the seconds expected back and the text written. XML keeps
// whole seconds rounded down, so -0.5 becomes -1 and 1262304000.75 becomes 1262304000. Values
// outside the range are clamped: -1e15 becomes -62167219200 at the start of year 0, and 1e15
// becomes 253402300799 at the end of 9999.
TEST(PropertyListTest, XMLKeepsWholeSecondsFromYearZeroToYear9999) {
    struct Case {
        double seconds, expected;
        const char* text;
    } cases[] = {
        {1262304000.75, 1262304000, "2010-01-01T00:00:00Z"},
        {-5364662400.0, -5364662400.0, "1800-01-01T00:00:00Z"},
        {978307200.0 + 2147483648.0, 978307200.0 + 2147483648.0, "2069-01-19T03:14:08Z"},
        {-0.5, -1, "1969-12-31T23:59:59Z"},
        {Date::distantPast().seconds, Date::distantPast().seconds, "0000-12-30T00:00:00Z"},
        {-1e15, -62167219200.0, "0000-01-01T00:00:00Z"},
        {Date::distantFuture().seconds, Date::distantFuture().seconds, "4001-01-01T00:00:00Z"},
        {1e15, 253402300799.0, "9999-12-31T23:59:59Z"},
    };
    for (const Case& c : cases) {
        auto data = PropertyListSerialization::dataFromPropertyList(Value(Date{c.seconds}), PropertyListFormat::XML);
        ASSERT_TRUE(data);
        EXPECT_THAT(stringFromData(*data), HasSubstr(std::string("<date>") + c.text + "</date>"));
        Value back = readBack(Value(Date{c.seconds}), PropertyListFormat::XML);
        ASSERT_TRUE(back.isDate()) << c.text;
        EXPECT_EQ(back.asDate().seconds, c.expected) << c.text;
    }
}

TEST(PropertyListTest, ReadsDatesOfExistingFiles) {
    // A binary list written by libplist itself: an array of 2001-01-01 00:00:05.25.
    const std::uint8_t binary[] = {
        0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xa1, 0x01, 0x33, 0x40, 0x15, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x08, 0x0a, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x13};
    auto fromBinary = PropertyListSerialization::propertyListFromData(Data(std::begin(binary), std::end(binary)));
    ASSERT_TRUE(fromBinary && fromBinary->isArray());
    EXPECT_EQ((*fromBinary)[0].asDate(), Date::fromReferenceInterval(5.25));

    // The XML sample has spaces around a date and a fractional second, and a date-like tag inside
    // a comment and inside a CDATA string; neither of those is read as a date.
    const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><array>
<date>2001-01-01T00:00:05Z</date>
<date> 1800-01-01T00:00:00Z </date>
<date>2001-01-01T00:00:01.5Z</date>
<!-- <date>not a date</date> --><string><![CDATA[<date>nor this</date>]]></string>
</array></plist>)";
    auto fromXML = PropertyListSerialization::propertyListFromData(dataFromString(xml));
    ASSERT_TRUE(fromXML && fromXML->isArray());
    EXPECT_EQ((*fromXML)[0].asDate(), Date::fromReferenceInterval(5));
    EXPECT_EQ((*fromXML)[1].asDate().seconds, -5364662400.0);
    // Fractional seconds in XML are kept on reading, even though the writer emits whole seconds.
    EXPECT_EQ((*fromXML)[2].asDate(), Date::fromReferenceInterval(1.5));
    EXPECT_EQ((*fromXML)[3].asString(), "<date>nor this</date>");
}

TEST(PropertyListTest, AnXMLDateThatIsNotADateIsCorrupt) {
    // Non-dates, an impossible day, an empty element and hour 24 are each refused.
    for (const char* date : {"<date>yesterday</date>", "<date>2001-02-30T00:00:00Z</date>", "<date/>",
                             "<date>2001-01-01T24:00:00Z</date>"}) {
        std::string xml = std::string("<plist version=\"1.0\"><array>") + date + "</array></plist>";
        Error error;
        EXPECT_FALSE(PropertyListSerialization::propertyListFromData(dataFromString(xml), nullptr, &error)) << date;
        EXPECT_EQ(error.code, kPropertyListReadCorruptError) << date;
    }
}

TEST(PropertyListTest, ReadsHandWrittenXML) {
    const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
    <key>modules</key>
    <array>
        <dict><key>type</key><string>rss</string><key>max_stories</key><integer>25</integer></dict>
    </array>
    <key>enabled</key><true/>
    <key>ratio</key><real>1.5</real>
    <key>logo</key><data>AAEC</data>
    <key>updated</key><date>2010-01-01T00:00:00Z</date>
</dict>
</plist>)";
    auto v = PropertyListSerialization::propertyListFromData(dataFromString(xml));
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)["modules"][0]["type"].asString(), "rss");
    // An <integer> element reads as an integer, unlike the old-style form.
    EXPECT_EQ((*v)["modules"][0]["max_stories"].asInteger(), 25);
    EXPECT_TRUE((*v)["enabled"].asBool());
    EXPECT_EQ((*v)["ratio"].asReal(), 1.5);
    EXPECT_EQ((*v)["logo"].asData(), (Data{0, 1, 2}));
    EXPECT_EQ((*v)["updated"].asDate().seconds, 1262304000);
}

TEST(PropertyListTest, MalformedBytesFailWithAnError) {
    std::string binary =
        stringFromData(*PropertyListSerialization::dataFromPropertyList(sample(), PropertyListFormat::Binary));
    // Cases are empty input, a header alone, a header followed by garbage, two truncations of a
    // valid binary list, and unterminated XML and old-style text.
    const std::string cases[] = {
        "",
        "bplist00",
        "bplist00garbage-garbage-garbage-garbage",
        binary.substr(0, binary.size() / 2),
        binary.substr(0, binary.size() - 1),
        "<?xml version=\"1.0\"?><plist><dict><key>a</key><integer>1",
        "<plist><array><string>unterminated</array></plist>",
        "{ a = 1",
        "(1, 2",
    };
    for (const std::string& bytes : cases) {
        Error error;
        EXPECT_FALSE(PropertyListSerialization::propertyListFromData(dataFromString(bytes), nullptr, &error))
            << bytes.size() << ": " << bytes.substr(0, 40);
        EXPECT_EQ(error.code, kPropertyListReadCorruptError);
    }
}

TEST(PropertyListTest, EveryTruncationOfABinaryListFailsCleanly) {
    Data full = *PropertyListSerialization::dataFromPropertyList(sample(), PropertyListFormat::Binary);
    // Every prefix shorter than the full list must either fail or give something other than
    // sample(), without crashing.
    for (std::size_t n = 0; n < full.size(); ++n) {
        Data cut(full.begin(), full.begin() + std::ptrdiff_t(n));
        auto v = PropertyListSerialization::propertyListFromData(cut);
        EXPECT_TRUE(!v || *v != sample()) << n;
    }
}

// libplist would abort on such a key; it is refused before libplist sees it.
TEST(PropertyListTest, BinaryListsWithANulInAStringAreRefused) {
    for (const Value& v : {Value::dictionary({{"aXb", 1}}), Value::array({"aXb"})}) {
        Data bytes = *PropertyListSerialization::dataFromPropertyList(v, PropertyListFormat::Binary);
        // The writer first writes 'X', then the first 'X' after the 8-byte header is patched to
        // NUL, in a key in one case and in an array string in the other.
        auto x = std::find(bytes.begin() + 8, bytes.end(), 'X');
        ASSERT_NE(x, bytes.end());
        *x = 0;
        Error error;
        EXPECT_FALSE(PropertyListSerialization::propertyListFromData(bytes, nullptr, &error));
        EXPECT_EQ(error.code, kPropertyListReadCorruptError);
    }
}

// A binary list of `levels` arrays, each holding the next, written by hand: our writer
// refuses such nesting, and libplist's reader would exhaust the stack on it.
Data nestedBinaryArrays(std::uint32_t levels) {
    auto be32 = [](Data& d, std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) d.push_back(std::uint8_t(v >> shift));
    };
    Data out = dataFromString("bplist00");
    std::vector<std::uint32_t> offsets;
    for (std::uint32_t i = 0; i < levels; ++i) {
        offsets.push_back(std::uint32_t(out.size()));
        if (i + 1 < levels) {
            out.push_back(0xA1);  // an array of one reference
            be32(out, i + 1);
        } else {
            out.push_back(0x08);  // false
        }
    }
    std::uint32_t table = std::uint32_t(out.size());
    for (std::uint32_t o : offsets) be32(out, o);
    out.insert(out.end(), 6, 0);
    out.push_back(4);  // offset size
    out.push_back(4);  // reference size
    for (std::uint64_t v : {std::uint64_t(levels), std::uint64_t(0), std::uint64_t(table)})
        for (int shift = 56; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
    return out;
}

TEST(PropertyListTest, DeeplyNestedBinaryListsAreRefusedNotACrash) {
    auto shallow = PropertyListSerialization::propertyListFromData(nestedBinaryArrays(100));
    ASSERT_TRUE(shallow);
    EXPECT_TRUE((*shallow)[0][0].isArray());
    Error error;
    // 200000 levels must fail with the corrupt code instead of running out of stack.
    EXPECT_FALSE(PropertyListSerialization::propertyListFromData(nestedBinaryArrays(200000), nullptr, &error));
    EXPECT_EQ(error.code, kPropertyListReadCorruptError);

    std::string deepXML = "<plist>";
    for (int i = 0; i < 100000; ++i) deepXML += i % 2 ? "<dict><key>k</key>" : "<array>";
    // Alternating arrays and dictionaries, 100000 levels deep, are refused for XML too.
    EXPECT_FALSE(PropertyListSerialization::propertyListFromData(dataFromString(deepXML), nullptr, &error));
    // Closing tags hidden in a comment do not lower the count.
    std::string hidden = "<plist><!-- " + std::string(1000, ' ') + "</array></array> -->";
    for (int i = 0; i < 600; ++i) hidden += "<array>";
    EXPECT_FALSE(PropertyListSerialization::propertyListFromData(dataFromString(hidden), nullptr, &error));

    // With three levels, object 0 starts at byte 8 and object 1 at byte 13. Its 4-byte reference
    // ends at byte 17, and setting that byte to 0 makes object 1 refer back to object 0, which
    // forms a cycle.
    Data cycle = nestedBinaryArrays(3);
    ASSERT_EQ(cycle[8 + 5], 0xA1);
    cycle[8 + 5 + 4] = 0;  // the second array holds the first
    EXPECT_FALSE(PropertyListSerialization::propertyListFromData(cycle));
}

// Fixture built on TempHomeTest; the tests write their files under Sandbox::libraryDirectory().
class PropertyListFileTest : public testing::TempHomeTest {};

TEST_F(PropertyListFileTest, WritesAndReadsFilesInEachForm) {
    for (auto format : {PropertyListFormat::XML, PropertyListFormat::Binary, PropertyListFormat::OpenStep}) {
        // Each format overwrites the same path, with permissions 0600.
        std::string path = joinPath(Sandbox::libraryDirectory(), "x.plist");
        Value v = Value::dictionary({{"a", "b"}, {"list", Value::array({"1", "2"})}});
        ASSERT_TRUE(writePropertyListFile(path, v, format, nullptr, 0600));
        PropertyListFormat read{};
        EXPECT_EQ(readPropertyListFile(path, nullptr, &read).value(), v);
        EXPECT_EQ(read, format);
    }
    Error error;
    EXPECT_FALSE(readPropertyListFile(joinPath(Sandbox::libraryDirectory(), "none.plist"), &error));
    // A missing file fails with a POSIX-domain error from the file read, not a property list
    // error.
    EXPECT_EQ(error.domain, kPOSIXErrorDomain);
    std::string bad = joinPath(Sandbox::libraryDirectory(), "bad.plist");
    ASSERT_TRUE(writeFileAtomically(bad, "{ unterminated"));
    EXPECT_FALSE(readPropertyListFile(bad, &error));
    EXPECT_EQ(error.domain, kPropertyListErrorDomain);
    // Content that exists but does not parse fails in the property list domain, and its message
    // gives the line.
    EXPECT_THAT(error.localizedDescription(), HasSubstr("line 1"));
}

}  // namespace
}  // namespace platform
