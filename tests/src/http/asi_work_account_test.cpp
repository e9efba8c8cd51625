// The main-thread work a request causes is the work of whoever started it: every callback
// to its delegate, its queue and its progress delegates runs on the account that was
// current when it was started on the main thread (platform/foundation/work_account.h) and
// is charged to it, however the callback comes (posted by the network thread, or at once
// from work of another account); a request started on no account stays on none.
#include <algorithm>
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/work_account.h"
#include "src/http/asi_network_queue.h"
#include "src/http/url_download.h"
#include "tests/src/http/asi_test_support.h"
#include "tests/support/net/loopback_http_server.h"
#include "tests/support/processor_time.h"

using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;

namespace {

// Adds up every charge this account receives, so a test can check how much spent time landed on
// it.
class TestAccount : public platform::WorkAccount {
public:
    double charged = 0;

protected:
    void charge(double seconds) override { charged += seconds; }
};

// Spins the calling thread for `seconds` of its own CPU time.
void spin(double seconds) {
    // Measures the calling thread's own CPU time, not the manual clock or wall time, so the loop
    // really burns processor time for the account to be charged for.
    double until = testsupport::threadProcessorSeconds() + seconds;
    while (testsupport::threadProcessorSeconds() < until) {
    }
}

// Hears a request as its delegate, its queue's delegate and its progress delegate, and
// notes the account each callback ran on.
class AccountWitness : public ASIHTTPRequestDelegate, public ASIProgressDelegate {
public:
    void requestStarted(const std::shared_ptr<ASIHTTPRequest>&) override { note("started"); }
    void requestReceivedResponseHeaders(const std::shared_ptr<ASIHTTPRequest>&) override { note("headers"); }
    // onEnd runs inside the finish callback, before `ended` is set. Whatever it spends is
    // therefore part of that callback's work.
    void requestFinished(const std::shared_ptr<ASIHTTPRequest>&) override {
        note("finished");
        if (onEnd) onEnd();
        ended = true;
    }
    void requestFailed(const std::shared_ptr<ASIHTTPRequest>&) override {
        note("failed");
        ended = true;
    }
    void requestDidReceiveData(const std::shared_ptr<ASIHTTPRequest>&, const platform::Data&) override { note("data"); }
    bool implementsRequestDidReceiveData() const override { return true; }
    // Declining the challenge makes the /private request end in "failed", the end event that road
    // expects.
    void authenticationNeededForRequest(const std::shared_ptr<ASIHTTPRequest>& request) override {
        note("credentials");
        request->cancelAuthentication();
    }
    bool implementsAuthenticationNeededForRequest() const override { return true; }
    void setProgress(float) override { note("progress"); }
    void requestDidReceiveBytes(const std::shared_ptr<ASIHTTPRequest>&, std::int64_t) override { note("bytes"); }

    // Not an override: the queue road attaches it through QueueSelector::method as the queue's
    // finish callback.
    void allDone(const std::shared_ptr<ASINetworkQueue>&) { note("queue done"); }

    bool heardEvent(const std::string& event) const {
        return std::any_of(heard.begin(), heard.end(), [&](const auto& h) { return h.first == event; });
    }
    // The events heard on another account than `expected`.
    std::vector<std::string> heardOtherThan(const std::shared_ptr<platform::WorkAccount>& expected) const {
        std::vector<std::string> out;
        for (const auto& [event, account] : heard)
            if (account != expected) out.push_back(event);
        return out;
    }

    std::vector<std::pair<std::string, std::shared_ptr<platform::WorkAccount>>> heard;
    std::function<void()> onEnd;
    bool ended = false;

private:
    // Captures the account current at the moment the callback runs, not the one that was current
    // when the witness was made.
    void note(const char* event) { heard.emplace_back(event, platform::WorkAccount::current()); }
};

class ASIWorkAccount : public asitest::ASITest {
protected:
    // Runs the main loop until the request has finished or failed, giving up after 30 s.
    bool waitForEnd(const AccountWitness& witness) {
        return platform::RunLoop::main().runUntil([&] { return witness.ended; }, 30);
    }

