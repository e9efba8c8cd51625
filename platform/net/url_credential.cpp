/*
 * Keeps credentials per protection space and user in memory, and mirrors permanent ones into one
 * process-wide permanent store that can be replaced. Each URLCredentialStorage copies the current
 * permanent store when constructed, seeds its entries from it, and from then on writes every
 * change to memory first and to that store second. storeMutex guards which permanent store is
 * current, while each storage's mutex_ guards only its own entries. A space's default credential
 * is the one named by its default user, or else the first user in name order.
 */
#include "platform/net/url_credential.h"

#include "platform/foundation/ascii.h"
#include "platform/foundation/singletons.h"

namespace platform {
namespace {

// Keeps permanent credentials in memory for the life of the process.
class MemoryCredentialStore : public PermanentCredentialStore {
public:
    // Replaces the item with the same space and user, or appends, so save keeps one item per such
    // pair.
    void save(const URLProtectionSpace& space, const URLCredential& credential) override {
        std::lock_guard lock(mutex_);
        for (auto& [s, c] : items_)
            if (s == space && c.user == credential.user) {
                c = credential;
                return;
            }
        items_.emplace_back(space, credential);
    }
    void remove(const URLProtectionSpace& space, const std::string& user) override {
        std::lock_guard lock(mutex_);
        for (auto it = items_.begin(); it != items_.end();)
            it = (it->first == space && it->second.user == user) ? items_.erase(it) : it + 1;
    }
    std::vector<std::pair<URLProtectionSpace, URLCredential>> loadAll() override {
        std::lock_guard lock(mutex_);
        // Returns a copy, so the caller iterates without holding the lock.
        return items_;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<URLProtectionSpace, URLCredential>> items_;
};

std::mutex storeMutex;
std::shared_ptr<PermanentCredentialStore>& permanentStore() {
    // Allocated once and never deleted, so the reference stays valid even during static
    // destruction.
    static auto* store = new std::shared_ptr<PermanentCredentialStore>(std::make_shared<MemoryCredentialStore>());
    return *store;
}

}  // namespace

URLProtectionSpace::URLProtectionSpace(std::string host, int port, std::string protocol, std::string realm,
                                       std::string authenticationMethod)
    : host_(std::move(host)),
      port_(port),
      protocol_(std::move(protocol)),
      realm_(std::move(realm)),
      method_(std::move(authenticationMethod)) {}

URLProtectionSpace URLProtectionSpace::forProxy(std::string host, int port, std::string proxyType, std::string realm,
                                                std::string authenticationMethod) {
    // A proxy space has an empty protocol and is told apart by proxyType_.
    URLProtectionSpace space(std::move(host), port, "", std::move(realm), std::move(authenticationMethod));
    space.proxyType_ = std::move(proxyType);
    return space;
}

std::string URLProtectionSpace::key() const {
    // The default method counts as Basic, so those two spaces share one key. Host, protocol and
    // proxy type are lowercased; realm and method keep their case. For host "ex", port 80,
    // protocol "HTTP" and realm "r" the key begins "2:ex;2:80;4:http;1:r;".
    std::string method = method_ == kAuthenticationMethodDefault ? kAuthenticationMethodHTTPBasic : method_;
    // Lengths first, so no field can run into the next.
    std::string out;
    for (const std::string& part :
         {asciiLowercase(host_), std::to_string(port_), asciiLowercase(protocol_), realm_, method, asciiLowercase(proxyType_)})
        out += std::to_string(part.size()) + ":" + part + ";";
    return out;
}

std::shared_ptr<URLCredentialStorage> URLCredentialStorage::sharedCredentialStorage() {
    return Singletons::instance<URLCredentialStorage>([] { return std::make_shared<URLCredentialStorage>(); });
}

void URLCredentialStorage::setPermanentStore(std::shared_ptr<PermanentCredentialStore> store) {
    std::lock_guard lock(storeMutex);
    // A null store falls back to a fresh memory store. Only storages constructed after this call
    // see the change, because each one copies the store once.
    permanentStore() = store ? std::move(store) : std::make_shared<MemoryCredentialStore>();
}

URLCredentialStorage::URLCredentialStorage() {
    {
        std::lock_guard lock(storeMutex);
        // The store is copied under storeMutex and then read outside it.
        permanent_ = permanentStore();
    }
    for (auto& [space, credential] : permanent_->loadAll()) {
        URLCredential c = credential;
        // Every loaded credential is marked Permanent, whatever persistence it was saved with.
        c.persistence = URLCredentialPersistence::Permanent;
        Entry* e = findLocked(space);
        if (!e) {
            // The first user loaded for a space becomes its default user.
            entries_.push_back(Entry{space, {}, c.user});
            e = &entries_.back();
        }
        e->byUser[c.user] = c;
    }
}

URLCredentialStorage::Entry* URLCredentialStorage::findLocked(const URLProtectionSpace& space) {
    for (Entry& e : entries_)
        if (e.space == space) return &e;
    return nullptr;
}

const URLCredentialStorage::Entry* URLCredentialStorage::findLocked(const URLProtectionSpace& space) const {
    for (const Entry& e : entries_)
        if (e.space == space) return &e;
    return nullptr;
}

std::map<std::string, URLCredential> URLCredentialStorage::credentialsForProtectionSpace(
    const URLProtectionSpace& space) const {
    std::lock_guard lock(mutex_);
    const Entry* e = findLocked(space);
    return e ? e->byUser : std::map<std::string, URLCredential>{};
}

std::optional<URLCredential> URLCredentialStorage::defaultCredentialForProtectionSpace(
    const URLProtectionSpace& space) const {
    std::lock_guard lock(mutex_);
    const Entry* e = findLocked(space);
    if (!e || e->byUser.empty()) return std::nullopt;
    auto it = e->byUser.find(e->defaultUser);
    // If the default user has been removed, the first user in name order is returned.
    return it != e->byUser.end() ? it->second : e->byUser.begin()->second;
}

void URLCredentialStorage::setCredential(const URLCredential& credential, const URLProtectionSpace& space) {
    // A credential with persistence None is not stored anywhere.
    if (credential.persistence == URLCredentialPersistence::None) return;
    {
        std::lock_guard lock(mutex_);
        Entry* e = findLocked(space);
        if (!e) {
            entries_.push_back(Entry{space, {}, credential.user});
            e = &entries_.back();
        }
        e->byUser[credential.user] = credential;
    }
    // Permanent-store calls run outside mutex_. A non-permanent write deletes any permanent copy
    // for that user, so lowering persistence drops it from the store.
    if (credential.persistence == URLCredentialPersistence::Permanent)
        permanent_->save(space, credential);
    else
        permanent_->remove(space, credential.user);
}

void URLCredentialStorage::setDefaultCredential(const URLCredential& credential, const URLProtectionSpace& space) {
    setCredential(credential, space);
    // The default is only moved to a credential that setCredential actually stored.
    if (credential.persistence == URLCredentialPersistence::None) return;
    std::lock_guard lock(mutex_);
    if (Entry* e = findLocked(space)) e->defaultUser = credential.user;
}

void URLCredentialStorage::removeCredential(const URLCredential& credential, const URLProtectionSpace& space) {
    {
        std::lock_guard lock(mutex_);
        // defaultUser is left unchanged, so the default lookup falls back to the first remaining
        // user.
        if (Entry* e = findLocked(space)) e->byUser.erase(credential.user);
    }
    permanent_->remove(space, credential.user);
}

std::vector<std::pair<URLProtectionSpace, std::map<std::string, URLCredential>>> URLCredentialStorage::allCredentials()
    const {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<URLProtectionSpace, std::map<std::string, URLCredential>>> out;
    for (const Entry& e : entries_)
        if (!e.byUser.empty()) out.emplace_back(e.space, e.byUser);
    return out;
}

}  // namespace platform
