/*
 * Keeps the reader's session with the REST API and paces the requests sent in it. The application
 * key and its secret or proxy are fixed at creation. begin sets the user id, session key, secret
 * and expiry and saves them, resume reloads them, and logout clears them; resume and logout tell
 * the weakly held delegates. The user id and expiry live in the user defaults, the session key and
 * secret in keychain items. Requests reach the network through send, which lets a burst of calls
 * through at once and queues the rest for a one-shot timer that drains them in order.
 */
#include "src/share/facebook/fb_session.h"

#include <algorithm>

#include "platform/foundation/timer.h"
#include "platform/foundation/user_defaults.h"
#include "platform/net/http_cookie_storage.h"
#include "src/share/facebook/facebook_settings.h"
#include "src/share/facebook/fb_request.h"
#include "src/share/keychain/clear_secret_move.h"
#include "src/share/keychain/keychain_item_wrapper.h"

namespace {

constexpr const char* kUserIdKey = "FBUserId";
constexpr const char* kSessionKeyKey = "FBSessionKey";
constexpr const char* kSessionSecretKey = "FBSessionSecret";
constexpr const char* kExpiresKey = "FBSessionExpires";

// Held weakly: the shared session lasts only while some owner keeps it, and reads as null after.
std::weak_ptr<FBSession>& sharedSession() {
    static std::weak_ptr<FBSession> shared;
    return shared;
}

// The session key and secret live in keychain items named like their old user-defaults keys
// (the item's account is that name too).
std::optional<std::string> readSecret(const char* name) {
    KeychainItemWrapper item(name, std::nullopt);
    // An item whose account is empty counts as absent, so a reset item reads back as no secret.
    if (item.objectForKey(platform::kKeychainAttrAccount).stringValue().empty()) return std::nullopt;
    return item.objectForKey(kKeychainValueData).stringValue();
}

// Copies an older version kept in the clear leave the user defaults, expired session or not.
void moveClearSecrets() {
    // Runs for both secrets on every resume, whether or not the stored session turns out to be
    // expired.
    for (const char* name : {kSessionKeyKey, kSessionSecretKey}) {
        KeychainItemWrapper item(name, std::nullopt);
        moveClearSecretToKeychain(name, item, name);
    }
}

void writeSecret(const char* name, const std::optional<std::string>& value) {
    KeychainItemWrapper item(name, std::nullopt);
    // No value resets the item, which readSecret then reports as absent.
    if (!value) {
        item.resetKeychainItem();
        return;
    }
    // The account is written so that readSecret finds it non-empty.
    item.setObjectForKey(name, platform::kKeychainAttrAccount);
    item.setObjectForKey(*value, kKeychainValueData);
}

}  // namespace

// --- making ----------------------------------------------------------------------------------------

std::shared_ptr<FBSession> FBSession::create(std::string key, std::optional<std::string> secret,
                                             std::optional<std::string> getSessionProxy) {
    auto made = std::make_shared<FBSession>(std::move(key), std::move(secret), std::move(getSessionProxy));
    // Becomes the shared session only when none is alive; a later session leaves an existing
    // shared one in place.
    if (!sharedSession().lock()) sharedSession() = made;
    return made;
}

std::shared_ptr<FBSession> FBSession::sessionForApplicationSecretDelegate(std::string key,
                                                                          std::optional<std::string> secret,
                                                                          std::weak_ptr<FBSessionDelegate> delegate) {
    auto made = create(std::move(key), std::move(secret), std::nullopt);
    made->addDelegate(std::move(delegate));
    return made;
}

std::shared_ptr<FBSession> FBSession::sessionForApplicationGetSessionProxyDelegate(
    std::string key, std::string getSessionProxy, std::weak_ptr<FBSessionDelegate> delegate) {
    auto made = create(std::move(key), std::nullopt, std::move(getSessionProxy));
    made->addDelegate(std::move(delegate));
    return made;
}

FBSession::FBSession(std::string key, std::optional<std::string> secret, std::optional<std::string> getSessionProxy)
    : apiKey_(std::move(key)), apiSecret_(std::move(secret)), getSessionProxy_(std::move(getSessionProxy)) {}

FBSession::~FBSession() {
    if (requestTimer_) requestTimer_->invalidate();
}

