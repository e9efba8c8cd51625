// Sending the sessions: the four triggers, the snapshot and what a reply changes.
#include "src/analytics/flurry_session_uploads.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/singletons.h"
#include "platform/foundation/thread.h"
#include "src/analytics/ads/flurry_ad_parser.h"
#include "src/analytics/flurry_api.h"
#include "src/analytics/flurry_http_eater.h"
#include "src/analytics/flurry_session.h"
#include "src/analytics/flurry_util.h"

namespace {

constexpr int kShortTimeoutSeconds = 5;
constexpr int kLongTimeoutSeconds = 20;

// Stands for this launch: an upload that finds another one current belonged to a launch
// that is over. A relaunch makes a new one.
struct UploadLaunch {};

// Every start-up upload not yet finished, whichever launch started it: one that a relaunch
// left running still holds its connection and thread until it ends.
std::atomic<int> uploadsInFlightInProcess{0};

std::shared_ptr<UploadLaunch> currentLaunch() {
    return platform::Singletons::instance<UploadLaunch>([] { return std::make_shared<UploadLaunch>(); });
}

// The stored list without the sessions that were sent: each sent record takes away one
// stored session with the same record, so sessions stored while the upload was in
// flight stay for the next one.
std::vector<std::shared_ptr<FlurrySession>> unsent(const std::vector<std::shared_ptr<FlurrySession>>& stored,
                                                   std::vector<platform::Data> sent) {
    std::vector<std::shared_ptr<FlurrySession>> remaining;
    for (const auto& session : stored) {
        auto match = std::find(sent.begin(), sent.end(), session->data());
        if (match != sent.end())
            sent.erase(match);
        else
            remaining.push_back(session);
    }
    return remaining;
}

void send(bool shortTimeout, bool useWebView, bool requestAds, bool sendCurrentSession,
          const std::shared_ptr<UploadLaunch>& launch) {
    try {
        // The message is encoded from a snapshot taken under the lock; the lock is not held
        // while the request waits.
        std::vector<platform::Data> sent;
        platform::Data body;
        {
            std::lock_guard lock(FlurrySession::sessionStoreLock());
            auto sessions = FlurrySession::savedSessions();
            if (sendCurrentSession)
                if (auto current = FlurrySession::currentSession()) sessions.push_back(current);
            body = FlurrySession::dataForSessionsRequestAds(sessions, requestAds, &sent);
        }
        std::shared_ptr<FlurryHTTPResponse> reply;
        if (auto url = platform::URL::URLWithString(FlurryAPI::serverURL()))
            reply = FlurryHTTPEater::sendMethodToBodyHeaderFieldsTimeoutIntervalUseWebView(
                "POST", *url, body, platform::Value::dictionary({{"Content-Type", "application/octet-stream"}}),
                shortTimeout ? kShortTimeoutSeconds : kLongTimeoutSeconds, useWebView);
        if (shortTimeout) return;
        if (launch != currentLaunch()) return;  // the launch it belonged to is over

        bool success = reply && reply->isSuccess();
        {
            std::lock_guard lock(FlurrySession::sessionStoreLock());
            auto current = FlurrySession::currentSession();
            if (current) current->setInternetAvailable(success);
            if (success) {
                FlurrySession::setSavedSessions(unsent(FlurrySession::savedSessions(), std::move(sent)));
                FlurrySession::setSentSession();
            }
        }
        if (requestAds) {
            auto parser = FlurryAdParser::instance();
            parser->setInternetAvailable(success);
            parser->parseData(success ? reply->body() : platform::Data());
        }
    } catch (...) {
        FlurryUtil::handleException(std::current_exception());
    }
}

}  // namespace

void FlurrySession::sendSessionsToServerForAppCircle() {
    sendSessionsToServerWithTimeoutUseWebViewRequestAdsSendCurrentSession(false, false, FlurryAPI::appCircleEnabled(), false);
}

void FlurrySession::sendSessionsToServerForEndOfSession() {
    sendSessionsToServerWithTimeoutUseWebViewRequestAdsSendCurrentSession(true, false, false, false);
}

void FlurrySession::sendSessionsToServerForSessionPause() {
    sendSessionsToServerWithTimeoutUseWebViewRequestAdsSendCurrentSession(true, false, false, true);
}

void FlurrySession::sendSessionsToServerForAdditionalInfo() {
    sendSessionsToServerWithTimeoutUseWebViewRequestAdsSendCurrentSession(true, true, false, false);
}

void FlurrySession::sendSessionsToServerWithTimeoutUseWebViewRequestAdsSendCurrentSession(bool shortTimeout, bool useWebView,
                                                                                         bool requestAds,
                                                                                         bool sendCurrentSession) {
    send(shortTimeout, useWebView, requestAds, sendCurrentSession, currentLaunch());
}

namespace flurry_uploads {

void startUploadForAppCircle() {
    auto launch = currentLaunch();
    bool requestAds = FlurryAPI::appCircleEnabled();
    ++uploadsInFlightInProcess;
    platform::Thread::detach("Flurry upload", [launch, requestAds] {
        send(false, false, requestAds, false, launch);
        // A main loop waiting for the uploads to end (the host's idle wait) hears it now,
        // not at its next look.
        if (--uploadsInFlightInProcess == 0) platform::RunLoop::main().wakeUp();
    });
}

int startUpUploadsInFlight() { return uploadsInFlightInProcess; }

}  // namespace flurry_uploads
