/*
 * Tests the ad library's helpers. These cover standard and web-safe Base64, the checksum, and the
 * encrypted mobile identifier, which a test-side AES peer cross-checks. They also cover web colour
 * strings in both directions, query-string appending, system version parsing, the persisted
 * application identifier, the weak-keyed private object table and the test-ad watermark view.
 */
#include "src/ads/google/gad_utilities.h"

#include <gtest/gtest.h>

#include "platform/device/device.h"
#include "platform/foundation/aes.h"
#include "platform/foundation/hex.h"
#include "platform/foundation/settings.h"
#include "platform/ui/graphics_context.h"
#include "src/ads/google/gad_crypto.h"
#include "src/ads/google/gad_settings.h"
#include "src/ads/google/gtm_base64.h"
#include "tests/src/ads/google/google_test.h"

namespace {

using platform::Color;
using platform::Value;

// ---- Base64

struct Base64Case {
    // The raw bytes, with the standard encoding (always padded), the web-safe encoding with
    // padding, and the web-safe encoding without it.
    const char* bytes;
    const char* standard;
    const char* webSafePadded;
    const char* webSafeBare;
};

// Each Base64Case row runs once through the round trip below.
class GTMBase64Vectors : public ::testing::TestWithParam<Base64Case> {};

TEST_P(GTMBase64Vectors, EncodeAndDecodeInBothAlphabets) {
    const auto& c = GetParam();
    const platform::Data bytes = platform::dataFromString(c.bytes);
    EXPECT_EQ(GTMBase64::stringByEncodingData(bytes), c.standard);
    EXPECT_EQ(GTMBase64::stringByWebSafeEncodingDataPadded(bytes, true), c.webSafePadded);
    EXPECT_EQ(GTMBase64::stringByWebSafeEncodingDataPadded(bytes, false), c.webSafeBare);
    // The standard decoder gets only the padded form. The web-safe decoder must accept its output
    // both with and without padding.
    EXPECT_EQ(GTMBase64::decodeString(c.standard), bytes);
    EXPECT_EQ(GTMBase64::webSafeDecodeString(c.webSafePadded), bytes);
    EXPECT_EQ(GTMBase64::webSafeDecodeString(c.webSafeBare), bytes);
}

// RFC 4648's vectors, and bytes whose encodings differ between the alphabets.
INSTANTIATE_TEST_SUITE_P(Rfc4648, GTMBase64Vectors,
                         ::testing::Values(Base64Case{"", "", "", ""}, Base64Case{"f", "Zg==", "Zg==", "Zg"},
                                           Base64Case{"fo", "Zm8=", "Zm8=", "Zm8"},
                                           Base64Case{"foo", "Zm9v", "Zm9v", "Zm9v"},
                                           Base64Case{"foob", "Zm9vYg==", "Zm9vYg==", "Zm9vYg"},
                                           Base64Case{"fooba", "Zm9vYmE=", "Zm9vYmE=", "Zm9vYmE"},
                                           Base64Case{"foobar", "Zm9vYmFy", "Zm9vYmFy", "Zm9vYmFy"},
                                           Base64Case{"\xfb\xff\xbf", "+/+/", "-_-_", "-_-_"}));

// The rejected inputs are: "Zg" without its padding, web-safe characters given to the standard
// decoder and the reverse, "Z===" (one character cannot make a byte), a bare five-character group,
// and data after a pad.
TEST(GTMBase64, StandardDecodingRequiresPaddingAndItsOwnAlphabet) {
    EXPECT_FALSE(GTMBase64::decodeString("Zg"));
    EXPECT_FALSE(GTMBase64::decodeString("-_-_"));
    EXPECT_FALSE(GTMBase64::webSafeDecodeString("+/+/"));
    EXPECT_FALSE(GTMBase64::decodeString("Z==="));
    EXPECT_FALSE(GTMBase64::webSafeDecodeString("Zm9vY"));
    EXPECT_FALSE(GTMBase64::decodeString("Zg=a"));
}

// ---- Checksum and the encrypted identifier

TEST(GADCryptoChecksum, StartsBothSumsAtZero) {
    const std::string abc = "abc";
    // The expected value fits two sums started at zero. The first adds the bytes: 97+98+99 = 294 =
    // 0x126. The second adds each running first sum: 97+195+294 = 586 = 0x24A. The second sum goes
    // in the high 16 bits.
    EXPECT_EQ(GADCrypto::checksum(reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size()), 0x024A0126u);
    // A zero length gives 0 whatever the pointer, so a null pointer with length 0 is accepted.
    EXPECT_EQ(GADCrypto::checksum(nullptr, 0), 0u);
    EXPECT_EQ(GADCrypto::checksum(reinterpret_cast<const std::uint8_t*>(abc.data()), 0), 0u);
}

// Fixes the device identifier at "abc" before each test, so the digests and the sealed records
// below are predictable.
class GADCryptoTest : public GoogleAdTest {
protected:
    GADCryptoTest() { platform::Settings::setHostValue(platform::kDeviceIdentifierSetting.name, "abc"); }

