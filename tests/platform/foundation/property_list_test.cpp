#include "platform/foundation/property_list.h"

#include <gmock/gmock.h>

#include <algorithm>

#include "platform/foundation/file_system.h"
#include "platform/foundation/sandbox.h"
#include "tests/support/temp_home.h"

namespace platform {
namespace {

using ::testing::HasSubstr;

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
        EXPECT_EQ(read, format);
        EXPECT_EQ(*back, original);
        EXPECT_EQ(back->asDictionary().keys(), original.asDictionary().keys()) << "order is kept";
    }
}

TEST(PropertyListTest, NoFormatHoldsNulls) {
    for (auto format : {PropertyListFormat::XML, PropertyListFormat::Binary, PropertyListFormat::OpenStep}) {
        Error error;
        EXPECT_FALSE(PropertyListSerialization::dataFromPropertyList(Value::array({1, Value()}), format, &error));
        EXPECT_EQ(error.code, kPropertyListWriteInvalidError);
    }
    Error error;
    EXPECT_FALSE(PropertyListSerialization::dataFromPropertyList(Value(std::string("a\0b", 3)), PropertyListFormat::XML, &error));
    EXPECT_EQ(error.code, kPropertyListWriteInvalidError);
}

TEST(PropertyListTest, BinaryKeepsDatesToTheMicrosecondAndClampsOutOfRange) {
    struct Case {
        double seconds;
        double expected;
    } cases[] = {
        {1262304000.25, 1262304000.25},
        {978307200.0 - 100.75, 978307200.0 - 100.75},  // before 2001, with a fraction
        {0, 0},                                          // 1970
        {Date::distantFuture().seconds, 978307200.0 + 2147483647.999999},
        {Date::distantPast().seconds, 978307200.0 - 2147483648.0},
    };
    for (const Case& c : cases) {
        auto data = PropertyListSerialization::dataFromPropertyList(Value(Date{c.seconds}), PropertyListFormat::Binary);
        ASSERT_TRUE(data);
        auto back = PropertyListSerialization::propertyListFromData(*data);
        ASSERT_TRUE(back && back->isDate());
        EXPECT_NEAR(back->asDate().seconds, c.expected, 2e-6) << c.seconds;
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
    EXPECT_EQ((*v)["modules"][0]["max_stories"].asInteger(), 25);
    EXPECT_TRUE((*v)["enabled"].asBool());
    EXPECT_EQ((*v)["ratio"].asReal(), 1.5);
    EXPECT_EQ((*v)["logo"].asData(), (Data{0, 1, 2}));
    EXPECT_EQ((*v)["updated"].asDate().seconds, 1262304000);
}

TEST(PropertyListTest, MalformedBytesFailWithAnError) {
    std::string binary =
        stringFromData(*PropertyListSerialization::dataFromPropertyList(sample(), PropertyListFormat::Binary));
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
    EXPECT_FALSE(PropertyListSerialization::propertyListFromData(nestedBinaryArrays(200000), nullptr, &error));
    EXPECT_EQ(error.code, kPropertyListReadCorruptError);

    std::string deepXML = "<plist>";
    for (int i = 0; i < 100000; ++i) deepXML += i % 2 ? "<dict><key>k</key>" : "<array>";
    EXPECT_FALSE(PropertyListSerialization::propertyListFromData(dataFromString(deepXML), nullptr, &error));
    // Closing tags hidden in a comment do not lower the count.
    std::string hidden = "<plist><!-- " + std::string(1000, ' ') + "</array></array> -->";
    for (int i = 0; i < 600; ++i) hidden += "<array>";
    EXPECT_FALSE(PropertyListSerialization::propertyListFromData(dataFromString(hidden), nullptr, &error));

    Data cycle = nestedBinaryArrays(3);
    ASSERT_EQ(cycle[8 + 5], 0xA1);
    cycle[8 + 5 + 4] = 0;  // the second array holds the first
    EXPECT_FALSE(PropertyListSerialization::propertyListFromData(cycle));
}

class PropertyListFileTest : public testing::TempHomeTest {};

TEST_F(PropertyListFileTest, WritesAndReadsFilesInEachForm) {
    for (auto format : {PropertyListFormat::XML, PropertyListFormat::Binary, PropertyListFormat::OpenStep}) {
        std::string path = joinPath(Sandbox::libraryDirectory(), "x.plist");
        Value v = Value::dictionary({{"a", "b"}, {"list", Value::array({"1", "2"})}});
        ASSERT_TRUE(writePropertyListFile(path, v, format, nullptr, 0600));
        PropertyListFormat read{};
        EXPECT_EQ(readPropertyListFile(path, nullptr, &read).value(), v);
        EXPECT_EQ(read, format);
    }
    Error error;
    EXPECT_FALSE(readPropertyListFile(joinPath(Sandbox::libraryDirectory(), "none.plist"), &error));
    EXPECT_EQ(error.domain, kPOSIXErrorDomain);
    std::string bad = joinPath(Sandbox::libraryDirectory(), "bad.plist");
    ASSERT_TRUE(writeFileAtomically(bad, "{ unterminated"));
    EXPECT_FALSE(readPropertyListFile(bad, &error));
    EXPECT_EQ(error.domain, kPropertyListErrorDomain);
    EXPECT_THAT(error.localizedDescription(), HasSubstr("line 1"));
}

}  // namespace
}  // namespace platform
