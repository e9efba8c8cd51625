// OAMutableURLRequest: a URL request that signs itself by OAuth 1.0 (HMAC-SHA1 unless
// another signature method is given) and carries the signature in its "Authorization"
// header. Nonce and timestamp are fixed when the request is made, so preparing it again
// signs it the same way.
//
// Its parameters are read from and written to the request itself: the query for GET and
// DELETE, the form body (with its "Content-Type" and "Content-Length") for other methods.
//
//   auto request = std::make_shared<OAMutableURLRequest>(url, consumer, token, std::nullopt, nullptr);
//   request->setHTTPMethod("POST");
//   request->setParameters({{"status", "hello"}});
//   request->prepare();            // the "Authorization" header is set
//
// Used on one thread at a time.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/url_request.h"
#include "src/share/oauth/oa_consumer.h"
#include "src/share/oauth/oa_request_parameter.h"
#include "src/share/oauth/oa_signature_providing.h"
#include "src/share/oauth/oa_token.h"

class OAMutableURLRequest : public platform::URLRequest {
public:
    // A null token is an empty one, a missing realm is "", a null provider is HMAC-SHA1.
    // The timestamp is now in whole seconds since 1970 and the nonce a new UUID.
    OAMutableURLRequest(platform::URL url, std::shared_ptr<OAConsumer> consumer, std::shared_ptr<OAToken> token,
                        std::optional<std::string> realm, std::shared_ptr<OASignatureProviding> signatureProvider);
    // The same with the nonce and timestamp given (known-answer tests, replays).
    OAMutableURLRequest(platform::URL url, std::shared_ptr<OAConsumer> consumer, std::shared_ptr<OAToken> token,
                        std::optional<std::string> realm, std::shared_ptr<OASignatureProviding> signatureProvider,
                        std::string nonce, std::string timestamp);

    const std::shared_ptr<OAConsumer>& consumer() const { return consumer_; }
    void setConsumer(std::shared_ptr<OAConsumer> consumer) { consumer_ = std::move(consumer); }
    const std::shared_ptr<OAToken>& token() const { return token_; }
    void setToken(std::shared_ptr<OAToken> token) { token_ = std::move(token); }
    const std::string& realm() const { return realm_; }
    void setRealm(std::string realm) { realm_ = std::move(realm); }
    const std::shared_ptr<OASignatureProviding>& signatureProvider() const { return signatureProvider_; }
    void setSignatureProvider(std::shared_ptr<OASignatureProviding> provider) { signatureProvider_ = std::move(provider); }
    const std::string& signature() const { return signature_; }
    const std::string& nonce() const { return nonce_; }
    const std::string& timestamp() const { return timestamp_; }
    void setTimestamp(std::string timestamp) { timestamp_ = std::move(timestamp); }

    // Signs the request and sets its "Authorization" header.
    void prepare();

    // nullopt when the request carries no query (GET, DELETE) or body (other methods).
    std::optional<std::vector<OARequestParameter>> parameters() const;
    void setParameters(const std::vector<OARequestParameter>& parameters);

    // Every escape removed, then every character but the unreserved ones escaped (UTF-8):
    // text already encoded comes out the same.
    static std::string URLEncodedString(std::string_view text);
    // The absolute URL up to its first "?".
    static std::string URLStringWithoutQueryFromURL(const platform::URL& url);

    // "<method>&<encoded URL without query>&<encoded sorted parameter pairs>".
    std::string _signatureBaseString() const;

private:
    bool parametersInQuery() const;

    std::shared_ptr<OAConsumer> consumer_;
    std::shared_ptr<OAToken> token_;
    std::string realm_;
    std::shared_ptr<OASignatureProviding> signatureProvider_;
    std::string signature_;
    std::string nonce_;
    std::string timestamp_;
};