std::shared_ptr<FBSession> FBSession::session() { return sharedSession().lock(); }

void FBSession::setSession(const std::shared_ptr<FBSession>& session) { sharedSession() = session; }

void FBSession::addDelegate(std::weak_ptr<FBSessionDelegate> delegate) { delegates_.push_back(std::move(delegate)); }

void FBSession::removeDelegate(const FBSessionDelegate* delegate) {
    // Also prunes entries whose delegate is gone.
    std::erase_if(delegates_, [delegate](const std::weak_ptr<FBSessionDelegate>& d) {
        auto live = d.lock();
        return !live || live.get() == delegate;
    });
}

// A snapshot of strong references, so delegates may be added or removed during a callback without
// disturbing the loop, and none is destroyed mid-call.
std::vector<std::shared_ptr<FBSessionDelegate>> FBSession::liveDelegates() const {
    std::vector<std::shared_ptr<FBSessionDelegate>> live;
    for (const auto& d : delegates_)
        if (auto delegate = d.lock()) live.push_back(std::move(delegate));
    return live;
}

platform::URL FBSession::apiURL() {
    return *platform::URL::URLWithString("http://" + platform::Settings::value(kFacebookAPIHostSetting) + "/restserver.php");
}

platform::URL FBSession::apiSecureURL() {
    return *platform::URL::URLWithString("https://" + platform::Settings::value(kFacebookAPIHostSetting) +
                                         "/restserver.php");
}

// --- the session's state ------------------------------------------------------------------------------

void FBSession::beginSessionKeySessionSecretExpires(std::uint64_t uid, std::string sessionKey,
                                                    std::optional<std::string> sessionSecret,
                                                    std::optional<platform::Date> expires) {
    uid_ = uid;
    sessionKey_ = std::move(sessionKey);
    sessionSecret_ = std::move(sessionSecret);
    expirationDate_ = expires;
    // Saved at once so that resume can restore it; no delegate is told here.
    save();
}

bool FBSession::resume() {
    // Moved first so the readSecret calls below see secrets an older version left in the clear.
    moveClearSecrets();
    auto defaults = platform::UserDefaults::standardUserDefaults();
    auto uid = static_cast<std::uint64_t>(defaults->objectForKey(kUserIdKey).longLongValue());
    // No stored user id means no session to resume.
    if (uid == 0) return false;
    auto expires = defaults->dateForKey(kExpiresKey);
    // A session expiring at or before now is not resumed; one with no stored expiry never lapses.
    if (expires && expires->seconds <= platform::Date::now().seconds) return false;
    uid_ = uid;
    sessionKey_ = readSecret(kSessionKeyKey);
    sessionSecret_ = readSecret(kSessionSecretKey);
    expirationDate_ = expires;
    // Held because a delegate may release the session during sessionDidLogin.
    auto keep = shared_from_this();
    for (const auto& delegate : liveDelegates()) delegate->sessionDidLogin(*this, uid_);
    return true;
}

void FBSession::cancelLogin() {
    // Once connected, a login is no longer cancelled and the delegates hear nothing.
    if (isConnected()) return;
    auto keep = shared_from_this();
    for (const auto& delegate : liveDelegates()) delegate->sessionDidNotLogin(*this);
}

void FBSession::logout() {
    // Without a session key, the cookies and stored data are cleared but no delegate is told.
    if (!sessionKey_) {
        deleteFacebookCookies();
        unsave();
        return;
    }
    auto keep = shared_from_this();
    // Told while uid_ still holds the leaving user.
    for (const auto& delegate : liveDelegates()) delegate->sessionWillLogout(*this, uid_);
    deleteFacebookCookies();
    uid_ = 0;
    sessionKey_.reset();
    sessionSecret_.reset();
    expirationDate_.reset();
    unsave();
    for (const auto& delegate : liveDelegates()) delegate->sessionDidLogout(*this);
}

