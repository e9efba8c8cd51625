// Both families of Twitter response parsers on the same replies: records and nested
// records, booleans, numbers and dates, the request-type tag, empty lists and malformed
// replies.
#include <gmock/gmock.h>

#include "platform/foundation/date.h"
#include "platform/foundation/xml_input_limits.h"
#include "platform/foundation/xml_parser.h"
#include "src/share/twitter/rv_twitter_reply_parsing.h"
#include "src/share/twitter/rv_twitter_types.h"
#include "tests/support/xml_input_limit_shapes.h"

namespace {

using platform::Value;
using Family = RVTwitterParserFamily;

// Records each delegate callback as "success" or "failure" with its identifier and response type.
// It also keeps the last parsed value or error, so a case can check how many callbacks came and
// what they carried.
struct Collector : RVTwitterParserDelegate {
    std::vector<std::string> calls;
    // The parsed objects of the latest success callback; this stays null if only failures arrive.
    Value objects;
    // The error of the latest failure callback; the tests check its domain and its code.
    platform::Error error;
    void parsingSucceededForRequestOfResponseTypeWithParsedObjects(const std::string& identifier, int responseType,
                                                                  const Value& parsed) override {
        calls.push_back("success " + identifier + " " + std::to_string(responseType));
        objects = parsed;
    }
    void parsingFailedForRequestOfResponseTypeWithError(const std::string& identifier, int responseType,
                                                       const platform::Error& e) override {
        calls.push_back("failure " + identifier + " " + std::to_string(responseType));
        error = e;
    }
};

// The streaming family turns created_at text into a date, and its expected records carry this
// value for the replies' timestamp.
const Value kAugust27 = Value(platform::Date{1219842525});  // Wed Aug 27 13:08:45 UTC 2008

// A statuses reply with a nested user record. Its text is entity-escaped twice: the event-driven
// expectation decodes it once and the streaming one twice. The empty in_reply_to_status_id appears
// only in the event-driven record, and the capitalised True of protected gives false in both
// families.
const char* kStatuses = R"(<?xml version="1.0" encoding="UTF-8"?>
<statuses type="array">
<status>
  <created_at>Wed Aug 27 13:08:45 +0000 2008</created_at>
  <id>4294967296123</id>
  <text>a &amp;lt;b&amp;gt;</text>
  <truncated>false</truncated>
  <in_reply_to_status_id></in_reply_to_status_id>
  <in_reply_to_user_id>12</in_reply_to_user_id>
  <favorited>true</favorited>
  <user>
    <id>3191321</id>
    <screen_name>reader</screen_name>
    <protected>True</protected>
    <followers_count>7</followers_count>
  </user>
</status>
</statuses>)";

// Two users, the second with its name in a CDATA section, which both families deliver as plain
// text. The second user has no following element, so its record has no following key.
const char* kUsers = R"(<users type="array">
<user><id>1</id><name>A &amp; B</name><protected>false</protected><following>true</following></user>
<user><id>2</id><name><![CDATA[<C>]]></name><protected>true</protected></user>
</users>)";

// A direct-message reply whose sender and recipient become nested records in both families.
const char* kMessages = R"(<direct-messages type="array">
<direct_message>
  <id>88</id><sender_id>1</sender_id><text>hello</text><recipient_id>2</recipient_id>
  <created_at>Wed Aug 27 13:08:45 +0000 2008</created_at>
  <sender><id>1</id><screen_name>a</screen_name><protected>false</protected></sender>
  <recipient><id>2</id><screen_name>b</screen_name><protected>true</protected></recipient>
</direct_message>
</direct-messages>)";

// Markup inside a field: the field keeps the text before the first inner element, each
// inner element is a field of the record, text after one is dropped.
const char* kMarkedUpStatus = R"(<statuses><status>
<text>a <b>bold</b> tail</text><protected>true<x/></protected><in_reply_to_screen_name>r</in_reply_to_screen_name>
</status></statuses>)";

