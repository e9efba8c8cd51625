/*
 * Builds and parses the three NTLM messages using NTLMv2 responses. negotiateMessage starts the
 * exchange. parseChallengeMessage pulls out the server's flags, server challenge and target info.
 * authenticateMessage derives the v2 key from the credentials, builds the client blob, NT proof
 * and LM response, and writes them into a type-3 message that parseAuthenticateMessage can read
 * back. Integers are little-endian. Variable fields are 8-byte descriptors (length, max length,
 * offset) that point into a payload after a fixed header.
 */
#include "platform/net/ntlm.h"

#include <md4.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cmath>

#include "platform/foundation/strings.h"

namespace platform::ntlm {
namespace {

// The explicit length keeps the trailing NUL, which construction from a plain literal would cut
// off.
constexpr std::string_view kSignature{"NTLMSSP\0", 8};

// Flags this client offers and accepts.
constexpr std::uint32_t kNegotiateUnicode = 0x00000001;
constexpr std::uint32_t kRequestTarget = 0x00000004;
constexpr std::uint32_t kNegotiateNTLM = 0x00000200;
constexpr std::uint32_t kAlwaysSign = 0x00008000;
constexpr std::uint32_t kExtendedSessionSecurity = 0x00080000;
constexpr std::uint32_t kNegotiateTargetInfo = 0x00800000;
constexpr std::uint32_t kNegotiate128 = 0x20000000;
constexpr std::uint32_t kNegotiate56 = 0x80000000;
// kOffered is sent in the negotiate message and also masks the server's flags in the authenticate
// message.
constexpr std::uint32_t kOffered = kNegotiateUnicode | kRequestTarget | kNegotiateNTLM | kAlwaysSign |
                                   kExtendedSessionSecurity | kNegotiateTargetInfo | kNegotiate128 | kNegotiate56;

// Target info entries have these ids: EOL ends the list, and Timestamp carries an 8-byte file
// time.
constexpr std::uint16_t kAvEOL = 0;
constexpr std::uint16_t kAvTimestamp = 7;

// Seconds from 1601-01-01 to 1970-01-01.
constexpr double kFileTimeEpochOffset = 11644473600.0;

// putU16(0x1234) appends 0x34, then 0x12.
void putU16(Bytes& out, std::uint16_t v) {
    out += char(v & 0xFF);
    out += char(v >> 8);
}
void putU32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
}
void putU64(Bytes& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out += char((v >> (8 * i)) & 0xFF);
}
// Callers must ensure bytes at and at+1 exist; getU32 reads four bytes.
std::uint16_t getU16(std::string_view s, std::size_t at) {
    return std::uint16_t(std::uint8_t(s[at]) | (std::uint8_t(s[at + 1]) << 8));
}
std::uint32_t getU32(std::string_view s, std::size_t at) {
    return std::uint32_t(getU16(s, at)) | (std::uint32_t(getU16(s, at + 2)) << 16);
}

Bytes utf16le(std::string_view text) {
    Bytes out;
    // Characters outside the BMP become surrogate pairs, so four bytes each.
    for (char16_t unit : utf8ToUTF16(text)) putU16(out, std::uint16_t(unit));
    return out;
}

std::string fromUTF16LE(std::string_view bytes) {
    std::u16string units;
    // A trailing odd byte is dropped.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) units += char16_t(getU16(bytes, i));
    return utf16ToUTF8(units);
}

// Only ASCII letters are uppercased, and this changes the derived key.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

// The MD4 of the UTF-16LE password is the 16-byte NT hash.
Bytes md4(std::string_view data) {
    MD4_CTX context;
    MD4Init(&context);
    MD4Update(&context, reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    std::uint8_t digest[MD4_DIGEST_LENGTH];
    MD4Final(digest, &context);
    return Bytes(reinterpret_cast<const char*>(digest), sizeof digest);
}

std::string_view asView(const Challenge8& c) { return {reinterpret_cast<const char*>(c.data()), c.size()}; }

// A payload field of a message: its bytes, or nullopt when it points outside the message.
std::optional<std::string_view> field(std::string_view message, std::size_t at) {
    // A descriptor is 2-byte length, 2-byte max length (ignored here) and 4-byte offset, so 8
    // bytes must remain.
    if (at + 8 > message.size()) return std::nullopt;
    std::size_t length = getU16(message, at);
    std::size_t offset = getU32(message, at + 4);
    // A zero-length field is accepted whatever its offset.
    if (length == 0) return std::string_view();
    // Comparing length with size - offset cannot overflow, unlike computing offset + length.
    if (offset > message.size() || length > message.size() - offset) return std::nullopt;
    return message.substr(offset, length);
}

// Fields are written after a fixed header of `headerSize` bytes, in the order added.
class MessageWriter {
public:
    // The header starts with the 12-byte signature and type. headerSize must equal the final
    // header length, because field offsets start there. The negotiate header is 12+4+8+8=32, and
    // the authenticate header is 12+6*8+4=64.
    MessageWriter(std::uint32_t type, std::size_t headerSize) : payloadOffset_(headerSize) {
        header_ += kSignature;
        putU32(header_, type);
    }
    void addField(const Bytes& bytes) {
        putU16(header_, std::uint16_t(bytes.size()));
        putU16(header_, std::uint16_t(bytes.size()));
        // Each offset is headerSize plus the payload written so far. In authenticate, LM starts at
        // 64 and NT at 64+24=88.
        putU32(header_, std::uint32_t(payloadOffset_ + payload_.size()));
        payload_ += bytes;
    }
    void addU32(std::uint32_t v) { putU32(header_, v); }
    Bytes finish() { return header_ + payload_; }

private:
    std::size_t payloadOffset_;
    Bytes header_, payload_;
};

std::optional<std::uint64_t> timestampIn(std::string_view targetInfo) {
    std::size_t at = 0;
    // Each entry is a 2-byte id, a 2-byte length and the value. The walk stops at EOL or at an
    // entry running past the end. A timestamp is returned only when it is exactly 8 bytes.
    while (at + 4 <= targetInfo.size()) {
        std::uint16_t id = getU16(targetInfo, at);
        std::size_t length = getU16(targetInfo, at + 2);
        if (id == kAvEOL || at + 4 + length > targetInfo.size()) break;
        if (id == kAvTimestamp && length == 8)
            return std::uint64_t(getU32(targetInfo, at + 4)) | (std::uint64_t(getU32(targetInfo, at + 8)) << 32);
        at += 4 + length;
    }
    return std::nullopt;
}

}  // namespace

std::uint64_t fileTimeFromUnixSeconds(double seconds) {
    // The result counts 100 ns ticks since 1601. Unix second 0 gives 11644473600 * 1e7 =
    // 116444736000000000 ticks. Earlier times clamp to 0.
    double ticks = std::floor((seconds + kFileTimeEpochOffset) * 1e7);
    return ticks <= 0 ? 0 : std::uint64_t(ticks);
}

Bytes hmacMD5(std::string_view key, std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_md5(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(data.data()), data.size(), out,
         &length);
    return Bytes(reinterpret_cast<const char*>(out), length);
}

Bytes responseKeyV2(const Credentials& credentials) {
    // The key is HMAC-MD5 keyed by the NT hash over UTF-16LE(uppercased user + domain). The domain
    // keeps its case.
    return hmacMD5(md4(utf16le(credentials.password)), utf16le(upper(credentials.user) + credentials.domain));
}

Bytes clientBlob(std::uint64_t fileTime, const Challenge8& clientChallenge, std::string_view targetInfo) {
    // The layout is 2 version bytes, 6 zeros, 8-byte time, 8-byte client challenge, 4 zeros,
    // target info, then 4 zeros. That makes 28 bytes + target info + 4.
    Bytes blob;
    blob += '\x01';  // response version
    blob += '\x01';  // highest response version
    blob += Bytes(6, '\0');
    putU64(blob, fileTime);
    blob += asView(clientChallenge);
    blob += Bytes(4, '\0');
    blob += targetInfo;
    blob += Bytes(4, '\0');
    return blob;
}

Bytes ntProof(const Bytes& responseKey, const Challenge8& serverChallenge, std::string_view blob) {
    // The 16-byte proof covers the server challenge followed by the blob; authenticateMessage
    // appends the blob after it.
    return hmacMD5(responseKey, Bytes(asView(serverChallenge)) + Bytes(blob));
}

Bytes lmResponse(const Bytes& responseKey, const Challenge8& serverChallenge, const Challenge8& clientChallenge) {
    // The 16-byte HMAC plus the 8-byte client challenge makes 24 bytes, the same length as the
    // zeroed form.
    return hmacMD5(responseKey, Bytes(asView(serverChallenge)) + Bytes(asView(clientChallenge))) +
           Bytes(asView(clientChallenge));
}

Bytes negotiateMessage() {
    // Type 1 with a 32-byte header: signature, type, flags and two empty descriptors.
    MessageWriter writer(1, 32);
    writer.addU32(kOffered);
    writer.addField({});  // domain: none supplied
    writer.addField({});  // workstation: none supplied
    return writer.finish();
}

std::optional<ChallengeMessage> parseChallengeMessage(std::string_view message) {
    // 32 bytes covers the signature, the type, the target name descriptor at 12, the flags at 20
    // and the challenge at 24..31.
    if (message.size() < 32 || message.substr(0, 8) != kSignature || getU32(message, 8) != 2) return std::nullopt;
    ChallengeMessage challenge;
    challenge.flags = getU32(message, 20);
    for (std::size_t i = 0; i < 8; ++i) challenge.serverChallenge[i] = std::uint8_t(message[24 + i]);
    // Target info is there when the flag says so (older servers send a shorter header).
    if ((challenge.flags & kNegotiateTargetInfo) && message.size() >= 48) {
        auto info = field(message, 40);
        if (!info) return std::nullopt;
        challenge.targetInfo = Bytes(*info);
    }
    return challenge;
}

Bytes authenticateMessage(const ChallengeMessage& challenge, const Credentials& credentials,
                          const Challenge8& clientChallenge, std::uint64_t fileTime) {
    auto serverTime = timestampIn(challenge.targetInfo);
    Bytes key = responseKeyV2(credentials);
    // The server's timestamp is used in preference to the caller's fileTime.
    Bytes blob = clientBlob(serverTime.value_or(fileTime), clientChallenge, challenge.targetInfo);
    Bytes nt = ntProof(key, challenge.serverChallenge, blob) + blob;
    // With the server's time the LMv2 response is replaced by zeros.
    Bytes lm = serverTime ? Bytes(24, '\0') : lmResponse(key, challenge.serverChallenge, clientChallenge);

    MessageWriter writer(3, 64);
    writer.addField(lm);
    writer.addField(nt);
    writer.addField(utf16le(credentials.domain));
    writer.addField(utf16le(credentials.user));
    writer.addField({});  // workstation
    writer.addField({});  // no session key exchange
    // The flags go at 60..63, after six descriptors at 12..59. They are the server's flags limited
    // to those offered, with NTLM and Unicode always set.
    writer.addU32((challenge.flags & kOffered) | kNegotiateNTLM | kNegotiateUnicode);
    return writer.finish();
}

std::optional<AuthenticateFields> parseAuthenticateMessage(std::string_view message) {
    if (message.size() < 64 || message.substr(0, 8) != kSignature || getU32(message, 8) != 3) return std::nullopt;
    // The descriptors are LM at 12, NT at 20, domain at 28, user at 36 and workstation at 44. The
    // session key descriptor at 52 is not read.
    auto lm = field(message, 12), nt = field(message, 20), domain = field(message, 28), user = field(message, 36),
         workstation = field(message, 44);
    if (!lm || !nt || !domain || !user || !workstation) return std::nullopt;
    return AuthenticateFields{Bytes(*lm), Bytes(*nt), fromUTF16LE(*domain), fromUTF16LE(*user), fromUTF16LE(*workstation),
                              getU32(message, 60)};
}

}  // namespace platform::ntlm