void FBSession::save() {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    // A zero uid removes the key rather than storing zero; resume reads either as no session.
    if (uid_)
        defaults->setObjectForKey(platform::Value(static_cast<long long>(uid_)), kUserIdKey);
    else
        defaults->removeObjectForKey(kUserIdKey);
    writeSecret(kSessionKeyKey, sessionKey_);
    writeSecret(kSessionSecretKey, sessionSecret_);
    // The keychain holds the secrets now; a clear copy an older version left would outlive them.
    defaults->removeObjectForKey(kSessionKeyKey);
    defaults->removeObjectForKey(kSessionSecretKey);
    if (expirationDate_)
        defaults->setObjectForKey(platform::Value(*expirationDate_), kExpiresKey);
    else
        defaults->removeObjectForKey(kExpiresKey);
    defaults->synchronize();
}

void FBSession::unsave() {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    // The key and secret names are removed from the defaults too, dropping any clear copies left
    // there.
    for (const char* key : {kUserIdKey, kSessionKeyKey, kSessionSecretKey, kExpiresKey}) defaults->removeObjectForKey(key);
    writeSecret(kSessionKeyKey, std::nullopt);
    writeSecret(kSessionSecretKey, std::nullopt);
    defaults->synchronize();
}

void FBSession::deleteFacebookCookies() {
    // Every cookie stored for the login host is deleted; if the host setting makes no valid URL,
    // none are.
    auto url = platform::URL::URLWithString("http://" + platform::Settings::value(kFacebookLoginHostSetting));
    if (!url) return;
    auto storage = platform::HTTPCookieStorage::sharedHTTPCookieStorage();
    for (const platform::HTTPCookie& cookie : storage->cookiesForURL(*url)) storage->deleteCookie(cookie);
}

// --- the throttle ------------------------------------------------------------------------------------------

void FBSession::send(const std::shared_ptr<FBRequest>& request) { performRequestEnqueue(request, true); }

bool FBSession::performRequestEnqueue(const std::shared_ptr<FBRequest>& request, bool enqueue) {
    double now = platform::Date::now().seconds;
    // The time since the burst's first request as a negative number, or 0 when no request has gone
    // yet. For a burst begun 3 s ago t is -3, which is inside the burst while -3 >
    // -kThrottleWindow.
    double t = lastRequestTime_ ? lastRequestTime_->seconds - now : 0;
    bool inBurst = t != 0 && t > -kThrottleWindow;
    if (inBurst) {
        // Requests beyond kThrottleBurst in one burst are held back: queued when called from send,
        // only refused when called from the flush, which keeps them at the queue's front. The
        // count rises even for a refused request; the first request after the window resets it to
        // 1.
        if (++requestBurstCount_ > kThrottleBurst) {
            if (enqueue) enqueueRequest(request);
            return false;
        }
        // Requests inside the burst leave lastRequestTime_ alone, so the window is measured from
        // the burst's first request.
        request->connect();
        return true;
    }
    request->connect();
    requestBurstCount_ = 1;
    // Read after connect, which stamps the request's timestamp.
    lastRequestTime_ = request->timestamp();
    return true;
}

void FBSession::enqueueRequest(const std::shared_ptr<FBRequest>& request) {
    requestQueue_.push_back(request);
    startFlushTimer();
}

void FBSession::startFlushTimer() {
    // Only one flush timer exists at a time.
    if (requestTimer_) return;
    double t = lastRequestTime_ ? lastRequestTime_->seconds - platform::Date::now().seconds : 0;
    std::weak_ptr<FBSession> weak = weak_from_this();
    // Fires when the window since the burst's start runs out: with t at -3, after kThrottleWindow
    // - 3 seconds. The weak capture keeps the timer from holding the session alive.
    requestTimer_ = platform::Timer::scheduled(t + kThrottleWindow, false, [weak](platform::Timer&) {
        if (auto self = weak.lock()) self->requestTimerReady();
    });
}

void FBSession::requestTimerReady() {
    // Cleared before the flush so that startFlushTimer can schedule a new timer if a request is
    // refused again.
    requestTimer_.reset();
    flushRequestQueue();
}

void FBSession::flushRequestQueue() {
    // Held because connect can call delegates that may drop the session.
    auto keep = shared_from_this();
    while (!requestQueue_.empty()) {
        auto request = requestQueue_.front();
        // Sent in order: a refused request stays at the front and a new timer is set, and a
        // request leaves the queue only once sent.
        if (!performRequestEnqueue(request, false)) {
            startFlushTimer();
            return;
        }
        requestQueue_.pop_front();
    }
}