// A bare hash with one underscored counter and two hyphenated ones. The event-driven expectation
// adds a "hash" key with empty text and makes remaining_hits a number. The streaming one makes the
// hyphenated counters numbers and leaves remaining_hits as text. Neither adds the request-type
// tag.
const char* kRateLimit = R"(<hash><remaining_hits>94</remaining_hits><remaining-hits>93</remaining-hits><hourly-limit>100</hourly-limit></hash>)";

// Builds an expected record in the order given. Order matters because the test also compares
// descriptions.
Value record(std::initializer_list<std::pair<std::string, Value>> entries) { return Value::dictionary(entries); }
// Builds an expected array in the order given. An empty initializer gives the empty array that the
// empty-list cases expect.
Value list(std::initializer_list<Value> items) {
    Value v = Value::array();
    for (const Value& item : items) v.append(item);
    return v;
}

// One reply, the family that parses it, the request and response types passed, and the objects the
// delegate should receive.
struct Case {
    std::string what;
    Family family;
    const char* xml;
    int requestType, responseType;
    Value expected;  // null: the parse fails
};

std::vector<Case> cases() {
    // The tag values expected under kRVTwitterSourceRequestTypeKey for the request types 0, 2 and
    // 4 used below.
    const Value src0 = Value(int(RVTwitterStatuses)), src2 = Value(int(RVTwitterDirectMessages)),
                src4 = Value(int(RVTwitterUserInfoRequest));
    // Event-driven expectations keep ids, counts and dates as text, while streaming ones make them
    // numbers and dates. Which keys become booleans differs: favorited is a boolean only when
    // streaming, and following only in the event-driven family.
    return {
        {"statuses, event-driven", Family::EventDriven, kStatuses, 0, 0,
         list({record({{"created_at", "Wed Aug 27 13:08:45 +0000 2008"},
                       {"id", "4294967296123"},
                       {"text", "a &lt;b&gt;"},
                       {"truncated", false},
                       {"in_reply_to_status_id", ""},
                       {"in_reply_to_user_id", "12"},
                       {"favorited", "true"},
                       {"user", record({{"id", "3191321"}, {"screen_name", "reader"}, {"protected", false},
                                        {"followers_count", "7"}})},
                       {kRVTwitterSourceRequestTypeKey, src0}})})},
        {"statuses, streaming", Family::Streaming, kStatuses, 0, 0,
         list({record({{"created_at", kAugust27},
                       {"id", 4294967296123LL},
                       {"text", "a <b>"},
                       {"truncated", false},
                       {"in_reply_to_user_id", 12},
                       {"favorited", true},
                       {"user", record({{"id", 3191321}, {"screen_name", "reader"}, {"protected", false},
                                        {"followers_count", 7}})},
                       {kRVTwitterSourceRequestTypeKey, src0}})})},
        {"users, event-driven", Family::EventDriven, kUsers, 4, 2,
         list({record({{"id", "1"}, {"name", "A & B"}, {"protected", false}, {"following", true},
                       {kRVTwitterSourceRequestTypeKey, src4}}),
               record({{"id", "2"}, {"name", "<C>"}, {"protected", true}, {kRVTwitterSourceRequestTypeKey, src4}})})},
        {"users, streaming", Family::Streaming, kUsers, 4, 2,
         list({record({{"id", 1}, {"name", "A & B"}, {"protected", false}, {"following", "true"}}),
               record({{"id", 2}, {"name", "<C>"}, {"protected", true}})})},
        {"messages, event-driven", Family::EventDriven, kMessages, 2, 4,
         list({record({{"id", "88"},
                       {"sender_id", "1"},
                       {"text", "hello"},
                       {"recipient_id", "2"},
                       {"created_at", "Wed Aug 27 13:08:45 +0000 2008"},
                       {"sender", record({{"id", "1"}, {"screen_name", "a"}, {"protected", false}})},
                       {"recipient", record({{"id", "2"}, {"screen_name", "b"}, {"protected", true}})},
                       {kRVTwitterSourceRequestTypeKey, src2}})})},
        {"messages, streaming", Family::Streaming, kMessages, 2, 4,
         list({record({{"id", 88},
                       {"sender_id", 1},
                       {"text", "hello"},
                       {"recipient_id", 2},
                       {"created_at", kAugust27},
                       {"sender", record({{"id", 1}, {"screen_name", "a"}, {"protected", false}})},
                       {"recipient", record({{"id", 2}, {"screen_name", "b"}, {"protected", true}})},
                       {kRVTwitterSourceRequestTypeKey, src2}})})},
        {"markup in a field, event-driven", Family::EventDriven, kMarkedUpStatus, 0, 0,
         list({record({{"text", "a "},
                       {"b", "bold"},
                       {"protected", true},
                       {"x", ""},
                       {"in_reply_to_screen_name", "r"},
                       {kRVTwitterSourceRequestTypeKey, src0}})})},
        {"rate limit, event-driven", Family::EventDriven, kRateLimit, 3, 8,
         list({record({{"hash", ""}, {"remaining_hits", 94}, {"remaining-hits", "93"}, {"hourly-limit", "100"}})})},
        {"rate limit, streaming", Family::Streaming, kRateLimit, 3, 8,
         list({record({{"remaining_hits", "94"}, {"remaining-hits", 93}, {"hourly-limit", 100}})})},
        {"single answer, event-driven", Family::EventDriven, "<friends>true</friends>", 3, 8,
         list({record({{"friends", "true"}})})},
        {"single answer, streaming", Family::Streaming, "<friends>true</friends>", 3, 8,
         list({record({{"friends", "true"}})})},
        {"empty list, event-driven", Family::EventDriven, "<statuses type=\"array\"></statuses>", 0, 0, list({})},
        {"empty list, streaming", Family::Streaming, "<statuses type=\"array\"/>", 0, 0, list({})},
        // The commonest odd reply, and one with nothing after its byte-order mark.
        {"empty, event-driven", Family::EventDriven, "", 0, 0, Value()},
        {"empty, streaming", Family::Streaming, "", 0, 0, Value()},
        {"only a UTF-16 mark, event-driven", Family::EventDriven, "\xFF\xFE", 0, 0, Value()},
        {"only a UTF-16 mark, streaming", Family::Streaming, "\xFF\xFE", 0, 0, Value()},
        {"malformed, event-driven", Family::EventDriven, "<statuses><status><id>1</id></statuses>", 0, 0, Value()},
        // The reader reads ahead: a short reply broken early gives nothing, but success.
        {"malformed, streaming", Family::Streaming, "<statuses><status><id>1</id></statuses>", 0, 0, list({})},
    };
}

