// OASignatureProviding: a signature method of OAuth 1.0, by its name ("HMAC-SHA1",
// "PLAINTEXT"), and two of them.
//
//   OAHMAC_SHA1SignatureProvider provider;
//   std::string signature = provider.signClearTextWithSecret(baseString, "consumer&token");
//
// Thread-safe: providers keep no state.
#pragma once

#include <string>

class OASignatureProviding {
public:
    virtual ~OASignatureProviding() = default;
    virtual std::string name() const = 0;
    virtual std::string signClearTextWithSecret(const std::string& text, const std::string& secret) const = 0;
};

// The HMAC-SHA1 digest of the text's UTF-8 bytes keyed by the secret's, in Base64 (28 characters).
class OAHMAC_SHA1SignatureProvider : public OASignatureProviding {
public:
    std::string name() const override { return "HMAC-SHA1"; }
    std::string signClearTextWithSecret(const std::string& text, const std::string& secret) const override;
};

// The secret itself.
class OAPlaintextSignatureProvider : public OASignatureProviding {
public:
    std::string name() const override { return "PLAINTEXT"; }
    std::string signClearTextWithSecret(const std::string& text, const std::string& secret) const override {
        return secret;
    }
};
