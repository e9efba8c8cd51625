/*
 * Signs by HMAC-SHA1: the text is keyed by the secret into a 20-byte digest, which comes back
 * Base64-encoded as 28 characters.
 */
#include "src/share/oauth/oa_signature_providing.h"

#include <cstdint>

#include "platform/foundation/base64.h"
#include "src/share/oauth/hmac_sha1.h"

std::string OAHMAC_SHA1SignatureProvider::signClearTextWithSecret(const std::string& text,
                                                                  const std::string& secret) const {
    std::uint8_t digest[20];
    // Both strings are passed as raw bytes with their sizes, so embedded zero bytes count too.
    hmac_sha1(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
              reinterpret_cast<const std::uint8_t*>(secret.data()), secret.size(), digest);
    return platform::base64Encode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}