// Runs every case with a fresh collector, so callbacks from one case cannot leak into the next.
TEST(TwitterParsersTest, RepliesOfEveryKindInBothFamilies) {
    for (const Case& c : cases()) {
        auto collector = std::make_shared<Collector>();
        // Every case here, failing ones included, expects true; false is kept for response types
        // the parser does not take.
        EXPECT_TRUE(parseTwitterReply(c.family, platform::dataFromString(c.xml), collector, "conn", c.requestType,
                                      c.responseType))
            << c.what;
        // An ASSERT inside this loop ends the whole test, so a wrong callback count leaves the
        // later cases unchecked.
        ASSERT_EQ(collector->calls.size(), 1u) << c.what;
        // A null expected value means the single callback must be a failure in the XML parser's
        // error domain.
        if (c.expected.isNull()) {
            EXPECT_EQ(collector->calls[0], "failure conn " + std::to_string(c.responseType)) << c.what;
            EXPECT_EQ(collector->error.domain, platform::kXMLParserErrorDomain) << c.what;
        } else {
            EXPECT_EQ(collector->calls[0], "success conn " + std::to_string(c.responseType)) << c.what;
            // Equality compares the values, and the description check on the next line also pins
            // the order in which keys were written.
            EXPECT_EQ(collector->objects, c.expected) << c.what << "\n" << collector->objects.description();
            EXPECT_EQ(collector->objects.description(), c.expected.description()) << c.what << ": keys in document order";
        }
    }
}