    // What an encrypting peer with the same pieces makes of a record.
    static std::string sealRecord(const platform::Data& record, std::uint32_t salt) {
        // Builds a 16-byte key or IV from a setting. Byte i is character i XOR byte (i % 4) of the
        // salt, low byte first. With salt 77 only positions 0, 4, 8 and 12 change. The setting
        // must hold at least 16 characters.
        auto derive = [&](const platform::Setting& s) {
            std::string piece = platform::Settings::value(s);
            platform::Data out(16);
            for (int i = 0; i < 16; ++i) out[i] = std::uint8_t(piece[i]) ^ std::uint8_t(salt >> (8 * (i % 4)));
            return out;
        };
        // Encrypts with the key and IV from the two piece settings. The output is upper-case hex,
        // matching what decryptMobileIdentifier reads under "d".
        auto cipher = platform::aesEncrypt(derive(kGoogleCryptoKeyPieceSetting), derive(kGoogleCryptoIVPieceSetting), record);
        return platform::hexString(*cipher, platform::HexCase::Upper);
    }
};

TEST_F(GADCryptoTest, TheIdentifierIsTheDigestOfTheDeviceIdentifier) {
    // The 32 upper-case hex digits are the 16-byte digest of "abc".
    EXPECT_EQ(GADUtilities::deviceIdentifier(), "900150983CD24FB0D6963F7D28E17F72");
    // The same 16 bytes in web-safe Base64 take 22 characters without padding.
    EXPECT_EQ(GADUtilities::deviceIdentifierBase64(), "kAFQmDzST7DWlj99KOF_cg");
}

TEST_F(GADCryptoTest, EncryptedIdentifierDecryptsToTheSameRecord) {
    Value sealed = GADCrypto::encryptMobileIdentifier();
    ASSERT_TRUE(sealed.isDictionary());
    EXPECT_EQ(sealed[kGADCryptoVersion], Value(1));
    EXPECT_EQ(sealed[kGADCryptoIdentifier], Value("900150983CD24FB0D6963F7D28E17F72"));
    // The timestamp is the manual clock's current time in whole seconds.
    EXPECT_EQ(sealed[kGADCryptoTimestamp].longLongValue(), static_cast<long long>(clock.now()));
    EXPECT_NE(sealed[kGADCryptoInitialVectorSeed].longLongValue(), 0);
    // 128 hex characters are 64 bytes of ciphertext.
    EXPECT_EQ(sealed[kGADCryptoEncodedData].stringValue().size(), 128u);

    Value opened = GADCrypto::decryptMobileIdentifier(sealed);
    EXPECT_EQ(opened[kGADCryptoIdentifier], sealed[kGADCryptoIdentifier]);
    EXPECT_EQ(opened[kGADCryptoTimestamp].longLongValue(), sealed[kGADCryptoTimestamp].longLongValue());

    // Without the IV seed, the key and IV cannot be rebuilt, so decryption yields null instead of
    // throwing.
    Value missing = sealed;
    missing.remove(kGADCryptoInitialVectorSeed);
    EXPECT_TRUE(GADCrypto::decryptMobileIdentifier(missing).isNull());
}

// The hand-built 48-byte record has version 1 at byte 0 and the timestamp at bytes 4 to 7, low
// byte first. Bytes 8 to 39 hold 32 'A's. Bytes 44 to 47 hold the checksum of the first 44 bytes,
// low byte first. Every other byte is zero.
TEST_F(GADCryptoTest, ARecordWithAWrongChecksumIsRefused) {
    platform::Data record(48, 0);
    record[0] = 1;
    record[4] = 0x10;  // a timestamp
    std::fill(record.begin() + 8, record.begin() + 40, std::uint8_t('A'));
    std::uint32_t sum = GADCrypto::checksum(record.data(), 44);
    for (int i = 0; i < 4; ++i) record[44 + i] = std::uint8_t(sum >> (8 * i));

    // The "ivs" entry must equal the salt passed to sealRecord, or the decryptor would derive a
    // different key and IV.
    Value good = Value::dictionary({{"v", 1}, {"ivs", 77}, {"d", sealRecord(record, 77)}});
    EXPECT_EQ(GADCrypto::decryptMobileIdentifier(good)[kGADCryptoTimestamp].intValue(), 0x10);

    // Flipping one bit of the stored checksum, then sealing again with the same key, must make the
    // record be refused.
    record[44] ^= 1;
    Value tampered = Value::dictionary({{"v", 1}, {"ivs", 77}, {"d", sealRecord(record, 77)}});
    EXPECT_TRUE(GADCrypto::decryptMobileIdentifier(tampered).isNull());
}

// ---- Colours

TEST(GADWebColor, ReadsHexAndRGBAAndFallsBackToBlack) {
    // Six hex digits give red, green and blue as each pair over 255, with alpha 1.
    auto green = GADUtilities::webColorStringToUIColor("14b869");
    ASSERT_TRUE(green);
    EXPECT_EQ(green->rgba(), (std::array<double, 4>{0x14 / 255.0, 0xb8 / 255.0, 0x69 / 255.0, 1.0}));

    // The rgba() form takes channels from 0 to 255 and a fractional alpha.
    auto red = GADUtilities::webColorStringToUIColor("rgba(255,0,0,0.5)");
    ASSERT_TRUE(red);
    EXPECT_EQ(red->rgba(), (std::array<double, 4>{1, 0, 0, 0.5}));

    // Text that cannot be parsed gives black, but an empty string gives no colour at all.
    EXPECT_EQ(GADUtilities::webColorStringToUIColor("zz"), Color::blackColor());
    // Equal channels ("808080") come back as a monochrome colour.
    EXPECT_EQ(GADUtilities::webColorStringToUIColor("808080")->colorSpaceModel(), platform::ColorSpaceModel::Monochrome);
    EXPECT_FALSE(GADUtilities::webColorStringToUIColor(""));
}

TEST(GADWebColor, WritesOpaqueColoursAsHexAndTranslucentOnesAsRGBA) {
    EXPECT_EQ(GADUtilities::webColorStringFromUIColor(Color::whiteColor()), "ffffff");
    // A translucent colour is written as rgba(), with channels from 0 to 255 and the alpha to two
    // decimals. An opaque colour is written as six lower-case hex digits.
    EXPECT_EQ(GADUtilities::webColorStringFromUIColor(Color::colorWithWhiteAlpha(1, 0.5)), "rgba(255,255,255,0.50)");
    EXPECT_EQ(GADUtilities::webColorStringFromUIColor(Color::colorWithRedGreenBlueAlpha(0x14 / 255.0, 0xb8 / 255.0, 0x69 / 255.0, 1)),
              "14b869");
    EXPECT_FALSE(GADUtilities::webColorStringFromUIColor(std::nullopt));
}

// ---- URLs, versions, identifiers, the private-object table

TEST(GADQuery, AppendsEntriesWithTheRightSeparatorAndBareKeysForEmptyValues) {
    // A URL without a query gets '?'. A null value adds the key alone.
    EXPECT_EQ(GADUtilities::appendQueryKeyValueToURL("x=1", Value(), "http://a.example/p"), "http://a.example/p?x=1");
    // An existing query gets '&'. The space is percent-encoded as %20, and the number is written
    // plainly. The empty string adds a bare key. Entries follow the dictionary's given order, not
    // alphabetical order.
    EXPECT_EQ(GADUtilities::appendQueryParametersToURL(Value::dictionary({{"a", "b c"}, {"n", 5}, {"e", ""}}),
                                                       "http://a.example/p?q=1"),
              "http://a.example/p?q=1&a=b%20c&n=5&e");
    EXPECT_EQ(GADUtilities::appendQueryParametersToURL(Value::dictionary({{"a", "1"}, {"b", "2"}}), "http://a.example/"),
              "http://a.example/?a=1&b=2");
}

// "3.2" has no bug-fix part, so bugFix becomes 0. The -1 starting values prove that each output is
// written.
TEST_F(GoogleAdTest, SystemVersionPartsDefaultToZero) {
    platform::Settings::setHostValue(platform::kDeviceSystemVersionSetting.name, "3.2");
    int major = -1, minor = -1, bugFix = -1;
    GADUtilities::getOSMajorMinorBugFix(&major, &minor, &bugFix);
    EXPECT_EQ(std::tuple(major, minor, bugFix), std::tuple(3, 2, 0));
    // Null pointers stand for parts the caller does not want, and the call must still succeed.
    GADUtilities::getOSMajorMinorBugFix(nullptr, &minor, nullptr);
}

// The identifier is 36 characters long. It is made on the first call and survives a relaunch of
// the same home, so it is stored rather than rebuilt.
TEST_F(GoogleAdTest, TheApplicationIdentifierIsMadeOnceAndKeptAcrossALaunch) {
    std::string first = GADUtilities::applicationIdentifier();
    EXPECT_EQ(first.size(), 36u);
    EXPECT_EQ(GADUtilities::applicationIdentifier(), first);
    home.relaunch();
    EXPECT_EQ(GADUtilities::applicationIdentifier(), first);
}

// The table looks entries up by key address but tracks the key's lifetime. Once the key dies, its
// address finds nothing, even if that address is later reused.
TEST(GADPrivateObjects, TheTableHoldsItsKeysWeakly) {
    auto key = std::make_shared<int>(1);
    auto worker = std::make_shared<std::string>("worker");
    GADUtilities::setPrivateObjectForKey(worker, key);
    EXPECT_EQ(GADUtilities::privateObjectForKey(key.get()), worker);
    const void* address = key.get();
    key.reset();
    EXPECT_EQ(GADUtilities::privateObjectForKey(address), nullptr);
    // A set with null for both arguments only sweeps dead entries. That drops the table's
    // reference to `worker`, leaving the test's reference as the only one.
    GADUtilities::setPrivateObjectForKey(nullptr, nullptr);  // sweeps
    EXPECT_EQ(worker.use_count(), 1);
}

// The overlay ignores touches, is transparent and resizes with its superview in both directions.
TEST(GADWatermark, IsAnInertOverlayThatDrawsTheTileAcrossTheView) {
    auto mark = GADUtilities::watermarkView({0, 0, 320, 50});
    EXPECT_FALSE(mark->isUserInteractionEnabled());
    EXPECT_FALSE(mark->isOpaque());
    EXPECT_EQ(mark->autoresizingMask(),
              unsigned(platform::ViewAutoresizing::FlexibleWidth | platform::ViewAutoresizing::FlexibleHeight));
    mark->displayIfNeeded();
    ASSERT_TRUE(mark->contents());
    int tiles = 0;
    for (const auto& op : mark->contents()->operations())
        if (op.find("TEST AD") != std::string::npos) ++tiles;
    // For a 320 by 50 frame, the drawing must contain fourteen "TEST AD" operations.
    EXPECT_EQ(tiles, 7 * 2);
}

}  // namespace
