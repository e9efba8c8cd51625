// Shared pieces of the credentials tests: a delegate that answers credential questions
// from a list (or leaves them unanswered, or does not take them at all), and a server
// route that wants Basic credentials.
#pragma once

#include <deque>
#include <functional>
#include <string>

#include "tests/src/http/asi_test_support.h"
#include "tests/support/net/loopback_http_server.h"

// What the tests read of a request's private state.
struct ASIRequestTestAccess {
    // The loop the request's network work last ran on.
    static platform::RunLoop* runLoop(const ASIHTTPRequest& r) { return r.runLoop_; }
};

namespace asitest {

struct CredentialAnswer {
    std::string user;
    std::string password;
    bool cancel = false;
};

class AnsweringDelegate : public RecordingDelegate {
public:
    void authenticationNeededForRequest(const std::shared_ptr<ASIHTTPRequest>& r) override {
        ++asked;
        if (!platform::RunLoop::isMainThread()) askedOffMainThread = true;
        answer(r, false);
    }
    void proxyAuthenticationNeededForRequest(const std::shared_ptr<ASIHTTPRequest>& r) override {
        ++proxyAsked;
        answer(r, true);
    }
    bool implementsAuthenticationNeededForRequest() const override { return takesQuestions; }
    bool implementsProxyAuthenticationNeededForRequest() const override { return takesQuestions; }

    std::deque<CredentialAnswer> answers;  // an empty list leaves the question unanswered
    bool takesQuestions = true;
    // How an answer is handed back (by default at once, on the main thread).
    std::function<void(std::function<void()>)> reply = [](std::function<void()> f) { f(); };
    int asked = 0;
    int proxyAsked = 0;
    bool askedOffMainThread = false;

private:
    void answer(const std::shared_ptr<ASIHTTPRequest>& r, bool proxy) {
        if (answers.empty()) return;
        CredentialAnswer a = answers.front();
        answers.pop_front();
        reply([r, a, proxy] {
            if (a.cancel) return r->cancelAuthentication();
            if (proxy) {
                r->setProxyUsername(a.user);
                r->setProxyPassword(a.password);
            } else {
                r->setUsername(a.user);
                r->setPassword(a.password);
            }
            r->retryUsingSuppliedCredentials();
        });
    }
};

// 200 "welcome" with the right Basic credentials, else a challenge for `realm`.
inline testsupport::HTTPRoute basicProtected(std::string user, std::string password, std::string realm = "Feeds") {
    return [=](const testsupport::HTTPServerRequest& request) {
        if (testsupport::LoopbackHTTPServer::hasBasicCredentials(request, user, password))
            return testsupport::HTTPServerResponse::text(200, "welcome");
        return testsupport::HTTPServerResponse::basicChallenge(realm);
    };
}

}  // namespace asitest
