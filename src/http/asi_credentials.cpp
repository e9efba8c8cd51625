// ASIHTTPRequest's credentials: where they are found (the request, its URL, the session,
// the keychain), how they are put on the message (before any challenge, or through the
// platform's authentication object in answer to one), and the session and keychain
// stores that remember them.
//
// Credentials the caller gave the request are for the server it was made for: after a
// redirect to another origin they are presented (and offered to a challenge) only once the
// delegate or the login sheet has supplied them for that server.
#include <algorithm>

#include "platform/foundation/singletons.h"
#include "platform/foundation/strings.h"
#include "platform/net/http_authentication.h"
#include "src/http/asi_authentication_state.h"
#include "src/http/asi_http_request.h"
#include "src/http/asi_keychain_credential_store.h"

using platform::HTTPAuthentication;
using platform::URL;
using platform::URLCredential;
using platform::URLCredentialPersistence;
using platform::URLCredentialStorage;
using platform::URLProtectionSpace;
using platform::Value;

namespace {

// The keychain keeps permanent credentials from the first launch on. This file is always
// linked with the request (it answers its calls), so the store is in place before main.
[[maybe_unused]] const bool keychainInstalled = [] {
    ASIKeychainCredentialStore::install();
    return true;
}();

std::string credentialUser(const ASICredentials& c) { return (*c)[platform::kHTTPAuthenticationUsername].stringValue(); }
std::string credentialPassword(const ASICredentials& c) { return (*c)[platform::kHTTPAuthenticationPassword].stringValue(); }

bool sameHostPortAndScheme(const URL& a, const URL& b) {
    return platform::equalsIgnoringCase(a.host().value_or(""), b.host().value_or("")) && a.port() == b.port() &&
           platform::equalsIgnoringCase(a.scheme().value_or(""), b.scheme().value_or(""));
}

// Scheme, host and port, a missing port being the scheme's own.
bool sameOrigin(const URL& a, const URL& b) {
    auto port = [](const URL& u) {
        if (u.port()) return *u.port();
        std::string scheme = platform::lowercase(u.scheme().value_or(""));
        return scheme == "https" ? 443 : scheme == "http" ? 80 : 0;
    };
    return platform::equalsIgnoringCase(a.scheme().value_or(""), b.scheme().value_or("")) &&
           platform::equalsIgnoringCase(a.host().value_or(""), b.host().value_or("")) && port(a) == port(b);
}

// Header names are compared with headerNamesEqual, so "authorization" already set by the caller
// counts as present.
bool hasHeader(const ASIHTTPRequest::Headers& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& h) { return platform::headerNamesEqual(h.first, name); });
}

// An entry whose credentials hold the same values (compared by content, not by pointer) is dropped
// before the new one is appended. Since the finders search front to back, the entry stored first
// wins among those that match.
void storeEntry(std::vector<std::shared_ptr<const ASISessionCredentials>>& store, ASISessionCredentials entry) {
    auto same = std::find_if(store.begin(), store.end(), [&](const auto& e) {
        return e->credentials && entry.credentials && *e->credentials == *entry.credentials;
    });
    if (same != store.end()) store.erase(same);
    store.push_back(std::make_shared<const ASISessionCredentials>(std::move(entry)));
}

// Unlike storeEntry, this matches the shared pointer itself, so only the very object that was
// stored (or handed out by a finder) is removed. Null credentials remove nothing.
void removeEntry(std::vector<std::shared_ptr<const ASISessionCredentials>>& store, const ASICredentials& credentials) {
    if (!credentials) return;
    auto it = std::find_if(store.begin(), store.end(), [&](const auto& e) { return e->credentials == credentials; });
    if (it != store.end()) store.erase(it);
}

}  // namespace

// The account-domain key is added only when withDomain is set, even if domain is empty, so the
// authentication object sees whether a domain was asked for.
ASICredentials makeASICredentials(const std::string& username, const std::string& password, bool withDomain,
                                  const std::string& domain) {
    Value c = Value::dictionary(
        {{platform::kHTTPAuthenticationUsername, username}, {platform::kHTTPAuthenticationPassword, password}});
    if (withDomain) c.set(platform::kHTTPAuthenticationAccountDomain, domain);
    return std::make_shared<const Value>(std::move(c));
}

