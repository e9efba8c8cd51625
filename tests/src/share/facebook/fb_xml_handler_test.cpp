// REST replies as values: lists, empty elements, white space, nesting, error replies and
// input that is not XML.
#include <gtest/gtest.h>

#include "platform/foundation/settings.h"
#include "platform/foundation/xml_parser.h"
#include "src/share/facebook/fb_request.h"
#include "src/share/facebook/fb_xml_handler.h"
#include "tests/support/temp_home.h"

namespace {

using platform::Value;

struct Parsed {
    std::string rootName;
    Value root;
};

// Runs the platform XML parser with an FBXMLHandler as delegate, then reads the handler's root
// name and root value. A parse failure is only a non-fatal expectation tagged with the input, so
// the handler's state is returned even then.
Parsed parse(const std::string& xml) {
    FBXMLHandler handler;
    platform::XMLParser parser(platform::dataFromString(xml));
    parser.setDelegate(&handler);
    EXPECT_TRUE(parser.parse()) << xml;
    return {handler.rootName(), handler.rootObject()};
}

// Each case gives input text, the expected root element name and the expected value. With
// list="true" the children become an array holding one single-entry dictionary per child. An empty
// or whitespace-only element becomes a null Value. Other text keeps its white space as written. A
// repeated child name without list keeps the last one, so "1" then "2" gives "2". A root holding
// only text becomes that string. Text ahead of a child makes the root the string "text", and the
// child is dropped.
TEST(FBXMLHandlerTest, RepliesBecomeValues) {
    struct Case {
        const char* xml;
        const char* rootName;
        Value root;
    } cases[] = {
        {"<a list=\"true\"><b>x</b><b>y</b></a>", "a",
         Value::array({Value::dictionary({{"b", "x"}}), Value::dictionary({{"b", "y"}})})},
        {"<a><b>x</b><c/></a>", "a", Value::dictionary({{"b", "x"}, {"c", Value()}})},
        {"<a>\n  <b>\n    x y \n</b>\n  <c>  </c>\n</a>", "a", Value::dictionary({{"b", "\n    x y \n"}, {"c", Value()}})},
        {"<a><b>1</b><b>2</b></a>", "a", Value::dictionary({{"b", "2"}})},
        {"<fql_query_response list=\"true\"><user><first_name>Ada</first_name></user></fql_query_response>",
         "fql_query_response", Value::array({Value::dictionary({{"first_name", "Ada"}})})},
        {"<a list=\"true\"></a>", "a", Value::array()},
        {"<n>42</n>", "n", Value("42")},
        {"<a>text<b>x</b></a>", "a", Value("text")},
    };
    // On failure the message shows the input and, for the value, the description of what was
    // actually built.
    for (const auto& c : cases) {
        Parsed p = parse(c.xml);
        EXPECT_EQ(p.rootName, c.rootName) << c.xml;
        EXPECT_EQ(p.root, c.root) << c.xml << "\n" << p.root.description();
    }
}

// The fixture gives each test a scratch home, so the host setting written below does not outlive
// the test.
class FBReplyTest : public platform::testing::TempHomeTest {};

TEST_F(FBReplyTest, AnErrorResponseIsAnErrorWithItsCodeAndMessage) {
    // The domain of an API error is taken from this setting, as the domain check below shows.
    platform::Settings::setHostValue("facebook_api_host", "api.test.example");
    platform::Error error;
    // An error_response root yields no result. The error code comes from error_code and the
    // message from error_msg. Other children, such as request_args, go into userInfo still parsed
    // as values.
    auto result = FBRequest::parseXMLResponse(
        platform::dataFromString("<error_response><error_code>102</error_code><error_msg>Session key invalid</error_msg>"
                                 "<request_args list=\"true\"><arg><key>method</key></arg></request_args></error_response>"),
        &error);
    EXPECT_FALSE(result);
    EXPECT_EQ(error.domain, "api.test.example");
    EXPECT_EQ(error.code, 102);
    EXPECT_EQ(error.localizedDescription(), "Session key invalid");
    EXPECT_EQ(error.userInfo["request_args"], Value::array({Value::dictionary({{"key", "method"}})}));

    // Input that is not XML fails in the XML parser's error domain rather than the API host's.
    EXPECT_FALSE(FBRequest::parseXMLResponse(platform::dataFromString("not xml <"), &error));
    EXPECT_EQ(error.domain, platform::kXMLParserErrorDomain);

    // The same error object still holds the previous failure, yet a successful parse is expected
    // to leave it unset.
    auto rows = FBRequest::parseXMLResponse(platform::dataFromString("<r list=\"true\"><x>1</x></r>"), &error);
    ASSERT_TRUE(rows);
    EXPECT_FALSE(error.isSet());
}

}  // namespace
