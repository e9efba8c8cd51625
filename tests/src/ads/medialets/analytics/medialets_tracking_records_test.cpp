// The tracking records on the wire, checked against bytes written out by hand from the
// binary protocol's rules (field header: type byte, big-endian 16-bit id; strings and lists
// with big-endian 32-bit lengths), never against the generated code's own output.
#include <gtest/gtest.h>

#include <cstring>

#include "src/ads/medialets/analytics/medialets_tracked_event.h"
#include "src/ads/medialets/analytics/record_description.h"
#include "src/ads/medialets/analytics/thrift_wire.h"
#include "tests/src/ads/medialets/analytics/medialets_test.h"

namespace {

// Type bytes of the binary protocol used in the expected strings. The stop byte 0 is written by
// stop.
enum WireType : std::uint8_t { Bool = 2, Double = 4, I16 = 6, I32 = 8, I64 = 10, String = 11, Struct = 12, List = 15 };

// Builds expected wire bytes by chaining calls. Every multi-byte integer is written most
// significant byte first.
class Bytes {
public:
    Bytes& field(WireType type, std::uint16_t id) { return byte(type).be(id, 2); }
    Bytes& i16(std::int16_t v) { return be(std::uint16_t(v), 2); }
    Bytes& i32(std::int32_t v) { return be(std::uint32_t(v), 4); }
    // A double goes on the wire as its IEEE bit pattern, big-endian. memcpy copies the bits
    // without numeric conversion.
    Bytes& real(double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        return be(bits, 8);
    }
    Bytes& string(const std::string& s) {
        // The 32-bit length counts bytes, not characters.
        be(s.size(), 4);
        text_ += s;
        return *this;
    }
    // A list header is the element type byte, then a 32-bit count. The elements follow with no
    // separator, and each struct ends with its own stop.
    Bytes& list(WireType element, std::uint32_t count) { return byte(element).be(count, 4); }
    Bytes& stop() { return byte(0); }
    // Writes a bare length with no body, for input that claims more bytes than it holds.
    Bytes& be32Length(std::uint32_t n) { return be(n, 4); }
    const std::string& str() const { return text_; }

private:
    Bytes& byte(std::uint8_t b) {
        text_ += char(b);
        return *this;
    }
    // Appends the low size bytes of v, highest first: be(0x0102, 2) appends 0x01 then 0x02.
    Bytes& be(std::uint64_t v, int size) {
        for (int i = size - 1; i >= 0; --i) text_ += char((v >> (8 * i)) & 0xff);
        return *this;
    }
    std::string text_;
};

}  // namespace

class TrackingRecordsTest : public MedialetsTest {};

// Only fields marked set are written, so an empty Run is a single stop byte. A set empty string or
// a set zero still appears.
TEST_F(TrackingRecordsTest, OnlySetFieldsAreWritten) {
    EXPECT_EQ(medialets::serializeRecord(medialets::Run()), std::string(1, '\0'));

    medialets::MMStringData empty;
    empty.__set_key("");
    EXPECT_EQ(medialets::serializeRecord(empty), Bytes().field(String, 1).string("").stop().str());

    medialets::MMNumberData zero;
    zero.__set_value(0.0);
    EXPECT_EQ(medialets::serializeRecord(zero), Bytes().field(Double, 2).real(0).stop().str());
    zero.__isset.value = false;  // unset: the value stays, the field goes
    EXPECT_EQ(medialets::serializeRecord(zero), Bytes().stop().str());
}

// eventID goes out as its decimal string. WiFiConnected goes out as 3 in field 4. Coordinates and
// altitude fill fields 8 to 10, userCount goes in field 11 as i16, and the two accuracies go in
// fields 14 and 15.
TEST_F(TrackingRecordsTest, AnEventWithALocation) {
    MedialetsTrackedEvent e;
    e.eventID = 4000000001u;
    e.eventType = "tap";
    e.timestamp = platform::Date{1767225600};
    e.connStatus = "WiFiConnected";
    e.location = platform::Location({52.5, 13.25}, 34.0, 10.0, 20.0, *e.timestamp);
    e.userCount = 2;
    auto record = std::get<medialets::Event>(e.thriftRepresentation());
    std::string expected = Bytes()
                               .field(String, 1).string("4000000001")
                               .field(String, 2).string("tap")
                               .field(String, 3).string("2026-01-01T00:00:00+0000")
                               .field(I32, 4).i32(3)
                               .field(Double, 8).real(52.5)
                               .field(Double, 9).real(13.25)
                               .field(Double, 10).real(34.0)
                               .field(I16, 11).i16(2)
                               .field(Double, 14).real(10.0)
                               .field(Double, 15).real(20.0)
                               .stop()
                               .str();
    EXPECT_EQ(medialets::serializeRecord(record), expected);

    e.location = platform::Location({52.5, 13.25}, 0, -1, -1, *e.timestamp);  // an invalid fix carries nothing
    EXPECT_FALSE(std::get<medialets::Event>(e.thriftRepresentation()).__isset.lat);
}