namespace asi_detail {

// One AuthenticationState for the whole process holds both session lists and the lock that guards
// them, created on first use.
std::shared_ptr<AuthenticationState> authenticationState() {
    return platform::Singletons::instance<AuthenticationState>([] { return std::make_shared<AuthenticationState>(); });
}

}  // namespace asi_detail

using asi_detail::authenticationState;

// --- the session store -----------------------------------------------------------------------

std::vector<std::shared_ptr<const ASISessionCredentials>> ASIHTTPRequest::sessionCredentialsStore() {
    // Returns a copy of the list taken under the lock; the entries are shared and const, so the
    // caller can read them after the lock is gone, and later stores do not change the copy.
    auto state = authenticationState();
    std::lock_guard lock(state->sessionCredentialsLock);
    return state->sessionCredentials;
}

std::vector<std::shared_ptr<const ASISessionCredentials>> ASIHTTPRequest::sessionProxyCredentialsStore() {
    auto state = authenticationState();
    std::lock_guard lock(state->sessionCredentialsLock);
    return state->sessionProxyCredentials;
}

void ASIHTTPRequest::storeAuthenticationCredentialsInSessionStore(ASISessionCredentials entry) {
    auto state = authenticationState();
    std::lock_guard lock(state->sessionCredentialsLock);
    storeEntry(state->sessionCredentials, std::move(entry));
}

void ASIHTTPRequest::storeProxyAuthenticationCredentialsInSessionStore(ASISessionCredentials entry) {
    auto state = authenticationState();
    std::lock_guard lock(state->sessionCredentialsLock);
    storeEntry(state->sessionProxyCredentials, std::move(entry));
}

void ASIHTTPRequest::removeAuthenticationCredentialsFromSessionStore(const ASICredentials& credentials) {
    auto state = authenticationState();
    std::lock_guard lock(state->sessionCredentialsLock);
    removeEntry(state->sessionCredentials, credentials);
}

void ASIHTTPRequest::removeProxyAuthenticationCredentialsFromSessionStore(const ASICredentials& credentials) {
    auto state = authenticationState();
    std::lock_guard lock(state->sessionCredentialsLock);
    removeEntry(state->sessionProxyCredentials, credentials);
}

std::shared_ptr<const ASISessionCredentials> ASIHTTPRequest::findSessionAuthenticationCredentials() {
    // A request without a URL has no place to match, so it never finds session credentials.
    if (!url_) return nullptr;
    auto state = authenticationState();
    std::lock_guard lock(state->sessionCredentialsLock);
    // Before any response every entry for the place will do; after a challenge, only one
    // for its realm (or one that never knew its realm).
    auto realmFits = [&](const ASISessionCredentials& e) {
        return responseStatusCode_ == 0 || !e.authenticationRealm || e.authenticationRealm == authenticationRealm_;
    };
    // First pass: an entry made for exactly this absolute URL; only if none fits does the second
    // pass take any entry on the same scheme, host and port.
    for (const auto& e : state->sessionCredentials)
        if (e->url && e->url->absoluteString() == url_->absoluteString() && realmFits(*e)) return e;
    for (const auto& e : state->sessionCredentials)
        if (e->url && sameHostPortAndScheme(*e->url, *url_) && realmFits(*e)) return e;
    return nullptr;
}

std::shared_ptr<const ASISessionCredentials> ASIHTTPRequest::findSessionProxyAuthenticationCredentials() {
    auto state = authenticationState();
    std::lock_guard lock(state->sessionCredentialsLock);
    // Proxy entries are matched on host and port alone; they carry no realm, so one entry serves
    // every realm of that proxy.
    for (const auto& e : state->sessionProxyCredentials)
        if (e->host == proxyHost_ && e->port == proxyPort_) return e;
    return nullptr;
}

// --- the keychain ----------------------------------------------------------------------------