    LoopbackHTTPServer server;
    // Work of another account that runs while the requests go on.
    std::shared_ptr<TestAccount> bystander = std::make_shared<TestAccount>();
};

TEST_F(ASIWorkAccount, EveryCallbackRunsOnTheAccountOfTheWorkThatStartedTheRequest) {
    server.route("/moved", HTTPServerResponse::redirect(302, "/body"));
    server.route("/body", HTTPServerResponse::text(200, asitest::pattern(200 * 1024)));
    server.route("/private", HTTPServerResponse::basicChallenge("Members"));
    HTTPServerResponse held = HTTPServerResponse::text(200, "never whole");
    held.stallAfter = 0;
    server.route("/held", held);
    // A server is opened and closed at once, so its port is no longer listening and a request to
    // it is refused.
    int closedPort;
    {
        LoopbackHTTPServer gone;
        closedPort = gone.port();
    }
    const std::string refused = "http://127.0.0.1:" + std::to_string(closedPort) + "/";

    using Witness = std::shared_ptr<AccountWitness>;
    using Request = std::shared_ptr<ASIHTTPRequest>;
    // endEvent names the event the witness must hear for that road to count as having reached its
    // end.
    struct Road {
        const char* name;
        std::string address;
        const char* endEvent;
        // Starts the request (the account current or none), and sees it to its end (the
        // bystander's account current wherever other work would run on it).
        std::function<void(const Request&, const Witness&)> start;
        std::function<void(const Request&, const Witness&)> end;
    };
    // Shared by the queue road's start and end steps. It is reset after every pass so that no
    // queue outlives its witness.
    std::shared_ptr<ASINetworkQueue> queue;
    // The server's request count before the held request starts, so the end step waits for exactly
    // one more request.
    std::size_t asked = 0;
    auto wait = [&](const Request&, const Witness& w) {
        platform::WorkAccount::Scope other(bystander);
        ASSERT_TRUE(waitForEnd(*w));
    };
    auto startAsynchronous = [](const Request& r, const Witness&) { r->startAsynchronous(); };
    Road roads[] = {
        {"redirected, with its body and progress", server.url("/moved"), "finished", startAsynchronous, wait},
        {"refused", refused, "failed", startAsynchronous, wait},
        {"asking for credentials", server.url("/private"), "failed", startAsynchronous, wait},
        {"cancelled by other work", server.url("/held"), "failed",
         [&](const Request& r, const Witness&) {
             // The request count is read before starting, so the end step waits for exactly this
             // request to arrive.
             asked = server.requestCount();
             r->startAsynchronous();
         },
         [&](const Request& r, const Witness& w) {
             ASSERT_TRUE(server.waitForRequests(asked + 1));
             asitest::settle();
             platform::WorkAccount::Scope other(bystander);
             // The cancel runs under the bystander's account, yet the failure it reports must
             // still be noted on the starter's account.
             r->cancel();  // its failure is reported at once, on this thread
             ASSERT_TRUE(w->ended);
         }},
        {"in a queue that other work sets going", server.url("/moved"), "queue done",
         [&](const Request& r, const Witness& w) {
             queue = ASINetworkQueue::queue();
             queue->setDelegate(w);
             queue->setRequestDidStartSelector(ASIRequestSelector::method(&AccountWitness::requestStarted));
             queue->setRequestDidFinishSelector(ASIRequestSelector::method(&AccountWitness::requestFinished));
             queue->setQueueDidFinishSelector(ASINetworkQueue::QueueSelector::method(&AccountWitness::allDone));
             queue->setDownloadProgressDelegate(w);
             queue->setShowAccurateProgress(true);  // a HEAD request of its own goes first
             queue->addOperation(r);
         },
         [&](const Request&, const Witness& w) {
             platform::WorkAccount::Scope other(bystander);
             // go() runs under the bystander. Every callback, including those of the queue's own
             // HEAD request, must still land on the account that was current when the queue was
             // built and given the request.
             queue->go();
             ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return w->heardEvent("queue done"); }, 30));
         }},
        {"synchronous on the main thread", server.url("/moved"), "finished",
         [](const Request& r, const Witness&) { r->startSynchronous(); }, [](const Request&, const Witness&) {}},
    };
    for (const auto& road : roads) {
        // Each road runs twice: once on a fresh account and once on none (null). On none, any
        // callback noted on an account is a failure.
        for (bool onAccount : {true, false}) {
            SCOPED_TRACE(std::string(road.name) + (onAccount ? ", started on an account" : ", started on none"));
            auto account = onAccount ? std::make_shared<TestAccount>() : nullptr;
            auto witness = std::make_shared<AccountWitness>();
            auto request = ASIHTTPRequest::requestWithURL(asitest::url(road.address));
            request->setDelegate(witness);
            request->setDownloadProgressDelegate(witness);
            {
                // The starter's account is current only for this block. road.end therefore runs
                // outside it, and on the bystander wherever it opens a scope.
                platform::WorkAccount::Scope starter(account);
                road.start(request, witness);
            }
            road.end(request, witness);
            // Lets callbacks still in flight run before the events are checked.
            asitest::settle();
            EXPECT_TRUE(witness->heardEvent(road.endEvent));
            EXPECT_EQ(witness->heardOtherThan(account), std::vector<std::string>{});
            queue.reset();
        }
    }
}

