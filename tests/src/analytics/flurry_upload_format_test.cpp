/*
 * Checks the byte format of upload messages at three levels. The FlurryProtocolData append helpers
 * are tested one by one, with golden hex for a session, a timed event and an ad impression record.
 * Whole request messages are run through decodeUploadMessage and their decoded header and session
 * fields checked. Bytes are compared as hex strings, so a mismatch shows the exact bytes that
 * differ. The fixture fixes locale and time zone, which the session writes as strings, and
 * timestamps come from the fixture's test clock.
 */
#include <gmock/gmock.h>

#include "platform/device/device.h"
#include "platform/foundation/hex.h"
#include "platform/foundation/keyed_archiver.h"
#include "src/analytics/ads/flurry_ad_image.h"
#include "src/analytics/ads/flurry_image_cache.h"
#include "src/analytics/flurry_ad_impression.h"
#include "src/analytics/flurry_event.h"
#include "src/analytics/flurry_protocol_data.h"
#include "src/analytics/flurry_ad_side.h"
#include "tests/src/analytics/analytics_test.h"
#include "tests/src/analytics/upload_decoder.h"

namespace {

using P = FlurryProtocolData;

// Lowercase hex, as the expected strings are written.
std::string hex(const platform::Data& data) { return platform::hexString(data); }

template <class Append>
std::string bytesOf(Append append) {
    // Starting from empty data means each case's hex holds only what its own append wrote.
    platform::Data out;
    append(out);
    return hex(out);
}

class FlurryUploadFormatTest : public AnalyticsTest {
protected:
    FlurryUploadFormatTest() {
        // Both are written into every session, so fixing them keeps the golden bytes stable on any
        // host.
        platform::Settings::setHostValue("locale", "en_US");
        platform::Settings::setHostValue("time_zone", "UTC");
    }
};

TEST_F(FlurryUploadFormatTest, Primitives) {
    // 255 units fit whole; 256 are cut to the first 255, giving the same bytes as `a255`.
    std::string a255(255, 'a'), a256(256, 'a');
    std::string e300;
    // 300 units are 600 bytes; the cut at 255 units keeps 510 bytes, written as length 01fe.
    for (int i = 0; i < 300; ++i) e300 += "\xc3\xa9";  // é: one unit, two bytes
    // The pair would be split by a cut at 255 units, so it is dropped whole, leaving 254 bytes and
    // a length of 00fe.
    std::string pairAtTheCut = std::string(254, 'a') + "\xf0\x9f\x98\x80";  // a surrogate pair in units 254 and 255
    // Bytes that are not UTF-8 come back as replacement characters when cut: three bytes
    // each, the most a string can take after the cut.
    std::string notUTF8(300, '\xff');
    std::string replacements;
    // 255 replacement characters of three bytes each make 765 bytes, the length 02fd.
    for (int i = 0; i < 255; ++i) replacements += "efbfbd";
    platform::Data tiny(300);
    // Values from 256 wrap in the byte, but only the first 44 bytes matter below.
    for (std::size_t i = 0; i < tiny.size(); ++i) tiny[i] = std::uint8_t(i);
    // Numbers are big-endian, so 0x1234 gives 1234 and -2 gives fffffffe. A timestamp is whole
    // milliseconds, cut down: 1.9999 s gives 1999, or 07cf. A string's two-byte length counts
    // bytes, not units, so "été" gives 0005. Tiny data has a one-byte length: 300 bytes give 300
    // mod 256 = 44, or 2c, and just those 44 bytes follow. An absent timestamp, string or tiny
    // data writes zeros.
    struct Case {
        const char* name;
        std::string bytes, expected;
    } cases[] = {
        {"byte", bytesOf([](auto& d) { P::appendByteToData(0xAB, d); }), "ab"},
        {"boolean", bytesOf([](auto& d) { P::appendBooleanToData(true, d); }), "01"},
        {"ushort", bytesOf([](auto& d) { P::appendUshortToData(0x1234, d); }), "1234"},
        {"int", bytesOf([](auto& d) { P::appendIntToData(-2, d); }), "fffffffe"},
        {"long", bytesOf([](auto& d) { P::appendLongToData(0x0102030405060708, d); }), "0102030405060708"},
        {"float", bytesOf([](auto& d) { P::appendFloatToData(1.5f, d); }), "3fc00000"},
        {"double", bytesOf([](auto& d) { P::appendDoubleToData(-2.0, d); }), "c000000000000000"},
        {"timestamp", bytesOf([](auto& d) { P::appendTimestampToData(platform::Date{1.9999}, d); }), "00000000000007cf"},
        {"no timestamp", bytesOf([](auto& d) { P::appendTimestampToData(std::nullopt, d); }), "0000000000000000"},
        {"nil string", bytesOf([](auto& d) { P::appendStringToData(std::optional<std::string>(), d); }), "0000"},
        {"non-ASCII", bytesOf([](auto& d) { P::appendStringToData("\xc3\xa9t\xc3\xa9", d); }), "0005c3a974c3a9"},
        {"255 units", bytesOf([&](auto& d) { P::appendStringToData(a255, d); }), "00ff" + hex(platform::dataFromString(a255))},
        {"256 units", bytesOf([&](auto& d) { P::appendStringToData(a256, d); }), "00ff" + hex(platform::dataFromString(a255))},
        {"300 é", bytesOf([&](auto& d) { P::appendStringToData(e300, d); }), "01fe" + hex(platform::dataFromString(e300.substr(0, 510)))},
        {"pair at the cut", bytesOf([&](auto& d) { P::appendStringToData(pairAtTheCut, d); }),
         "00fe" + hex(platform::dataFromString(std::string(254, 'a')))},
        {"300 bytes that are not UTF-8", bytesOf([&](auto& d) { P::appendStringToData(notUTF8, d); }), "02fd" + replacements},
        {"tiny 300", bytesOf([&](auto& d) { P::appendTinyDataToData(tiny, d); }), "2c" + hex(platform::Data(tiny.begin(), tiny.begin() + 44))},
        {"no tiny", bytesOf([](auto& d) { P::appendTinyDataToData(std::nullopt, d); }), "00"},
    };
    // Each mismatch names its case and the loop goes on, so one run shows every broken encoder.
    for (const auto& c : cases) EXPECT_EQ(c.bytes, c.expected) << c.name;
}

TEST_F(FlurryUploadFormatTest, TheGoldenSession) {
    auto session = FlurrySession::initWithAPIKeyAppVersion(kKey, "1.0");
    // A gender string of "x" encodes as the byte ff, that is -1.
    session->setGender(std::string("x"));
    platform::Data bytes = session->data();
    // The size is checked on its own so a field added or lost shows apart from changed content.
    EXPECT_EQ(bytes.size(), 86u);
    EXPECT_EQ(hex(bytes),
              "0003312e30"            // appVersion
              "0000019b76daa800"      // start: the clock's 2026-01-01
              "ffffffffffffffff"      // no end
              "0000000000000000"      // paused
              "0005656e5f5553"        // en_US
              "0003555443"            // UTC
              "01"                    // internet available
              "0000"                  // no user id
              "01"                    // always 1
              "0000000000000000" "0000000000000000" "00000000"  // latitude, longitude, accuracy
              "00000000"              // page views
              "0000"                  // reserved
              "ff"                    // gender -1
              "00"                    // age unset: one byte
              "0000" "0000" "01" "00000000" "0000" "0000");  // counts, events, complete, errors, impressions
}

TEST_F(FlurryUploadFormatTest, TheGoldenEventOfTwoParameters) {
    // Starting the session half a second back puts the event 500 ms after it, written as 01f4.
    platform::Date start{clock.now() - 0.5};
    // The true flag makes the event timed, so it carries a duration once ended.
    FlurryEvent event("Read", true, platform::Value::dictionary({{"feed", "News"}, {"n", 3}}));
    // A quarter second of test clock gives the 250 ms, 00fa, written as the duration.
    clock.advance(0.25);
    event.setEnded(platform::Date::now());
    // Parameters are written as name and value strings, so n = 3 becomes "n" then "3" (00016e
    // 000133).
    EXPECT_EQ(hex(event.dataRelativeToSessionStart(start)),
              "000452656164"                         // "Read"
              "0002"                                 // two parameters
              "000466656564" "00044e657773"          // feed = News
              "00016e" "000133"                      // n = 3
              "00000000000001f4"                     // 500 ms after the session's start
              "00000000000000fa");                   // 250 ms long
}

// An event's name and parameters are written once, when it is logged; what changes later
// (its end), and an event read back from the device file, must still encode as they stand.
TEST_F(FlurryUploadFormatTest, AnEventEncodesAsItStandsAfterItsEndAndAfterAReadBack) {
    // The start-up upload is waited for so the session is settled before events are logged.
    auto session = start();
    waitForStartUpUploads();
    platform::Value parameters = platform::Value::dictionary({{"feed", "News"}, {"n", 3}});
    FlurryAPI::logEventWithParametersTimed("Read", parameters, true);
    // The event keeps "News" afterwards, which shows the parameters were copied when logged.
    parameters.mutableDictionary().set("feed", "Sport");  // the caller's copy, not the event's
    // Each call encodes the whole session afresh and takes its first event, so the result reflects
    // the event's state at that moment.
    auto eventOf = [](const std::shared_ptr<FlurrySession>& s) {
        platform::Value m = decodeUploadMessage(FlurrySession::dataForSessions({s}));
        EXPECT_FALSE(m.contains("error")) << m["error"].stringValue();
        return m["sessions"][0]["events"][0];
    };
    // A timed event not yet ended encodes a duration of 0.
    EXPECT_EQ(eventOf(session)["duration"].intValue(), 0) << "not ended yet";

    clock.advance(0.25);
    FlurryAPI::endTimedEvent("Read");
    platform::Value event = eventOf(session);
    EXPECT_EQ(event["name"].stringValue(), "Read");
    EXPECT_EQ(event["parameters"]["feed"].stringValue(), "News");
    // The number 3 comes back as the string "3", as the format writes parameter values as strings.
    EXPECT_EQ(event["parameters"]["n"].stringValue(), "3");
    EXPECT_EQ(event["duration"].intValue(), 250);

    session->saveToDisk();
    auto saved = platform::KeyedUnarchiver::unarchiveObjectWithFile<FlurrySession>(FlurrySession::currentSessionFilePath());
    ASSERT_TRUE(saved);
    // Equal hex after unarchiving shows every field survives the device file unchanged.
    EXPECT_EQ(hex(saved->data()), hex(session->data()));
}

TEST_F(FlurryUploadFormatTest, AnImpressionRecord) {
    start();
    // Two seconds after the session's start give the impression's timestamp 2000 ms, 07d0.
    clock.advance(2);
    auto impression = FlurryAdImpression::initWithHook("home");
    impression->updateWithAdIdCanvasIdCookie(7, -1, platform::Data{0xca, 0xfe});
    impression->updateWithResult(4);
    // Then "home" with its two-byte length, the ad id 7 and canvas id -1 as eight bytes each, the
    // cookie as tiny data (length 02, then cafe) and the result byte 04.
    EXPECT_EQ(hex(impression->data()), "00000000000007d0" "0004686f6d65" "0000000000000007" "ffffffffffffffff" "02cafe" "04");
}

TEST_F(FlurryUploadFormatTest, TheRequestMessageCarriesTheHeaderAndEachSession) {
    flurry_ad_side::setUpCaches(kKey);
    auto imageCache = FlurryImageCache::instance();
    // The timestamp put in the image cache is what the message header reports.
    imageCache->setCacheUpdateTimestamp(77);
    auto current = start();
    waitForStartUpUploads();
    FlurryAPI::logEventWithParameters("opened", platform::Value::dictionary({{"tab", "News"}}));
    auto stored = FlurrySession::initWithAPIKeyAppVersion(kKey, "0.9");
    stored->setUserID(std::string("reader"));
    struct Case {
        std::vector<std::shared_ptr<FlurrySession>> sessions;
        bool requestAds;
    } cases[] = {{{}, true}, {{stored}, false}, {{stored, current}, true}};
    for (const auto& c : cases) {
        platform::Value m = decodeUploadMessage(FlurrySession::dataForSessionsRequestAds(c.sessions, c.requestAds));
        ASSERT_TRUE(m.isDictionary());
        ASSERT_FALSE(m.contains("error")) << m["error"].stringValue();
        // The header does not depend on which sessions are listed: key, app version and start come
        // from the current session, so "1.0" appears even when only the "0.9" session is sent.
        EXPECT_EQ(m["version"].intValue(), 12);
        EXPECT_EQ(m["requestAds"].intValue(), c.requestAds ? 1 : 0);
        EXPECT_EQ(m["cacheUpdateTimestamp"].intValue(), 77);
        EXPECT_EQ(m["kind"].intValue(), 2);
        EXPECT_EQ(m["headerVersion"].intValue(), 38);
        // The clock does not move in this test, so now, initialTimestamp and sessionStart all
        // equal the same millisecond count.
        EXPECT_EQ(m["now"].longLongValue(), std::int64_t(clock.now() * 1000));
        EXPECT_EQ(m["apiKey"].stringValue(), kKey);
        EXPECT_EQ(m["appVersion"].stringValue(), "1.0");
        EXPECT_EQ(m["phoneId"].stringValue(), "IPHONE" + platform::Device::currentDevice()->uniqueIdentifier());
        EXPECT_EQ(m["initialTimestamp"].longLongValue(), std::int64_t(clock.now() * 1000));
        EXPECT_EQ(m["sessionStart"].longLongValue(), std::int64_t(clock.now() * 1000));
        EXPECT_EQ(m["properties"]["device.model.1"].stringValue(), "iOS4Device");
        ASSERT_EQ(m["sessions"].count(), c.sessions.size());
    }
    // dataForSessions without a flag asks for ads, as the 1 below shows, and keeps the given order
    // of sessions.
    platform::Value both = decodeUploadMessage(FlurrySession::dataForSessions({stored, current}));
    EXPECT_EQ(both["requestAds"].intValue(), 1);
    EXPECT_EQ(both["sessions"][0]["userID"].stringValue(), "reader");
    EXPECT_EQ(both["sessions"][0]["appVersion"].stringValue(), "0.9");
    EXPECT_EQ(both["sessions"][1]["eventCounts"]["opened"].intValue(), 1);
    EXPECT_EQ(both["sessions"][1]["events"][0]["parameters"]["tab"].stringValue(), "News");
}

TEST_F(FlurryUploadFormatTest, WithoutACurrentSessionTheKeyVersionAndStartAreEmpty) {
    flurry_ad_side::setUpCaches(kKey);
    // An image id saved in the cache is listed in the header even without any session.
    FlurryImageCache::instance()->saveImageId(std::make_shared<FlurryAdImage>(), 42);
    // No session was started, so the header has no current session to take key, version and start
    // from.
    platform::Value m = decodeUploadMessage(FlurrySession::dataForSessionsRequestAds({}, false));
    ASSERT_FALSE(m.contains("error")) << m["error"].stringValue();
    EXPECT_EQ(m["apiKey"].stringValue(), "");
    EXPECT_EQ(m["appVersion"].stringValue(), "");
    EXPECT_EQ(m["sessionStart"].longLongValue(), 0);
    ASSERT_EQ(m["imageIds"].count(), 1u);
    EXPECT_EQ(m["imageIds"][0].intValue(), 42);
}

}  // namespace