void ASIHTTPRequest::saveCredentialsForHostPortProtocolRealm(const URLCredential& credential, const std::string& host,
                                                             int port, const std::string& protocol,
                                                             const std::string& realm) {
    // Persistence is forced to Permanent so the keychain store keeps the credential, and it
    // becomes the default credential for the space that the saved* lookups read.
    URLProtectionSpace space(host, port, protocol, realm);
    URLCredential permanent = credential;
    permanent.persistence = URLCredentialPersistence::Permanent;
    URLCredentialStorage::sharedCredentialStorage()->setDefaultCredential(permanent, space);
}

void ASIHTTPRequest::saveCredentialsForProxyPortRealm(const URLCredential& credential, const std::string& host, int port,
                                                      const std::string& realm) {
    auto space = URLProtectionSpace::forProxy(host, port, platform::kProtectionSpaceHTTPProxy, realm);
    URLCredential permanent = credential;
    permanent.persistence = URLCredentialPersistence::Permanent;
    URLCredentialStorage::sharedCredentialStorage()->setDefaultCredential(permanent, space);
}

std::optional<URLCredential> ASIHTTPRequest::savedCredentialsForHostPortProtocolRealm(const std::string& host, int port,
                                                                                     const std::string& protocol,
                                                                                     const std::string& realm) {
    URLProtectionSpace space(host, port, protocol, realm);
    return URLCredentialStorage::sharedCredentialStorage()->defaultCredentialForProtectionSpace(space);
}

std::optional<URLCredential> ASIHTTPRequest::savedCredentialsForProxyPortProtocolRealm(const std::string& host, int port,
                                                                                      const std::string& protocol,
                                                                                      const std::string& realm) {
    // Proxy spaces are filed by their type; the protocol of the request does not name them.
    auto space = URLProtectionSpace::forProxy(host, port, platform::kProtectionSpaceHTTPProxy, realm);
    return URLCredentialStorage::sharedCredentialStorage()->defaultCredentialForProtectionSpace(space);
}

void ASIHTTPRequest::removeCredentialsForHostPortProtocolRealm(const std::string& host, int port,
                                                               const std::string& protocol, const std::string& realm) {
    // Only the default credential of the space is removed; with none stored this does nothing.
    URLProtectionSpace space(host, port, protocol, realm);
    auto storage = URLCredentialStorage::sharedCredentialStorage();
    if (auto credential = storage->defaultCredentialForProtectionSpace(space)) storage->removeCredential(*credential, space);
}

void ASIHTTPRequest::removeCredentialsForProxyPortRealm(const std::string& host, int port, const std::string& realm) {
    auto space = URLProtectionSpace::forProxy(host, port, platform::kProtectionSpaceHTTPProxy, realm);
    auto storage = URLCredentialStorage::sharedCredentialStorage();
    if (auto credential = storage->defaultCredentialForProtectionSpace(space)) storage->removeCredential(*credential, space);
}

// A missing port becomes 0 and a missing realm "", the same way findCredentials fills them when it
// looks the credential up, so saving and lookup meet on one protection space.
void ASIHTTPRequest::saveCredentialsToKeychain(const ASICredentials& credentials) {
    if (!credentials || !url_) return;
    saveCredentialsForHostPortProtocolRealm(URLCredential{credentialUser(credentials), credentialPassword(credentials)},
                                            url_->host().value_or(""), url_->port().value_or(0),
                                            url_->scheme().value_or(""), authenticationRealm_.value_or(""));
}

void ASIHTTPRequest::saveProxyCredentialsToKeychain(const ASICredentials& credentials) {
    if (!credentials) return;
    // Saved under the proxy's host, port and realm; the scheme of the request plays no part.
    saveCredentialsForProxyPortRealm(URLCredential{credentialUser(credentials), credentialPassword(credentials)}, proxyHost_, proxyPort_,
                                     proxyAuthenticationRealm_.value_or(""));
}

// --- finding credentials ---------------------------------------------------------------------

bool ASIHTTPRequest::mayPresentOwnCredentials() const {
    // Before any redirect, or while the current URL shares the original's origin, the caller's
    // username and password apply. After a cross-origin redirect they apply only if they were
    // supplied for a URL on the current origin.
    if (redirectCount_ == 0 || isURLSameOriginAsOriginalURL()) return true;
    return suppliedCredentialsURL_ && url_ && sameOrigin(*suppliedCredentialsURL_, *url_);
}

