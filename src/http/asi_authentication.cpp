// ASIHTTPRequest answering a challenge: a 401 from the server or a 407 from the proxy.
//
// After the response to a challenged attempt has been read, the request makes (or keeps)
// the platform's authentication object for the challenge, and then, in this order: gives
// up on an object the platform cannot use; forgets credentials the server has just refused
// (the session must not offer them again) and asks anew; re-applies credentials already
// accepted once (a renewed Digest nonce); or looks for credentials in the session, the
// request, its URL and the keychain, and only when there are none asks the delegate (or
// the queue) or shows the login sheet, and waits.
//
// The look-up-then-ask sequence runs under the class-wide `delegateAuthenticationLock`,
// so concurrent requests to one server ask one at a time and a later one finds the
// credentials an earlier answer stored in the session.
//
// A waiting request keeps its stream and has no status timer; the delegate or the sheet
// answers on the main thread with retryUsingSuppliedCredentials() or
// cancelAuthentication(), and the request goes on on its own thread, in its own run-loop
// mode (the private mode of a synchronous run), whichever thread answered.
//
// The platform's authentication objects speak Basic, Digest and NTLM; any other scheme
// gives an object that is not valid, and such a challenge fails with "Authentication
// needed". NTLM's two rounds (negotiate, then authenticate) go out on one kept-alive
// connection as two applications of the same credentials.
#include "platform/foundation/run_loop.h"
#include "platform/net/http_authentication.h"
#include "platform/net/http_read_stream.h"
#include "platform/net/stream_errors.h"
#include "src/http/asi_authentication_dialog.h"
#include "src/http/asi_authentication_state.h"
#include "src/http/asi_http_request.h"

using asi_detail::authenticationState;
using platform::HTTPAuthentication;

namespace {

// The platform's way of saying the credentials it applied were refused.
bool isRefusedCredentials(const platform::Error& reason) {
    return reason.domain == platform::kHTTPStreamErrorDomain &&
           (reason.code == platform::http_stream_error::kAuthenticationBadUserName ||
            reason.code == platform::http_stream_error::kAuthenticationBadPassword);
}

bool isNTLM(const std::string& scheme) { return scheme == platform::kHTTPAuthenticationSchemeNTLM; }

std::optional<std::string> realmOf(const HTTPAuthentication& authentication) {
    // Schemes that need an account domain have no realm to match by.
    if (authentication.requiresAccountDomain()) return std::nullopt;
    std::string realm = authentication.realm();
    if (realm.empty()) return std::nullopt;
    return realm;
}

}  // namespace

bool ASIHTTPRequest::makeAuthenticationFromResponse(bool proxy) {
    auto header = readStream_ ? readStream_->responseHeader() : std::nullopt;
    auto authentication = header ? HTTPAuthentication::createFromResponse(*header) : nullptr;
    if (!authentication) return false;
    if (proxy) {
        proxyAuthentication_ = authentication;
        proxyAuthenticationScheme_ = authentication->method();
    } else {
        requestAuthentication_ = authentication;
        authenticationScheme_ = authentication->method();
    }
    return true;
}

