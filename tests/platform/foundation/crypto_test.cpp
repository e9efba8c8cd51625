// Digests, encodings, random identifiers and AES against published test vectors.
#include <gmock/gmock.h>

#include <set>

#include "platform/foundation/aes.h"
#include "platform/foundation/base64.h"
#include "platform/foundation/digest.h"
#include "platform/foundation/hex.h"
#include "platform/foundation/random.h"

namespace platform {
namespace {

using ::testing::MatchesRegex;

// Unwraps with value(), so it is only for hex strings the tests write themselves and know are well
// formed.
Data hex(std::string_view h) { return dataFromHexString(h).value(); }

TEST(DigestTest, MD5OfRFC1321Vectors) {
    struct Case {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // Streaming the input on failure names the failing case, since the loop otherwise reports only
    // the expected digest.
    for (const Case& c : cases) EXPECT_EQ(hexString(md5(c.input)), c.digest) << c.input;
}

TEST(DigestTest, SHA1OfFIPS180Vectors) {
    EXPECT_EQ(hexString(sha1("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(hexString(sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(hexString(sha1("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    // One million 'a' bytes fed as 1000 chunks of 1000, so the digest must carry its state across
    // many update calls.
    SHA1Digest million;
    std::string chunk(1000, 'a');
    for (int i = 0; i < 1000; ++i) million.update(chunk);
    EXPECT_EQ(hexString(million.final()), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

// Mixes the string and Data overloads of update, which must feed the same bytes.
TEST(DigestTest, IncrementalDigestsMatchOneShotAndRestartAfterFinal) {
    MD5Digest d;
    d.update("message ");
    d.update(dataFromString("digest"));
    EXPECT_EQ(d.final(), md5("message digest"));
    // final() must leave the digest empty: the next result covers only "abc", not the earlier
    // message too.
    d.update("abc");
    EXPECT_EQ(d.final(), md5("abc"));
}

TEST(DigestTest, HMACSHA1OfRFC2202Vectors) {
    EXPECT_EQ(hexString(hmacSHA1(hex("0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b"), dataFromString("Hi There"))),
              "b617318655057264e28bc0b6fb378c8ef146be00");
    EXPECT_EQ(hexString(hmacSHA1("Jefe", "what do ya want for nothing?")), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
    // An 80-byte key is longer than a SHA-1 block, so this case checks that such a key is hashed
    // before use.
    EXPECT_EQ(hexString(hmacSHA1(Data(80, 0xaa), dataFromString("Test Using Larger Than Block-Size Key - Hash Key First"))),
              "aa4ae5e15272d00e95705637ce8a3b55ed402112");
}

TEST(HexTest, BothCasesAndStrictParsing) {
    Data d{0x00, 0xab, 0xff, 0x10};
    EXPECT_EQ(hexString(d), "00abff10");
    // Both cases print the same bytes; only the letters a to f change.
    EXPECT_EQ(hexString(d, HexCase::Upper), "00ABFF10");
    // Parsing takes upper and lower case mixed in one string.
    EXPECT_EQ(dataFromHexString("00ABff10"), d);
    // An empty string is valid and gives empty data, unlike the two failures below.
    EXPECT_EQ(dataFromHexString(""), Data{});
    // Three digits leave half a byte, so odd lengths are refused rather than padded.
    EXPECT_FALSE(dataFromHexString("abc"));
    EXPECT_FALSE(dataFromHexString("zz"));
}

TEST(Base64Test, RFC4648Vectors) {
    struct Case {
        const char* plain;
        const char* encoded;
    } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    // Each case goes both ways: encode must give the text, and decode must give the bytes back.
    for (const Case& c : cases) {
        EXPECT_EQ(base64Encode(std::string_view(c.plain)), c.encoded);
        EXPECT_EQ(base64Decode(c.encoded), dataFromString(c.plain)) << c.encoded;
    }
    // All 256 byte values round-trip, which exercises every character of the alphabet.
    Data all(256);
    for (int i = 0; i < 256; ++i) all[std::size_t(i)] = std::uint8_t(i);
    EXPECT_EQ(base64Decode(base64Encode(all)), all);
}

TEST(Base64Test, WrapsLinesWhereAsked) {
    std::string text(100, 'x');
    // 100 bytes make 34 groups of three (the last one short), so 136 characters, broken after 76.
    std::string wrapped = base64Encode(std::string_view(text), 76);
    auto lines = wrapped.find("\r\n");
    EXPECT_EQ(lines, 76u);
    // The only break comes after character 76, and none is added after the last line, so 136 + 2.
    EXPECT_EQ(wrapped.size(), 136u + 2);  // 136 characters, one break
    EXPECT_EQ(base64Encode(std::string_view(text), 64, "\n").find('\n'), 64u);
    // Decoding skips the inserted CR LF, so wrapped text reads back to the same bytes.
    EXPECT_EQ(base64Decode(wrapped), dataFromString(text));
    // Six bytes give eight characters and exactly one break at four; no break follows the final
    // line.
    EXPECT_EQ(base64Encode(std::string_view("foobar"), 4, "\n"), "Zm9v\nYmFy");
}

TEST(Base64Test, RejectsMalformedText) {
    // Refused: wrong padding counts, a character outside the alphabet, data after padding, a
    // length that is not a multiple of four, and padding at the start.
    for (const char* bad : {"Zg=", "Z===", "Zm9v!", "Zg==Zg==", "Zm9vY", "Zg=a", "=Zg="})
        EXPECT_FALSE(base64Decode(bad)) << bad;
}

TEST(RandomTest, BytesAndUUIDs) {
    EXPECT_EQ(randomBytes(0).size(), 0u);
    EXPECT_EQ(randomBytes(33).size(), 33u);
    // Two 16-byte draws are expected to differ; a match would mean the source repeats.
    EXPECT_NE(randomBytes(16), randomBytes(16));
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        std::string u = uuidString();
        // Upper-case hex with a 4 as the version digit and 8, 9, A or B starting the fourth group.
        EXPECT_THAT(u, MatchesRegex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}"));
        seen.insert(u);
    }
    // All 100 strings must be distinct, so the set keeps one entry per call.
    EXPECT_EQ(seen.size(), 100u);
}

// Keys of 16, 24 and 32 bytes encrypt the same block, covering each AES key size.
TEST(AESTest, FIPS197BlockVectors) {
    Data plain = hex("00112233445566778899aabbccddeeff");
    struct Case {
        const char* key;
        const char* cipher;
    } cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const Case& c : cases) {
        // ECB with padding off keeps the one 16-byte block at 16 bytes, so the output is
        // comparable with the expected block.
        auto encrypted = aesEncrypt(hex(c.key), {}, plain, AESMode::ECB, false);
        ASSERT_TRUE(encrypted);
        EXPECT_EQ(hexString(*encrypted), c.cipher);
        EXPECT_EQ(aesDecrypt(hex(c.key), {}, *encrypted, AESMode::ECB, false), plain);
    }
}

TEST(AESTest, SP800_38A_CBCVectorsAndPadding) {
    Data key = hex("2b7e151628aed2a6abf7158809cf4f3c");
    Data iv = hex("000102030405060708090a0b0c0d0e0f");
    Data plain = hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
    // With padding off, two 16-byte blocks give exactly two blocks, chained from the IV.
    auto encrypted = aesEncrypt(key, iv, plain, AESMode::CBC, false);
    ASSERT_TRUE(encrypted);
    EXPECT_EQ(hexString(*encrypted), "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2");

    // PKCS#7: 48 bytes in, 64 out (a whole block of padding), and back.
    Data record(48, 0x5a);
    // The defaults used here must be CBC with PKCS#7 padding, since 48 bytes, already whole
    // blocks, come out as 64.
    auto padded = aesEncrypt(key, iv, record);
    ASSERT_TRUE(padded);
    EXPECT_EQ(padded->size(), 64u);
    EXPECT_EQ(aesDecrypt(key, iv, *padded), record);

    // A 15-byte key fits no AES size, so encryption returns nothing.
    EXPECT_FALSE(aesEncrypt(Data(15), iv, record)) << "bad key length";
    EXPECT_FALSE(aesEncrypt(key, Data(8), record)) << "bad IV length";
    // With padding off, 17 bytes is not a whole number of blocks and is refused.
    EXPECT_FALSE(aesEncrypt(key, iv, Data(17), AESMode::CBC, false)) << "not whole blocks";
    // A different key turns the last block into bytes that are not valid padding, so decryption
    // fails rather than returning garbage.
    EXPECT_FALSE(aesDecrypt(hex("000102030405060708090a0b0c0d0e0f"), iv, *padded)) << "wrong key: bad padding";
}

TEST(AESTest, GCMVectorsAndTamperDetection) {
    Data key(16, 0), nonce(12, 0);
    // An empty plaintext gives 16 bytes, only the tag; 16 zero bytes below give 32, the ciphertext
    // plus a tag.
    EXPECT_EQ(hexString(*aesGCMSeal(key, nonce, {})), "58e2fccefa7e3061367f1d57a4e7455a");
    EXPECT_EQ(hexString(*aesGCMSeal(key, nonce, Data(16, 0))),
              "0388dace60b6a392f328c2b971b2fe78ab6e47d42cec13bdf53a67b21257bddf");

    Data key256 = randomBytes(32), n = randomBytes(12), aad = dataFromString("header");
    Data secret = dataFromString("the secret");
    auto sealed = aesGCMSeal(key256, n, secret, aad);
    ASSERT_TRUE(sealed);
    EXPECT_EQ(aesGCMOpen(key256, n, *sealed, aad), secret);
    // Flipping one bit in each byte in turn, in both the ciphertext and the tag, must make opening
    // fail every time.
    for (std::size_t i = 0; i < sealed->size(); ++i) {
        Data bad = *sealed;
        bad[i] ^= 1;
        EXPECT_FALSE(aesGCMOpen(key256, n, bad, aad)) << i;
    }
    // The associated data is authenticated too, so a different header fails even with the sealed
    // bytes unchanged.
    EXPECT_FALSE(aesGCMOpen(key256, n, *sealed, dataFromString("other")));
    // Five bytes are shorter than a tag, so they cannot open.
    EXPECT_FALSE(aesGCMOpen(key256, n, Data(5), aad));
    // An 8-byte nonce is refused when sealing.
    EXPECT_FALSE(aesGCMSeal(key256, Data(8), secret));
}

}  // namespace
}  // namespace platform