ASICredentials ASIHTTPRequest::findCredentials() {
    auto main = mainRequest();
    // A domain is asked for only once an authentication object exists and demands one, so
    // credentials built before any challenge never carry a domain key.
    bool needsDomain = requestAuthentication_ && requestAuthentication_->requiresAccountDomain();
    std::string user, pass;
    // Keeps the first pair in which both user and password are non-empty; a URL with a user but no
    // password is passed over for the next source.
    auto take = [&](const std::string& u, const std::string& p) {
        if (!user.empty() || u.empty() || p.empty()) return;
        user = u;
        pass = p;
    };
    // Sources in order: the URL's own user and password, the main request, this request (when it
    // may present its own), then the keychain.
    if (url_) take(url_->user().value_or(""), url_->password().value_or(""));
    if (main) take(main->username_, main->password_);
    if (mayPresentOwnCredentials()) take(username_, password_);
    // The keychain is read only when keychain persistence is on and nothing earlier gave a full
    // pair.
    if (user.empty() && useKeychainPersistence_ && url_) {
        if (auto saved = savedCredentialsForHostPortProtocolRealm(url_->host().value_or(""), url_->port().value_or(0),
                                                                  url_->scheme().value_or(""),
                                                                  authenticationRealm_.value_or("")))
            take(saved->user, saved->password);
    }
    if (user.empty()) return nullptr;
    // The domain comes from the main request when there is one, even if the username and password
    // came from elsewhere.
    return makeASICredentials(user, pass, needsDomain, main ? main->domain_ : domain_);
}

ASICredentials ASIHTTPRequest::findProxyCredentials() {
    auto main = mainRequest();
    bool needsDomain = proxyAuthentication_ && proxyAuthentication_->requiresAccountDomain();
    std::string user, pass;
    auto take = [&](const std::string& u, const std::string& p) {
        if (!user.empty() || u.empty() || p.empty()) return;
        user = u;
        pass = p;
    };
    // Order: the main request's proxy credentials, this request's, then the keychain.
    if (main) take(main->proxyUsername_, main->proxyPassword_);
    take(proxyUsername_, proxyPassword_);
    // The keychain is consulted here whether or not useKeychainPersistence_ is set; the scheme
    // passed in does not name the proxy space.
    if (user.empty()) {
        if (auto saved = savedCredentialsForProxyPortProtocolRealm(proxyHost_, proxyPort_, url_ ? url_->scheme().value_or("") : "",
                                                                   proxyAuthenticationRealm_.value_or("")))
            take(saved->user, saved->password);
    }
    if (user.empty()) return nullptr;
    return makeASICredentials(user, pass, needsDomain, main ? main->proxyDomain_ : proxyDomain_);
}

// --- applying credentials --------------------------------------------------------------------

bool ASIHTTPRequest::applyCredentials(const ASICredentials& credentials) {
    // The retry count goes up on every call, including those that fail on null credentials or a
    // missing authentication object or message.
    ++authenticationRetryCount_;
    if (!credentials || !requestAuthentication_ || !request_) return false;
    platform::Error refused;
    // If the authentication object refuses the credentials, the exact stored object is dropped
    // from the session store, so the next attempt does not find it again.
    if (!requestAuthentication_->applyCredentials(*request_, *credentials, &refused)) {
        removeAuthenticationCredentialsFromSessionStore(credentials);
        return false;
    }
    // Only credentials the authentication object accepted are saved to the keychain or the
    // session.
    if (useKeychainPersistence_) saveCredentialsToKeychain(credentials);
    if (useSessionPersistence_) {
        ASISessionCredentials entry;
        entry.authentication = requestAuthentication_;
        entry.credentials = credentials;
        // The entry keeps the URL and realm of this attempt, so
        // findSessionAuthenticationCredentials can match it by exact URL or origin and by realm
        // later.
        entry.url = url_;
        entry.authenticationScheme = authenticationScheme_;
        entry.authenticationRealm = authenticationRealm_;
        storeAuthenticationCredentialsInSessionStore(std::move(entry));
    }
    // Remembered as the credentials this request now uses.
    requestCredentials_ = credentials;
    return true;
}