void ASIHTTPRequest::attemptToApplyCredentialsAndResume() {
    if (error_.isSet() || isCancelled()) return;
    if (authenticationNeeded_ == 2) return attemptToApplyProxyCredentialsAndResume();

    if (!requestAuthentication_ && !makeAuthenticationFromResponse(false)) {
        cancelLoad();
        return failWithError(asiError(asi_error::kInternalErrorWhileApplyingCredentials,
                                      "Failed to get authentication object from response headers"));
    }
    authenticationRealm_ = realmOf(*requestAuthentication_);

    platform::Error reason;
    if (!requestAuthentication_->isValid(&reason)) {
        requestAuthentication_.reset();
        if (!isRefusedCredentials(reason)) {
            cancelLoad();
            return failWithError(ASIAuthenticationError());
        }
        std::unique_lock ask(authenticationState()->delegateAuthenticationLock);
        // The refused credentials go first, so neither this request nor another offers them again.
        removeAuthenticationCredentialsFromSessionStore(requestCredentials_);
        requestCredentials_.reset();
        if (error_.isSet() || isCancelled()) return;
        // Another request may have stored accepted credentials meanwhile; they are applied
        // through an object made for this challenge.
        if (auto session = findSessionAuthenticationCredentials(); session && makeAuthenticationFromResponse(false)) {
            if (applyCredentials(session->credentials)) {
                ask.unlock();
                cancelLoad();
                return startRequest();
            }
            requestAuthentication_.reset();
        }
        lastActivityTime_.reset();
        waitingForCredentials_ = true;
        if (askDelegateForCredentials() || showAuthenticationDialog()) return;
        waitingForCredentials_ = false;
        ask.unlock();
        cancelLoad();
        return failWithError(ASIAuthenticationError());
    }

    cancelLoad();
    if (requestCredentials_) {
        // The same credentials again: a Digest nonce that was only renewed. NTLM takes two
        // rounds; a third challenge means the credentials were not good.
        bool ntlm = isNTLM(authenticationScheme_);
        if ((ntlm && authenticationRetryCount_ > 1) || !applyCredentials(requestCredentials_)) {
            if (ntlm && authenticationRetryCount_ == 2) return failWithError(ASIAuthenticationError());
            return failWithError(
                asiError(asi_error::kInternalErrorWhileApplyingCredentials, "Failed to apply credentials to request"));
        }
        return startRequest();
    }

    // A scheme that needs no user name and password has nothing to ask for; none of the
    // schemes the platform speaks is one, and a request must never wait for nothing.
    if (!requestAuthentication_->requiresUserNameAndPassword()) return failWithError(ASIAuthenticationError());

    std::unique_lock ask(authenticationState()->delegateAuthenticationLock);
    if (error_.isSet() || isCancelled()) return;
    if (auto session = findSessionAuthenticationCredentials(); session && applyCredentials(session->credentials)) {
        ask.unlock();
        return startRequest();
    }
    if (auto credentials = findCredentials()) {
        bool applied = applyCredentials(credentials);
        ask.unlock();
        if (!applied)
            return failWithError(
                asiError(asi_error::kInternalErrorWhileApplyingCredentials, "Failed to apply credentials to request"));
        return startRequest();
    }
    waitingForCredentials_ = true;
    if (askDelegateForCredentials() || showAuthenticationDialog()) return;
    waitingForCredentials_ = false;
    ask.unlock();
    failWithError(ASIAuthenticationError());
}

void ASIHTTPRequest::attemptToApplyProxyCredentialsAndResume() {
    if (error_.isSet() || isCancelled()) return;

    if (!proxyAuthentication_ && !makeAuthenticationFromResponse(true)) {
        cancelLoad();
        return failWithError(asiError(asi_error::kInternalErrorWhileApplyingCredentials,
                                      "Failed to get authentication object from response headers"));
    }
    proxyAuthenticationRealm_ = realmOf(*proxyAuthentication_);

    platform::Error reason;
    if (!proxyAuthentication_->isValid(&reason)) {
        proxyAuthentication_.reset();
        if (!isRefusedCredentials(reason)) {
            cancelLoad();
            return failWithError(ASIAuthenticationError());
        }
        std::unique_lock ask(authenticationState()->delegateAuthenticationLock);
        removeProxyAuthenticationCredentialsFromSessionStore(proxyCredentials_);
        proxyCredentials_.reset();
        if (error_.isSet() || isCancelled()) return;
        if (auto session = findSessionProxyAuthenticationCredentials(); session && makeAuthenticationFromResponse(true)) {
            if (applyProxyCredentials(session->credentials)) {
                ask.unlock();
                cancelLoad();
                return startRequest();
            }
            proxyAuthentication_.reset();
        }
        // Like a server challenge, the request then only waits for the answer.
        lastActivityTime_.reset();
        waitingForCredentials_ = true;
        if (askDelegateForProxyCredentials() || showProxyAuthenticationDialog()) return;
        waitingForCredentials_ = false;
        ask.unlock();
        cancelLoad();
        return failWithError(ASIAuthenticationError());
    }

    cancelLoad();
    if (proxyCredentials_) {
        bool ntlm = isNTLM(proxyAuthenticationScheme_);
        if ((ntlm && proxyAuthenticationRetryCount_ > 1) || !applyProxyCredentials(proxyCredentials_)) {
            if (ntlm && proxyAuthenticationRetryCount_ == 2) return failWithError(ASIAuthenticationError());
            return failWithError(asiError(asi_error::kInternalErrorWhileApplyingCredentials,
                                          "Failed to apply proxy credentials to request"));
        }
        return startRequest();
    }

    if (!proxyAuthentication_->requiresUserNameAndPassword()) return failWithError(ASIAuthenticationError());

    std::unique_lock ask(authenticationState()->delegateAuthenticationLock);
    if (error_.isSet() || isCancelled()) return;
    if (auto session = findSessionProxyAuthenticationCredentials(); session && applyProxyCredentials(session->credentials)) {
        ask.unlock();
        return startRequest();
    }
    if (auto credentials = findProxyCredentials()) {
        bool applied = applyProxyCredentials(credentials);
        ask.unlock();
        if (!applied)
            return failWithError(asiError(asi_error::kInternalErrorWhileApplyingCredentials,
                                          "Failed to apply proxy credentials to request"));
        return startRequest();
    }
    waitingForCredentials_ = true;
    if (askDelegateForProxyCredentials() || showProxyAuthenticationDialog()) return;
    waitingForCredentials_ = false;
    ask.unlock();
    failWithError(ASIAuthenticationError());
}

