// NTLMv2 against the protocol's published example (user "User", domain "Domain", password
// "Password"), and the messages read back the way a server reads them.
#include "platform/net/ntlm.h"

#include <gtest/gtest.h>

#include "platform/foundation/hex.h"

namespace platform::ntlm {
namespace {

// Server and client challenges of the published example; the client challenge is eight 0xaa bytes.
const Challenge8 kServerChallenge{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
const Challenge8 kClientChallenge{0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa};
const Credentials kCredentials{"User", "Domain", "Password"};

// Turns ASCII into UTF-16LE by putting a zero byte after each character, so "User" becomes 8
// bytes.
std::string utf16(std::string_view ascii) {
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// An AV pair: id and length each as two little-endian bytes, then the value; avPair(2,
// utf16("Domain")) is 4 + 12 bytes.
std::string avPair(std::uint16_t id, const std::string& value) {
    std::string out{char(id & 0xFF), char(id >> 8), char(value.size() & 0xFF), char(value.size() >> 8)};
    return out + value;
}

// The example's target info: the NetBIOS domain and computer names, then the end.
const std::string kTargetInfo = avPair(2, utf16("Domain")) + avPair(1, utf16("Server")) + avPair(0, "");

// Hex of a byte string, so expected values can be written as text.
std::string hex(const std::string& bytes) { return platform::hexString(std::string_view(bytes)); }

TEST(NTLM, PublishedNTLMv2Example) {
    Bytes key = responseKeyV2(kCredentials);
    EXPECT_EQ(hex(key), "0c868a403bfd7a93a3001ef22ef02e3f");
    // The LM response is 24 bytes: a 16-byte value followed by the client challenge, which is why
    // it ends in sixteen 'a' digits.
    EXPECT_EQ(hex(lmResponse(key, kServerChallenge, kClientChallenge)),
              "86c35097ac9cec102554764a57cccc19aaaaaaaaaaaaaaaa");
    // Time 0 is passed to clientBlob for the blob of this example.
    Bytes proof = ntProof(key, kServerChallenge, clientBlob(0, kClientChallenge, kTargetInfo));
    EXPECT_EQ(hex(proof), "68cd0ab851e51c96aabc927bebef6a1c");
    EXPECT_EQ(hex(hmacMD5(key, proof)), "8de40ccadbc14a82f15cb0ad0de95ca3");  // the session base key
}

// A server's challenge message: no target name, the flags, the challenge, the target info.
std::string challengeMessage(const std::string& targetInfo, std::uint32_t flags = 0x00800201) {
    // Builds a 48-byte head: signature 8, type 4, target name buffer 8, flags 4, challenge 8,
    // reserved 8, target info buffer 8, so both buffers point to offset 48 (0x30).
    std::string m("NTLMSSP\0", 8);
    m += std::string("\x02\0\0\0", 4);
    m += std::string("\0\0\0\0\x30\0\0\0", 8);  // target name: empty, at 48
    for (int i = 0; i < 4; ++i) m += char((flags >> (8 * i)) & 0xFF);
    m += std::string(reinterpret_cast<const char*>(kServerChallenge.data()), 8);
    m += std::string(8, '\0');
    // Only the low byte of the length is written, which holds for target info under 256 bytes;
    // kTargetInfo is 16+16+4=36.
    m += std::string{char(targetInfo.size()), 0, char(targetInfo.size()), 0, 0x30, 0, 0, 0};
    return m + targetInfo;
}

// Builds an authenticate message from a parsed challenge and reads it back; its responses must
// match ones computed directly from the same key, challenges, time and target info.
TEST(NTLM, AuthenticateMessageCarriesAProofTheServerCanCheck) {
    auto challenge = parseChallengeMessage(challengeMessage(kTargetInfo));
    ASSERT_TRUE(challenge);
    EXPECT_EQ(challenge->serverChallenge, kServerChallenge);
    EXPECT_EQ(challenge->targetInfo, kTargetInfo);

    std::uint64_t now = fileTimeFromUnixSeconds(1700000000);
    auto fields = parseAuthenticateMessage(authenticateMessage(*challenge, kCredentials, kClientChallenge, now));
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->user, "User");
    EXPECT_EQ(fields->domain, "Domain");
    EXPECT_EQ(fields->lmResponse, lmResponse(responseKeyV2(kCredentials), kServerChallenge, kClientChallenge));
    Bytes blob = clientBlob(now, kClientChallenge, kTargetInfo);
    // The NT response is the 16-byte proof followed by the blob it was computed over.
    EXPECT_EQ(fields->ntResponse, ntProof(responseKeyV2(kCredentials), kServerChallenge, blob) + blob);
}

// With a timestamp pair (id 7) in the target info, the message uses that stamp instead of the time
// 42 passed in and sends a 24-byte zero LM response.
TEST(NTLM, TheServersTimeIsUsedAndTheLMResponseLeftEmpty) {
    std::string stamp("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    std::string info = avPair(2, utf16("Domain")) + avPair(7, stamp) + avPair(0, "");
    auto challenge = parseChallengeMessage(challengeMessage(info));
    ASSERT_TRUE(challenge);
    auto fields = parseAuthenticateMessage(authenticateMessage(*challenge, kCredentials, kClientChallenge, 42));
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->lmResponse, std::string(24, '\0'));
    // Offset 24 skips the 16-byte proof and the blob's first 8 bytes to reach the 8-byte time
    // field.
    EXPECT_EQ(fields->ntResponse.substr(16 + 8, 8), stamp);
}

TEST(NTLM, MalformedChallengesAreRefused) {
    std::string good = challengeMessage(kTargetInfo);
    std::string pastTheEnd = good;
    // Byte 40 is the low byte of the target info length; 255 points past the 36 bytes that follow
    // the head.
    pastTheEnd[40] = char(0xFF);  // target info longer than the message
    std::string wrongType = good;
    // Byte 8 is the message type; 3 is not a challenge.
    wrongType[8] = 3;
    for (const std::string& bad : {std::string(), good.substr(0, 31), std::string("NTLMSSP"), pastTheEnd, wrongType})
        EXPECT_FALSE(parseChallengeMessage(bad)) << hex(bad);
    // 32 bytes end right after the server challenge (8+4+8+4+8), the least a challenge is accepted
    // with; 31 bytes were refused above.
    EXPECT_TRUE(parseChallengeMessage(good.substr(0, 32)));  // an old server's short form, no target info flag
}

TEST(NTLM, NegotiateMessageOffersNTLMAndUnicode) {
    Bytes m = negotiateMessage();
    ASSERT_EQ(m.size(), 32u);
    EXPECT_EQ(m.substr(0, 12), std::string("NTLMSSP\0\x01\0\0\0", 12));
    // Flags are little-endian at bytes 12 to 15; the top byte is widened to uint32_t first, as
    // shifting the int-promoted byte by 24 could overflow int.
    std::uint32_t flags = std::uint8_t(m[12]) | std::uint8_t(m[13]) << 8 | std::uint8_t(m[14]) << 16 |
                          std::uint32_t(std::uint8_t(m[15])) << 24;
    EXPECT_TRUE(flags & 0x1);    // unicode
    EXPECT_TRUE(flags & 0x200);  // NTLM
}

}  // namespace
}  // namespace platform::ntlm