TEST_F(TrackingRecordsTest, AnAdEventWithBreadcrumbs) {
    MedialetsTrackedEvent e;
    e.eventID = 7;
    e.adID = "ad-1";
    e.connStatus = "CDNConnected";
    e.stringValues = platform::Value::dictionary({{"MMAdSlot", "top"}});
    e.breadcrumbs = platform::Value::array({platform::Value::dictionary({{"URL", "A"}, {"Timestamp", 1.0}}),
                                            platform::Value::dictionary({{"URL", "B"}, {"Timestamp", 3.0}})});
    auto record = std::get<medialets::AdEvent>(e.thriftRepresentation());
    std::string expected = Bytes()
                               .field(String, 1).string("7")
                               .field(String, 4).string("ad-1")
                               .field(I32, 5).i32(2)
                               .field(I32, 15).i32(0)
                               .field(List, 19).list(Struct, 1)
                                   .field(String, 1).string("MMAdSlot").field(String, 2).string("top").stop()
                               .field(List, 21).list(Struct, 2)
                                   .field(I16, 1).i16(2).field(Double, 2).real(0).field(String, 3).string("2001-01-01T00:00:03+0000").stop()
                                   .field(I16, 1).i16(1).field(Double, 2).real(2).field(String, 3).string("2001-01-01T00:00:01+0000").stop()
                               .field(List, 22).list(Struct, 2)
                                   .field(I16, 1).i16(1).field(String, 2).string("A").field(I16, 3).i16(1).stop()
                                   .field(I16, 1).i16(2).field(String, 2).string("B").field(I16, 3).i16(1).stop()
                               .field(String, 26).string("top")
                               .field(I16, 30).i16(0)
                               .stop()
                               .str();
    EXPECT_EQ(medialets::serializeRecord(record), expected);
}

// A field id the record does not know is skipped by its wire type, so the I32 at id 3 is passed
// over and both known strings still read.
TEST_F(TrackingRecordsTest, ReadingSkipsWhatItDoesNotKnow) {
    std::string threeFields = Bytes()
                                  .field(String, 1).string("k")
                                  .field(String, 2).string("v")
                                  .field(I32, 3).i32(99)
                                  .stop()
                                  .str();
    medialets::MMStringData pair;
    ASSERT_TRUE(medialets::deserializeRecord(threeFields, pair));
    EXPECT_EQ(pair.key, "k");
    EXPECT_EQ(pair.value, "v");

    // A known id of the wrong type is skipped too.
    medialets::MMNumberData number;
    ASSERT_TRUE(medialets::deserializeRecord(Bytes().field(String, 2).string("x").stop().str(), number));
    // A known id with the wrong wire type leaves the field unset.
    EXPECT_FALSE(number.__isset.value);

    // Fields this system never fills are still read.
    medialets::Event event;
    ASSERT_TRUE(medialets::deserializeRecord(
        Bytes().field(I16, 5).i16(4).field(Double, 19).real(90.0).stop().str(), event));
    // Fields the tracked event never fills are still taken from the bytes.
    EXPECT_TRUE(event.__isset.countHr);
    EXPECT_EQ(event.countHr, 4);
    EXPECT_EQ(event.direction, 90.0);
}

TEST_F(TrackingRecordsTest, BadBytesAreRefused) {
    medialets::Run run;
    std::string whole = Bytes().field(String, 1).string("123").stop().str();
    // Cutting two bytes removes the stop and the string's last byte, and the read fails instead of
    // returning partial data.
    EXPECT_FALSE(medialets::deserializeRecord(whole.substr(0, whole.size() - 2), run));
    // A string claiming more than the input holds.
    EXPECT_FALSE(medialets::deserializeRecord(Bytes().field(String, 1).be32Length(0x7fffffff).str(), run));
}

// describeRecord shows every field in id order as name:value. Lists go in brackets and maps in
// braces. Unset strings and containers show as (null), unset numbers as 0 and unset booleans as
// NO.
TEST_F(TrackingRecordsTest, DescriptionsForTheLog) {
    medialets::MMAdEventURL url;
    url.__set_id(1);
    url.__set_url("http://a.test/");
    url.__set_visitCount(2);
    EXPECT_EQ(medialets::describeRecord(url), "MMAdEventURL(id:1,url:http://a.test/,visitCount:2)");

    medialets::Event event;
    event.__set_key("tap");
    event.__set_uDict({{"a", "1"}, {"b", "2"}});
    medialets::MMNumberData n;
    n.__set_key("k");
    n.__set_value(0.5);
    medialets::MMNumberData keyOnly;
    keyOnly.__set_key("j");
    event.__set_numericValues({n, keyOnly});
    // Every field is shown: those left unset as their zero, or "(null)".
    EXPECT_EQ(medialets::describeRecord(event),
              "Event(eventID:(null),key:tap,time:(null),conn:0,countHr:0,countDay:0,countMon:0,lat:0,lon:0,alt:0,"
              "uCount:0,uDur:0,uDict:{a:1,b:2},horizontalAccuracy:0,verticalAccuracy:0,stringValues:(null),"
              "numericValues:[MMNumberData(key:k,value:0.5),MMNumberData(key:j,value:0)],durationValues:(null),"
              "direction:0,directionAccuracy:0)");
    EXPECT_EQ(medialets::describeRecord(medialets::Run()),
              "Run(id:(null),appVersion:(null),interval:0,start:(null),dur:0,abEnd:NO,first:NO,firstHr:NO,firstDay:NO,"
              "firstMon:NO,countHr:0,countDay:0,countMon:0,adEvents:(null),events:(null),systemVersion:(null),rev:(null))");
}
