// The servers' replies read from bytes written out by hand from the binary protocol's rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "medialets/medialets_reply_records_types.h"
#include "src/ads/medialets/analytics/thrift_wire.h"

namespace {

// Writes the low `size` bytes of v, most significant first; for example, be(600, 4) gives the
// bytes 00 00 02 58.
std::string be(std::uint64_t v, int size) {
    std::string s;
    for (int i = size - 1; i >= 0; --i) s += char((v >> (8 * i)) & 0xff);
    return s;
}
// A Thrift binary field header: one type byte, then the two-byte big-endian field id.
std::string field(std::uint8_t type, std::uint16_t id) { return std::string(1, char(type)) + be(id, 2); }
// A Thrift binary string: a four-byte length, then the bytes.
std::string str(const std::string& s) { return be(s.size(), 4) + s; }
const std::string kStop(1, '\0');

}  // namespace

TEST(MedialetsReplyRecordsTest, ATrackingReplyIsRead) {
    // The Thrift type bytes used are 15 for a list, 11 for a string, 8 for an i32 and 2 for a
    // bool. A list header is its element type followed by a four-byte count. Field 40 is unknown
    // to the reader and must be skipped.
    std::string bytes = field(15, 1) + std::string(1, 11) + be(2, 4) + str("101") + str("102") +  // receivedEvents
                        field(8, 3) + be(600, 4) +                                                // minBroadcastInterval
                        field(11, 4) + str("http://127.0.0.1:9/event") +                          // broadcastURL
                        field(2, 11) + std::string(1, 1) +                                        // shutdown
                        field(8, 40) + be(7, 4) +                                                 // from a newer server
                        kStop;
    medialets::ECActionResponse reply;
    ASSERT_TRUE(medialets::deserializeRecord(bytes, reply));
    EXPECT_EQ(reply.receivedEvents, (std::vector<std::string>{"101", "102"}));
    EXPECT_EQ(reply.minBroadcastInterval, 600);
    EXPECT_EQ(reply.broadcastURL, "http://127.0.0.1:9/event");
    EXPECT_TRUE(reply.__isset.shutdown && reply.shutdown);
    EXPECT_FALSE(reply.__isset.clientToken);
    // Writing the record back drops the unknown field 40. Its 3-byte header and 4-byte value make
    // 7 bytes, and with the final stop byte that is 8 to cut off before the stop is appended
    // again.
    EXPECT_EQ(medialets::serializeRecord(reply), bytes.substr(0, bytes.size() - 8) + kStop);
}

TEST(MedialetsReplyRecordsTest, ASlotZeroReplyWithNothingToFetch) {
    // Two empty forms are tried: a bare stop byte, and a list of structs (type 12) with a count of
    // zero.
    for (const std::string& bytes : {kStop, field(15, 1) + std::string(1, 12) + be(0, 4) + kStop}) {
        medialets::MMSlotZeroResponse reply;
        ASSERT_TRUE(medialets::deserializeRecord(bytes, reply));
        EXPECT_TRUE(reply.adDownloads.empty());
    }
}

TEST(MedialetsReplyRecordsTest, AnAdDownloadIsReadWhole) {
    // The nested struct in field 6 ends with its own stop byte, so two stops close the download.
    std::string download = field(11, 1) + str("ad-9") + field(6, 2) + be(3, 2) +
                           field(11, 3) + str("http://127.0.0.1:9/ad.zip trailing text") +
                           field(12, 6) + field(11, 1) + str("control") + kStop + kStop;
    std::string bytes = field(15, 1) + std::string(1, 12) + be(1, 4) + download + kStop;
    medialets::MMSlotZeroResponse reply;
    ASSERT_TRUE(medialets::deserializeRecord(bytes, reply));
    ASSERT_EQ(reply.adDownloads.size(), 1u);
    EXPECT_EQ(reply.adDownloads[0].adID, "ad-9");
    EXPECT_EQ(reply.adDownloads[0].adVersion, 3);
    EXPECT_EQ(reply.adDownloads[0].bundleURL, "http://127.0.0.1:9/ad.zip trailing text");  // the ad server cuts it
    EXPECT_EQ(reply.adDownloads[0].adControl.adControl, "control");
}

TEST(MedialetsReplyRecordsTest, UndecodableRepliesAreRefused) {
    const std::string cases[] = {
        "",                                                           // nothing at all
        field(11, 4) + str("http://127.0.0.1:9/event"),               // no stop
        field(11, 4) + be(0x7ffffff0, 4) + "abc",                    // a string longer than the body
        field(15, 1) + std::string(1, 11) + be(0x10000000, 4) + kStop,  // a list longer than the body
        "<html><body>500</body></html>",
    };
    // Each case must make deserializeRecord return false. The printed sizes (0, 31, 10, 9, 29)
    // tell the cases apart.
    for (const std::string& bytes : cases) {
        medialets::ECActionResponse reply;
        EXPECT_FALSE(medialets::deserializeRecord(bytes, reply)) << bytes.size();
    }
}
