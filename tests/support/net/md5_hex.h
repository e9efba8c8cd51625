// md5Hex: the MD5 digest of a text in lower-case hex, as the loopback peers check Digest
// authentication and request signatures with it. It is OpenSSL's, not the platform's
// digest, so that a peer never judges the client with the code under test.
#pragma once

#include <openssl/evp.h>

#include <string>

namespace testsupport {

inline std::string md5Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 15]);
    }
    return out;
}

}  // namespace testsupport
