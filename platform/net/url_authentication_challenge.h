// URLAuthenticationChallenge: a server's request for credentials (a 401 carrying a Basic
// or Digest challenge), as a URL connection hands it to its delegate. It tells where the
// credentials are wanted (the protection space), how many answers to this challenge have
// already failed during this load, the credential the platform proposes (the one that
// just failed, or else the credential storage's default for the space) and the response
// that challenged.
//
// The delegate answers once, during the callback or later from any thread:
// - useCredential: the request is sent again with the credential; a credential whose
//   persistence is not None becomes the storage's default for the space;
// - continueWithoutCredential: the challenging response is delivered as the response;
// - cancel: the load fails with kUserCancelledAuthentication.
// Answers after the first, or after the connection ended, are ignored.
//
//   void connectionDidReceiveAuthenticationChallenge(platform::URLConnection&,
//                                                     const platform::URLAuthenticationChallenge& c) override {
//       if (c.previousFailureCount() == 0 && c.protectionSpace().host() == apiHost)
//           c.useCredential({user, password, platform::URLCredentialPersistence::ForSession});
//       else
//           c.continueWithoutCredential();
//   }
//
// A value type; copies answer the same challenge.
#pragma once

#include <memory>
#include <optional>

#include "platform/net/url_credential.h"
#include "platform/net/url_response.h"

namespace platform {

class URLConnection;

class URLAuthenticationChallenge {
public:
    const URLProtectionSpace& protectionSpace() const { return state_->space; }
    const std::optional<URLCredential>& proposedCredential() const { return state_->proposed; }
    int previousFailureCount() const { return state_->previousFailureCount; }
    const URLResponse& failureResponse() const { return state_->response; }

    void useCredential(const URLCredential& credential) const;
    void continueWithoutCredential() const;
    void cancel() const;
    // What a delegate that does not handle challenges gets: the proposed credential on
    // the first challenge, otherwise no credential.
    void performDefaultHandling() const;

private:
    friend class URLConnection;
    enum class Answer { UseCredential, ContinueWithoutCredential, Cancel };
    struct State {
        URLProtectionSpace space;
        std::optional<URLCredential> proposed;
        int previousFailureCount = 0;
        URLResponse response;
        std::weak_ptr<URLConnection> connection;
    };
    explicit URLAuthenticationChallenge(std::shared_ptr<const State> state) : state_(std::move(state)) {}
    void answer(Answer answer, std::optional<URLCredential> credential) const;

    std::shared_ptr<const State> state_;
};

}  // namespace platform
