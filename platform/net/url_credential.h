// Credentials by protection space: URLCredential (user, password, persistence),
// URLProtectionSpace (host, port, protocol, realm, authentication method, or a proxy) and
// URLCredentialStorage, the process's store of them.
//
// Persistence decides where a credential lives: None is not kept, ForSession lasts for
// this launch (the storage is a Singletons member), Permanent goes to the permanent store
// as well — on the device, the keychain. The permanent store is pluggable: by default it
// keeps credentials in memory for the life of the process (they survive a relaunch, as
// keychain items do, and never touch the disk in the clear); the host plugs in the
// keychain stand-in with setPermanentStore.
//
//   platform::URLProtectionSpace space("127.0.0.1", 8080, platform::kProtectionSpaceHTTP, "Feeds",
//                                      platform::kAuthenticationMethodDefault);
//   auto storage = platform::URLCredentialStorage::sharedCredentialStorage();
//   storage->setDefaultCredential({"reader", "secret", platform::URLCredentialPersistence::Permanent}, space);
//
// Thread-safe.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

enum class URLCredentialPersistence { None, ForSession, Permanent };

struct URLCredential {
    std::string user;
    std::string password;
    URLCredentialPersistence persistence = URLCredentialPersistence::ForSession;

    bool hasPassword() const { return !password.empty(); }
    bool operator==(const URLCredential& o) const { return user == o.user && password == o.password; }
};

inline constexpr const char* kAuthenticationMethodDefault = "NSURLAuthenticationMethodDefault";
inline constexpr const char* kAuthenticationMethodHTTPBasic = "NSURLAuthenticationMethodHTTPBasic";
inline constexpr const char* kAuthenticationMethodHTTPDigest = "NSURLAuthenticationMethodHTTPDigest";
inline constexpr const char* kAuthenticationMethodNTLM = "NSURLAuthenticationMethodNTLM";

inline constexpr const char* kProtectionSpaceHTTP = "http";
inline constexpr const char* kProtectionSpaceHTTPS = "https";
inline constexpr const char* kProtectionSpaceHTTPProxy = "http";
inline constexpr const char* kProtectionSpaceHTTPSProxy = "https";
inline constexpr const char* kProtectionSpaceSOCKSProxy = "SOCKS";

class URLProtectionSpace {
public:
    URLProtectionSpace(std::string host, int port, std::string protocol, std::string realm,
                       std::string authenticationMethod = kAuthenticationMethodDefault);
    static URLProtectionSpace forProxy(std::string host, int port, std::string proxyType, std::string realm,
                                       std::string authenticationMethod = kAuthenticationMethodDefault);

    const std::string& host() const { return host_; }
    int port() const { return port_; }
    const std::string& protocol() const { return protocol_; }
    const std::string& realm() const { return realm_; }
    const std::string& authenticationMethod() const { return method_; }
    const std::string& proxyType() const { return proxyType_; }
    bool isProxy() const { return !proxyType_.empty(); }

    // Host case-insensitively; the default method counts as Basic.
    bool operator==(const URLProtectionSpace& o) const { return key() == o.key(); }
    // A text naming the space uniquely (for stores that file credentials by space).
    std::string key() const;

private:
    std::string host_;
    int port_;
    std::string protocol_;
    std::string realm_;
    std::string method_;
    std::string proxyType_;
};

// Where permanent credentials are kept (the keychain on the device).
class PermanentCredentialStore {
public:
    virtual ~PermanentCredentialStore() = default;
    virtual void save(const URLProtectionSpace& space, const URLCredential& credential) = 0;
    virtual void remove(const URLProtectionSpace& space, const std::string& user) = 0;
    virtual std::vector<std::pair<URLProtectionSpace, URLCredential>> loadAll() = 0;
};

class URLCredentialStorage {
public:
    static std::shared_ptr<URLCredentialStorage> sharedCredentialStorage();
    // Replaces the permanent store (null: back to the in-memory one). Later launches' storages use it.
    static void setPermanentStore(std::shared_ptr<PermanentCredentialStore> store);

    URLCredentialStorage();

    // By user name.
    std::map<std::string, URLCredential> credentialsForProtectionSpace(const URLProtectionSpace& space) const;
    std::optional<URLCredential> defaultCredentialForProtectionSpace(const URLProtectionSpace& space) const;
    void setCredential(const URLCredential& credential, const URLProtectionSpace& space);
    void setDefaultCredential(const URLCredential& credential, const URLProtectionSpace& space);
    void removeCredential(const URLCredential& credential, const URLProtectionSpace& space);
    std::vector<std::pair<URLProtectionSpace, std::map<std::string, URLCredential>>> allCredentials() const;

private:
    struct Entry {
        URLProtectionSpace space;
        std::map<std::string, URLCredential> byUser;
        std::string defaultUser;
    };
    Entry* findLocked(const URLProtectionSpace& space);
    const Entry* findLocked(const URLProtectionSpace& space) const;

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    std::shared_ptr<PermanentCredentialStore> permanent_;
};

}  // namespace platform
