// FBSession: the reader's Facebook Connect session: the application key and secret (or a
// proxy that trades tokens for sessions), the user id, the session key and secret and the
// expiry. It is kept between launches and resumed at the next one, tells its delegates of
// login and logout, and paces the REST calls made through it: at most 3 start within 2 s
// of the first of a window; later ones wait in a queue for the window's end.
//
// Kept state: "FBUserId" and "FBSessionExpires" in the user defaults; the session key and
// secret in the keychain (never in the user defaults: values an older version left there
// under "FBSessionKey"/"FBSessionSecret" leave at the first `resume`, expired or not, and at
// every save; they fill only an empty keychain item, never one holding a newer secret).
//
//   auto session = FBSession::sessionForApplicationSecretDelegate(key, secret, screen);
//   if (!session->resume()) { ... show the login dialog ... }
//
// Delegates are held weakly. Main thread only (requests, their connections and the flush
// timer run on the main run loop).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/date.h"
#include "platform/foundation/url.h"

namespace platform {
class Timer;
}

class FBRequest;
class FBSession;

class FBSessionDelegate {
public:
    virtual ~FBSessionDelegate() = default;
    virtual void sessionDidLogin(FBSession& session, std::uint64_t uid) = 0;
    virtual void sessionDidNotLogin(FBSession& session) {}
    virtual void sessionWillLogout(FBSession& session, std::uint64_t uid) {}
    virtual void sessionDidLogout(FBSession& session) {}
};

class FBSession : public std::enable_shared_from_this<FBSession> {
public:
    static constexpr double kThrottleWindow = 2;
    static constexpr int kThrottleBurst = 3;

    static std::shared_ptr<FBSession> sessionForApplicationSecretDelegate(std::string key, std::optional<std::string> secret,
                                                                          std::weak_ptr<FBSessionDelegate> delegate);
    static std::shared_ptr<FBSession> sessionForApplicationGetSessionProxyDelegate(
        std::string key, std::string getSessionProxy, std::weak_ptr<FBSessionDelegate> delegate);
    // initWithKey:secret:getSessionProxy: (the first session made while none is shared becomes the shared one).
    static std::shared_ptr<FBSession> create(std::string key, std::optional<std::string> secret,
                                             std::optional<std::string> getSessionProxy);
    FBSession(std::string key, std::optional<std::string> secret, std::optional<std::string> getSessionProxy);
    ~FBSession();

    // The shared session (null when none, or when it is gone).
    static std::shared_ptr<FBSession> session();
    static void setSession(const std::shared_ptr<FBSession>& session);

    const std::vector<std::weak_ptr<FBSessionDelegate>>& delegates() const { return delegates_; }
    void addDelegate(std::weak_ptr<FBSessionDelegate> delegate);
    void removeDelegate(const FBSessionDelegate* delegate);

    // "/restserver.php" on the API host, over http and over https.
    static platform::URL apiURL();
    static platform::URL apiSecureURL();
    bool isConnected() const { return sessionKey_.has_value(); }
    const std::string& apiKey() const { return apiKey_; }
    const std::optional<std::string>& apiSecret() const { return apiSecret_; }
    const std::optional<std::string>& getSessionProxy() const { return getSessionProxy_; }
    std::uint64_t uid() const { return uid_; }
    const std::optional<std::string>& sessionKey() const { return sessionKey_; }
    const std::optional<std::string>& sessionSecret() const { return sessionSecret_; }
    const std::optional<platform::Date>& expirationDate() const { return expirationDate_; }

    void beginSessionKeySessionSecretExpires(std::uint64_t uid, std::string sessionKey,
                                             std::optional<std::string> sessionSecret,
                                             std::optional<platform::Date> expires);
    // Loads a kept, unexpired session and tells every delegate; false when there is none.
    bool resume();
    void cancelLogin();
    void logout();
    void save();
    void unsave();
    void deleteFacebookCookies();

    // The throttle.
    void send(const std::shared_ptr<FBRequest>& request);
    bool performRequestEnqueue(const std::shared_ptr<FBRequest>& request, bool enqueue);
    std::size_t queuedRequestCount() const { return requestQueue_.size(); }

private:
    void enqueueRequest(const std::shared_ptr<FBRequest>& request);
    void startFlushTimer();
    void requestTimerReady();
    void flushRequestQueue();
    std::vector<std::shared_ptr<FBSessionDelegate>> liveDelegates() const;

    std::vector<std::weak_ptr<FBSessionDelegate>> delegates_;
    std::string apiKey_;
    std::optional<std::string> apiSecret_;
    std::optional<std::string> getSessionProxy_;
    std::uint64_t uid_ = 0;
    std::optional<std::string> sessionKey_;
    std::optional<std::string> sessionSecret_;
    std::optional<platform::Date> expirationDate_;
    std::deque<std::shared_ptr<FBRequest>> requestQueue_;
    std::optional<platform::Date> lastRequestTime_;
    int requestBurstCount_ = 0;
    std::shared_ptr<platform::Timer> requestTimer_;
};