// --- asking ----------------------------------------------------------------------------------

namespace {

// The delegate, or the queue when there is no delegate, if it answers the question.
std::shared_ptr<ASIHTTPRequestDelegate> askee(const std::shared_ptr<ASIHTTPRequestDelegate>& delegate,
                                              const std::shared_ptr<ASIHTTPRequestDelegate>& queue, bool proxy) {
    auto target = delegate ? delegate : queue;
    if (!target) return nullptr;
    bool answers = proxy ? target->implementsProxyAuthenticationNeededForRequest()
                         : target->implementsAuthenticationNeededForRequest();
    return answers ? target : nullptr;
}

}  // namespace

bool ASIHTTPRequest::askDelegateForCredentials() {
    auto target = askee(delegate_.lock(), queue_.lock(), false);
    if (!target) return false;
    performOnMainThread([request = self(), weak = std::weak_ptr<ASIHTTPRequestDelegate>(target)] {
        if (auto t = weak.lock()) t->authenticationNeededForRequest(request);
    });
    return true;
}

bool ASIHTTPRequest::askDelegateForProxyCredentials() {
    auto target = askee(delegate_.lock(), queue_.lock(), true);
    if (!target) return false;
    performOnMainThread([request = self(), weak = std::weak_ptr<ASIHTTPRequestDelegate>(target)] {
        if (auto t = weak.lock()) t->proxyAuthenticationNeededForRequest(request);
    });
    return true;
}

bool ASIHTTPRequest::showAuthenticationDialog() {
    if (!shouldPresentAuthenticationDialog_) return false;
    performOnMainThread([request = self()] { ASIAuthenticationDialog::presentAuthenticationDialogForRequest(request); });
    return true;
}

bool ASIHTTPRequest::showProxyAuthenticationDialog() {
    if (!shouldPresentProxyAuthenticationDialog_) return false;
    performOnMainThread([request = self()] { ASIAuthenticationDialog::presentAuthenticationDialogForRequest(request); });
    return true;
}

// --- the answer ------------------------------------------------------------------------------

void ASIHTTPRequest::resumeOnOwnThread(std::function<void(ASIHTTPRequest&)> step) {
    auto me = self();
    platform::RunLoop* loop;
    std::string mode;
    {
        std::lock_guard lock(cancelledLock_);
        loop = runLoop_;
        mode = runLoopMode_;
    }
    if (!loop) return;
    loop->post(
        [me, step = std::move(step)] {
            std::lock_guard lock(me->cancelledLock_);
            // Only a request that asked goes on, and only once (an answer given twice, or
            // after a cancel, is ignored).
            if (!me->waitingForCredentials_.exchange(false)) return;
            step(*me);
        },
        {mode});
}

void ASIHTTPRequest::retryUsingSuppliedCredentials() {
    // Read on the main thread: the credentials now in the request were given for this URL.
    auto current = url_;
    resumeOnOwnThread([current](ASIHTTPRequest& r) {
        if (r.authenticationNeeded_ == 1) r.suppliedCredentialsURL_ = current;
        r.attemptToApplyCredentialsAndResume();
    });
}

void ASIHTTPRequest::cancelAuthentication() {
    resumeOnOwnThread([](ASIHTTPRequest& r) {
        r.cancelLoad();
        r.failWithError(ASIAuthenticationError());
    });
}