TEST_F(ASIWorkAccount, WhatACallbackSpendsIsChargedToTheStartersAccount) {
    server.route("/feed", HTTPServerResponse::text(200, "<rss/>"));
    auto account = std::make_shared<TestAccount>();
    auto witness = std::make_shared<AccountWitness>();
    // 0.2 s of CPU is spent in the finish callback. The main loop runs with no account current, so
    // a charge of at least 0.2 can only come from that callback being charged to the starter.
    witness->onEnd = [] { spin(0.2); };
    auto request = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/feed")));
    request->setDelegate(witness);
    {
        platform::WorkAccount::Scope starter(account);
        request->startAsynchronous();
    }
    ASSERT_TRUE(waitForEnd(*witness));
    EXPECT_GE(account->charged, 0.2);
}

// The downloader of thumbnails and pings hands its bytes over in the same way.
TEST_F(ASIWorkAccount, ADownloadersTargetHearsOfItOnTheStartersAccount) {
    server.route("/thumb", HTTPServerResponse::text(200, "jpeg"));
    int closedPort;
    {
        LoopbackHTTPServer gone;
        closedPort = gone.port();
    }
    struct Target {
        std::shared_ptr<platform::WorkAccount> heardOn;
        bool heard = false;
    };
    // The first address is served and the second is refused, so both the data handler and the
    // failure handler are covered.
    for (std::string address : {server.url("/thumb"), "http://127.0.0.1:" + std::to_string(closedPort) + "/thumb"}) {
        for (bool onAccount : {true, false}) {
            SCOPED_TRACE(address + (onAccount ? ", started on an account" : ", started on none"));
            auto account = onAccount ? std::make_shared<TestAccount>() : nullptr;
            auto target = std::make_shared<Target>();
            // Notes the current account and spends 0.05 s of CPU, enough for the charge check
            // below to see.
            auto hear = [target] {
                target->heardOn = platform::WorkAccount::current();
                target->heard = true;
                spin(0.05);
            };
            {
                platform::WorkAccount::Scope starter(account);
                URLDownload::initWithURLSenderSelectorTag(
                    address, target, [hear](const platform::Data&, const auto&, const std::any&) { hear(); }, {},
                    [hear](const auto&, const std::any&) { hear(); });
            }
            {
                platform::WorkAccount::Scope other(bystander);
                ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return target->heard; }, 30));
            }
            // The target must hear on the starter's account, or on null when started on none. The
            // charge is checked only when there is an account to charge.
            EXPECT_EQ(target->heardOn, account);
            if (account) {
                EXPECT_GE(account->charged, 0.05);
            }
        }
    }
}

}  // namespace
