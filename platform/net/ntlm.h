// NTLM version 2: the three messages of one handshake (negotiate, the server's challenge,
// authenticate) and the NTLMv2 response that proves the password without sending it.
// HTTPAuthentication drives a handshake with these; they are kept apart so the protocol's
// published test values can check them directly.
//
//   std::string negotiate = ntlm::negotiateMessage();                 // "NTLM " + base64 of it
//   auto challenge = ntlm::parseChallengeMessage(bytesFromTheServer); // nullopt when malformed
//   std::string authenticate = ntlm::authenticateMessage(*challenge, credentials, clientChallenge, now);
//
// Pure functions; any thread. Text (user, domain, password) is UTF-8 and goes on the wire
// as UTF-16LE.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::ntlm {

using Bytes = std::string;  // raw octets
using Challenge8 = std::array<std::uint8_t, 8>;

struct ChallengeMessage {
    std::uint32_t flags = 0;
    Challenge8 serverChallenge{};
    Bytes targetInfo;  // the AV pairs, as sent
};

struct Credentials {
    std::string user, domain, password;
};

// Windows FILETIME: tenths of a microsecond since 1601-01-01.
std::uint64_t fileTimeFromUnixSeconds(double seconds);

// NTOWFv2 (the same key serves as LMOWFv2): HMAC-MD5 keyed with the MD4 of the password,
// over the upper-cased user name followed by the domain.
Bytes responseKeyV2(const Credentials& credentials);
Bytes hmacMD5(std::string_view key, std::string_view data);

// The NTLMv2 blob ("temp": versions, time, client challenge, target info) and the proof
// over it; the NT response is proof + blob.
Bytes clientBlob(std::uint64_t fileTime, const Challenge8& clientChallenge, std::string_view targetInfo);
Bytes ntProof(const Bytes& responseKey, const Challenge8& serverChallenge, std::string_view blob);
// The LMv2 response: HMAC over both challenges, then the client challenge.
Bytes lmResponse(const Bytes& responseKey, const Challenge8& serverChallenge, const Challenge8& clientChallenge);

Bytes negotiateMessage();
std::optional<ChallengeMessage> parseChallengeMessage(std::string_view message);
// The time comes from the server's target info when it gives one (then the LMv2 response
// is left empty, as the protocol asks), else from `fileTime`.
Bytes authenticateMessage(const ChallengeMessage& challenge, const Credentials& credentials,
                          const Challenge8& clientChallenge, std::uint64_t fileTime);

// What a server reads from an authenticate message (tests check handshakes with it).
struct AuthenticateFields {
    Bytes lmResponse, ntResponse;
    std::string domain, user, workstation;  // UTF-8
    std::uint32_t flags = 0;
};
std::optional<AuthenticateFields> parseAuthenticateMessage(std::string_view message);

}  // namespace platform::ntlm