// 2000 statuses followed by a mismatched end tag. The streaming family still reports success,
// carrying some leading run of the records.
TEST(TwitterParsersTest, StreamingKeepsTheRecordsReadBeforeABreak) {
    std::string xml = "<statuses>";
    for (int i = 1; i <= 2000; ++i) xml += "<status><id>" + std::to_string(i) + "</id></status>";
    xml += "</wrong>";
    auto collector = std::make_shared<Collector>();
    parseTwitterReply(Family::Streaming, platform::dataFromString(xml), collector, "c", 0, 0);
    ASSERT_EQ(collector->calls, std::vector<std::string>{"success c 0"});
    // How many records arrive depends on how far the reader got before the break, so only the
    // range 1 to 2000 is checked.
    std::size_t read = collector->objects.count();
    EXPECT_GT(read, 0u);
    EXPECT_LE(read, 2000u);
    // Every record but the last is whole; the last may have been cut by the break.
    for (std::size_t i = 0; i + 1 < read; ++i) EXPECT_EQ(collector->objects[i]["id"], Value(int(i + 1)));
}

// Both families keep the bounds of every reader of XML from outside: a reply of more
// distinct names than any real one is refused, one that keeps too many namespace
// declarations in scope fails; either fails with the reader's code.
TEST(TwitterParsersTest, RepliesPastTheReadersBoundsFailInBothFamilies) {
    // Each reply paired with the error code that both families must report for it.
    struct Reply {
        std::string what;
        std::string xml;
        long code;
    };
    std::vector<Reply> replies;
    // Distinct-name shapes with 1000 names past kMostDistinctXMLNames, each wrapped in a statuses
    // element so it reads as a statuses reply.
    for (auto& shape : testsupport::distinctNameShapes(platform::kMostDistinctXMLNames + 1000, "<statuses>", "</statuses>"))
        replies.push_back({shape.name, std::move(shape.document), platform::kXMLTooManyNamesError});
    // A document of nested namespace declarations from the support helper, expected to fail on the
    // namespace bound rather than the name bound.
    replies.push_back({"NestedNamespaces", testsupport::nestedNamespaces(3, 30, 100), platform::kXMLTooManyNamespacesError});
    for (const Reply& reply : replies)
        for (Family family : {Family::EventDriven, Family::Streaming}) {
            // Labels any failure with the shape's name, plus ", streaming" for that family.
            SCOPED_TRACE(reply.what + (family == Family::Streaming ? ", streaming" : ""));
            auto collector = std::make_shared<Collector>();
            parseTwitterReply(family, platform::dataFromString(reply.xml), collector, "c", 0, 0);
            // There must be exactly one failure callback, for identifier "c" and response type 0,
            // and no success.
            ASSERT_EQ(collector->calls, std::vector<std::string>{"failure c 0"});
            EXPECT_EQ(collector->error.domain, platform::kXMLParserErrorDomain);
            EXPECT_EQ(collector->error.code, reply.code);
        }
}

// The generic, image and unknown (42) response types make the parse return false in both families.
TEST(TwitterParsersTest, GenericAndImageRepliesAreNotParsed) {
    auto collector = std::make_shared<Collector>();
    // One collector is shared by all six calls, so the empty call list afterwards shows that none
    // of them reached the delegate.
    for (int type : {int(RVTwitterGenericResponse), int(RVTwitterImageResponse), 42})
        for (Family family : {Family::EventDriven, Family::Streaming})
            EXPECT_FALSE(parseTwitterReply(family, platform::dataFromString(kStatuses), collector, "c", 0, type));
    EXPECT_TRUE(collector->calls.empty());
}

// The delegate is released before the parse, so the weak pointer has expired. The parse must still
// return true with no live delegate to report to.
TEST(TwitterParsersTest, AParserWhoseDelegateIsGoneReportsNothing) {
    std::weak_ptr<RVTwitterParserDelegate> gone;
    {
        auto collector = std::make_shared<Collector>();
        gone = collector;
    }
    EXPECT_TRUE(parseTwitterReply(Family::EventDriven, platform::dataFromString(kStatuses), gone, "c", 0, 0));
}

}  // namespace
