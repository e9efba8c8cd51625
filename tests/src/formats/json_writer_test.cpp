/*
 * Checks the two JSON writers, CJSONSerializer, which returns text, and CJSONDataSerializer, which
 * returns bytes, against the same Values and the same expected compact output. The tests cover
 * each value kind, the typed entry points, and pre-serialised JSON spliced in verbatim at any
 * depth. They also cover the exceptions for values with no JSON form, round trips through
 * CJSONDeserializer, and output that does not depend on the C numeric locale. The locale test
 * changes process-wide LC_NUMERIC state and relies on a scope guard to put it back.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

#include "platform/foundation/exception.h"
#include "platform/foundation/value.h"
#include "src/formats/json_data_serializer.h"
#include "src/formats/json_deserializer.h"
#include "src/formats/json_serializer.h"

using platform::Value;

namespace {

// One table row: a value and the exact compact text that both writers must produce for it.
struct WriteCase {
    Value value;
    std::string expected;
};

TEST(JSONWriter, WritesEveryKindCompactly) {
    const WriteCase cases[] = {
        {Value(), "null"},
        {Value(true), "true"},
        {Value(false), "false"},
        {Value(1.0), "1"},
        {Value(-0.5), "-0.5"},
        {Value(0.1), "0.1"},
        {Value(1e20), "1e+20"},
        {Value(123456789012345.0), "123456789012345"},
        {Value(1e-7), "1e-07"},
        {Value(42), "42"},
        {Value(std::numeric_limits<double>::infinity()), "inf"},
        {Value(std::nan("")), "nan"},
        {Value("a/\"b\\"), R"("a\/\"b\\")"},
        {Value("\b\f\n\r\t"), R"("\b\f\n\r\t")"},
        {Value(std::string("\x01\x1f\0", 3)), R"("\u0001\u001f\u0000")"},
        {Value("caf\xC3\xA9 \x7f"), "\"caf\xC3\xA9 \x7f\""},
        {Value::array({1.0, "x", nullptr, Value::array()}), R"([1,"x",null,[]])"},
        {Value::dictionary({{"b", 1.0}, {"a", Value::array({true})}, {"", Value::dictionary()}}),
         R"({"b":1,"a":[true],"":{}})"},
        {Value(platform::dataFromString("raw")), R"("raw")"},
    };
    // The factory's writer is reused across cases, while a fresh CJSONDataSerializer is made per
    // case; its bytes are turned back into text so both outputs compare against one string.
    auto writer = CJSONSerializer::serializer();
    for (const auto& c : cases) {
        EXPECT_EQ(writer->serializeObject(c.value), c.expected) << c.value.description();
        EXPECT_EQ(platform::stringFromData(CJSONDataSerializer().serializeObject(c.value)), c.expected);
    }
}

// Each typed entry point writes its kind directly. A boolean Value given to serializeNumber still
// writes true, and a CSerializedJSONData passed to serializeObject comes out byte for byte, spaces
// included.
TEST(JSONWriter, TypedEntryPoints) {
    CJSONDataSerializer writer;
    EXPECT_EQ(platform::stringFromData(writer.serializeNull()), "null");
    EXPECT_EQ(platform::stringFromData(writer.serializeString("/\"")), R"("\/\"")");
    EXPECT_EQ(platform::stringFromData(writer.serializeNumber(Value(true))), "true");
    EXPECT_EQ(platform::stringFromData(writer.serializeArray({Value(2.5)})), "[2.5]");
    EXPECT_EQ(platform::stringFromData(writer.serializeDictionary(platform::Dictionary{{"k", Value("v")}})),
              R"({"k":"v"})");
    EXPECT_EQ(platform::stringFromData(writer.serializeObject(CSerializedJSONData(platform::dataFromString("{ \"as\": \"is\" }")))),
              "{ \"as\": \"is\" }");
}

// One shared CSerializedJSONData is written verbatim both as a dictionary value and as an array
// element, while everything around it stays compact.
TEST(JSONWriter, PreSerialisedJSONGoesInUnchangedAtAnyDepth) {
    Value made(std::make_shared<CSerializedJSONData>(platform::dataFromString("{ \"as\": [1, 2] }")));
    Value body = Value::dictionary({{"ad", made}, {"list", Value::array({made, Value(1)})}});
    EXPECT_EQ(CJSONSerializer::serializer()->serializeObject(body),
              R"({"ad":{ "as": [1, 2] },"list":[{ "as": [1, 2] },1]})");
    EXPECT_EQ(platform::stringFromData(CJSONDataSerializer().serializeObject(made)), "{ \"as\": [1, 2] }");
}

// Each failure must be a platform::Exception whose name and reason match exactly; the reason names
// the type, or shows undecodable Data in its hex description.
TEST(JSONWriter, ValuesWithoutAJSONFormThrow) {
    auto writer = CJSONSerializer::serializer();
    try {
        // The date sits inside a dictionary, so the failure has to surface from a nested write,
        // not only from the top level.
        writer->serializeObject(Value::dictionary({{"when", platform::Date{0}}}));
        FAIL() << "a date was written";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.name(), "NSGenericException");
        EXPECT_EQ(e.reason(), "Cannot serialize data of type 'NSDate'");
    }
    try {
        writer->serializeObject(Value(platform::Data{0xFF, 0xFE}));
        FAIL() << "bytes that are not UTF-8 were written";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.name(), "NSGenericException");
        EXPECT_EQ(e.reason(), "Could not serialize object '<fffe>'");
    }
    // A local ValueObject subclass; the reason below repeats exactly what its className returns.
    struct Photo : platform::ValueObject {
        std::string className() const override { return "Photo"; }
    };
    try {
        writer->serializeObject(Value::array({Value(std::make_shared<Photo>())}));
        FAIL() << "an object of another class was written";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.reason(), "Cannot serialize data of type 'Photo'");
    }
}

TEST(JSONRoundTrip, TextReadAndWrittenBackIsUnchanged) {
    const char* texts[] = {
        R"({"id":"a1","n":3,"r":0.25,"ok":true,"no":false,"nil":null,"list":[1,[2,{"x":"y"}]],"s":"q\"\\\/\n"})",
        R"([-1e-07,123456789012345,0.3333333333333333])",
        "[\"\\u0001\xF0\x9F\x98\x80\"]",
    };
    for (const char* text : texts) {
        auto value = CJSONDeserializer().deserialize(platform::dataFromString(text));
        ASSERT_TRUE(value) << text;
        EXPECT_EQ(CJSONSerializer().serializeObject(*value), text);
    }
}

// Numbers whose description has a positive exponent ("1e+20") do not come back whole: the
// reader takes no '+' in a number. Kept that way; these round trips stay below 1e15.
TEST(JSONRoundTrip, ValueWrittenAndReadBackIsEqual) {
    // 1/3 needs sixteen significant digits and 5e-324 is the smallest positive subnormal double,
    // so equality after the round trip shows that no precision is lost in writing.
    Value v = Value::dictionary({{"title", "Caf\xC3\xA9 \"news\"\t"},
                                 {"count", 12.0},
                                 {"ratio", 1.0 / 3.0},
                                 {"large", 123456789012345.0},
                                 {"tiny", 5e-324},
                                 {"flags", Value::array({true, false, nullptr})}});
    auto back = CJSONDeserializer().deserializeAsDictionary(CJSONDataSerializer().serializeObject(v));
    // Stops the test before dereferencing if the bytes did not read back as a dictionary.
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, v);
}

// Selects a C locale whose decimal separator is a comma: an installed one, or one compiled
// into a temporary folder when the machine has only the C locales.
bool selectCommaLocale(std::string& madeFolder) {
    // Installed comma locales are tried first; setlocale returns null for a name that is not
    // installed.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name)) return true;
    // mkdtemp rewrites the trailing XXXXXX in place and creates the folder, so this must be a
    // writable array, not a pointer to a literal.
    char folder[] = "/tmp/varnex-locale-XXXXXX";
    if (!mkdtemp(folder)) return false;
    // Recorded before localedef runs, so the caller's cleanup removes the folder even when
    // compiling the locale fails.
    madeFolder = folder;
    std::string command = std::string("localedef -i de_DE -f UTF-8 ") + folder + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return false;
    // LOCPATH makes glibc look for locales in the new folder; the flag 1 overwrites any earlier
    // value.
    setenv("LOCPATH", folder, 1);
    return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

TEST(JSONRoundTrip, NumbersIgnoreTheCLocale) {
    std::string madeFolder;
    // Its destructor runs on every exit, including GTEST_SKIP and failed ASSERTs. It resets
    // LC_NUMERIC to "C" and deletes any folder that was made, so later tests do not inherit the
    // comma locale.
    struct Cleanup {
        std::string& folder;
        ~Cleanup() {
            std::setlocale(LC_NUMERIC, "C");
            if (!folder.empty()) std::filesystem::remove_all(folder);
        }
    } cleanup{madeFolder};
    if (!selectCommaLocale(madeFolder)) GTEST_SKIP() << "no locale with a decimal comma can be made here";
    // snprintf follows LC_NUMERIC, so probe records whether the comma really applied while the
    // writer and reader ran.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    std::string written = CJSONSerializer().serializeObject(Value::array({0.5, 1e-7}));
    auto read = CJSONDeserializer().deserialize(platform::dataFromString("[2.5]"));
    // Reset right after the work under test, so only serializing and deserializing ran under the
    // comma locale.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_STREQ(probe, "0,5");  // the locale is really in force
    EXPECT_EQ(written, "[0.5,1e-07]");
    ASSERT_TRUE(read);
    EXPECT_EQ((*read)[0].asReal(), 2.5);
}

}  // namespace
