/*
 * Converts between pairs of protection space and credential and generic-password keychain items of
 * one service. save and remove find an item by its service and account, and the account is built
 * from the space and the user, so saving the same space and user again updates that one item.
 * loadAll lists every item of the service and rebuilds each pair from the attributes that save
 * wrote. The keychain is fetched again on every call.
 */
#include "src/http/asi_keychain_credential_store.h"

#include <memory>

#include "platform/device/keychain.h"
#include "platform/foundation/data.h"
#include "platform/foundation/value.h"

using platform::Keychain;
using platform::URLCredential;
using platform::URLProtectionSpace;
using platform::Value;

namespace {

constexpr const char* kHost = "host";
constexpr const char* kPort = "port";
constexpr const char* kProtocol = "protocol";
constexpr const char* kRealm = "realm";
constexpr const char* kMethod = "authenticationMethod";
constexpr const char* kProxyType = "proxyType";
constexpr const char* kUser = "user";

// One item per space and user: the space's key already names every field unambiguously.
std::string accountFor(const URLProtectionSpace& space, const std::string& user) {
    // The user is written after its length, so where the user starts and ends stays fixed: a space
    // key K with user "bob" gives K + "3:bob".
    return space.key() + std::to_string(user.size()) + ":" + user;
}

// This is the lookup key for save and remove, and it holds only the service and the account.
// Changes to the descriptive attributes therefore never stop an item from being found.
Value identity(const URLProtectionSpace& space, const std::string& user) {
    return Value::dictionary({{platform::kKeychainAttrService, ASIKeychainCredentialStore::kService},
                              {platform::kKeychainAttrAccount, accountFor(space, user)}});
}

}  // namespace

void ASIKeychainCredentialStore::install() {
    platform::URLCredentialStorage::setPermanentStore(std::make_shared<ASIKeychainCredentialStore>());
}

void ASIKeychainCredentialStore::save(const URLProtectionSpace& space, const URLCredential& credential) {
    auto keychain = Keychain::defaultKeychain();
    Value attributes = identity(space, credential.user);
    attributes.set(kHost, space.host());
    attributes.set(kPort, space.port());
    attributes.set(kProtocol, space.protocol());
    attributes.set(kRealm, space.realm());
    attributes.set(kMethod, space.authenticationMethod());
    attributes.set(kProxyType, space.proxyType());
    attributes.set(kUser, credential.user);
    platform::Data secret = platform::dataFromString(credential.password);
    // Only an update that finds no item leads to adding one, carrying the full attributes and the
    // password as its secret. A second save for the same space and user therefore overwrites the
    // item and adds no duplicate.
    if (keychain->updateItems(identity(space, credential.user), attributes, &secret) == platform::kKeychainItemNotFound)
        keychain->addItem(attributes, secret);
}

void ASIKeychainCredentialStore::remove(const URLProtectionSpace& space, const std::string& user) {
    Keychain::defaultKeychain()->deleteItems(identity(space, user));
}

std::vector<std::pair<URLProtectionSpace, URLCredential>> ASIKeychainCredentialStore::loadAll() {
    std::vector<platform::KeychainItem> items;
    Keychain::defaultKeychain()->copyAllMatching(Value::dictionary({{platform::kKeychainAttrService, kService}}), &items);
    std::vector<std::pair<URLProtectionSpace, URLCredential>> out;
    for (const auto& item : items) {
        const Value& a = item.attributes;
        // Items of this service that lack a string host or user are skipped and never become
        // credentials.
        if (!a[kHost].isString() || !a[kUser].isString()) continue;  // not one of ours
        std::string proxyType = a[kProxyType].stringValue();
        int port = a[kPort].intValue();
        // An empty proxy type, as a server space stores it, rebuilds a server space. Any other
        // value rebuilds a proxy space of that type.
        URLProtectionSpace space =
            proxyType.empty()
                ? URLProtectionSpace(a[kHost].stringValue(), port, a[kProtocol].stringValue(), a[kRealm].stringValue(),
                                     a[kMethod].stringValue())
                : URLProtectionSpace::forProxy(a[kHost].stringValue(), port, proxyType, a[kRealm].stringValue(),
                                               a[kMethod].stringValue());
        // The password comes back from the item's secret data. Every loaded credential is marked
        // permanent, since it came from the permanent store.
        out.emplace_back(std::move(space), URLCredential{a[kUser].stringValue(), platform::stringFromData(item.data),
                                                         platform::URLCredentialPersistence::Permanent});
    }
    return out;
}