bool ASIHTTPRequest::applyProxyCredentials(const ASICredentials& credentials) {
    ++proxyAuthenticationRetryCount_;
    if (!credentials || !proxyAuthentication_ || !request_) return false;
    platform::Error refused;
    if (!proxyAuthentication_->applyCredentials(*request_, *credentials, &refused)) {
        removeProxyAuthenticationCredentialsFromSessionStore(credentials);
        return false;
    }
    if (useKeychainPersistence_) saveProxyCredentialsToKeychain(credentials);
    if (useSessionPersistence_) {
        ASISessionCredentials entry;
        entry.authentication = proxyAuthentication_;
        entry.credentials = credentials;
        // Proxy entries record host and port but no realm, matching how
        // findSessionProxyAuthenticationCredentials looks them up.
        entry.host = proxyHost_;
        entry.port = proxyPort_;
        entry.authenticationScheme = proxyAuthenticationScheme_;
        storeProxyAuthenticationCredentialsInSessionStore(std::move(entry));
    }
    proxyCredentials_ = credentials;
    return true;
}

void ASIHTTPRequest::addBasicAuthenticationHeaderWithUsernameAndPassword(const std::string& user,
                                                                         const std::string& pass) {
    // The value is "Basic " followed by base64 of "user:pass": user "a" and password "b" give
    // "Basic YTpi".
    addRequestHeader("Authorization", "Basic " + base64forData(platform::dataFromString(user + ":" + pass)));
}

// --- before any challenge --------------------------------------------------------------------

void ASIHTTPRequest::applyAuthorizationHeader() {
    // Nothing is sent before a challenge unless the request asks for it.
    if (!shouldPresentCredentialsBeforeChallenge_) return;
    std::shared_ptr<const ASISessionCredentials> session;
    // Without session persistence no session entry is looked up, and only the request's own
    // credentials can be sent.
    if (useSessionPersistence_) session = findSessionAuthenticationCredentials();

    // A domain means NTLM, which is never sent as Basic.
    if (!username_.empty() && !password_.empty() && domain_.empty() && mayPresentOwnCredentials() &&
        (!session || session->authenticationScheme == platform::kHTTPAuthenticationSchemeBasic))
        addBasicAuthenticationHeaderWithUsernameAndPassword(username_, password_);

    // Session credentials are used only if nothing set Authorization before, including the
    // caller's own Basic header just above.
    if (session && !hasHeader(requestHeaders_, "Authorization")) {
        if (session->authentication) {
            platform::Error refused;
            // An entry with an authentication object goes through it; if there is no message or it
            // refuses, the entry is removed so it is not tried again.
            if (!request_ || !session->authentication->applyCredentials(*request_, *session->credentials, &refused))
                removeAuthenticationCredentialsFromSessionStore(session->credentials);
        } else {
            // An entry without an authentication object (such as one stored by
            // storeCredentialsSentBeforeChallenge) is sent as Basic.
            addBasicAuthenticationHeaderWithUsernameAndPassword(credentialUser(session->credentials), credentialPassword(session->credentials));
        }
    }

    if (useSessionPersistence_) {
        if (auto proxy = findSessionProxyAuthenticationCredentials()) {
            platform::Error refused;
            // A proxy entry without an authentication object cannot be applied and is removed.
            if (!proxy->authentication || !request_ ||
                !proxy->authentication->applyCredentials(*request_, *proxy->credentials, &refused))
                removeProxyAuthenticationCredentialsFromSessionStore(proxy->credentials);
        }
    }
}

void ASIHTTPRequest::storeCredentialsSentBeforeChallenge() {
    // Only what went out before any challenge: not after an authentication object took
    // over, and not credentials with a domain (those are never sent as Basic).
    if (requestAuthentication_ || !domain_.empty() || !url_) return;
    ASISessionCredentials entry;
    // Built without a domain and stored without a realm, so the entry fits any realm later. With
    // no authentication object it is sent as Basic by applyAuthorizationHeader.
    entry.credentials = makeASICredentials(username_, password_);
    entry.url = url_;
    entry.authenticationScheme = platform::kHTTPAuthenticationSchemeBasic;
    storeAuthenticationCredentialsInSessionStore(std::move(entry));
}
