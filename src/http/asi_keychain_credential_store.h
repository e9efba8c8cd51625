// ASIKeychainCredentialStore: keeps the platform credential storage's permanent
// credentials in the device's keychain, so a password saved "permanently" (a request with
// useKeychainPersistence, or the class's saveCredentials… operations) survives relaunches
// encrypted in the keychain's 0600 file, and is never written in the clear or logged.
//
// Each credential is one generic-password item of the service "URLCredentialStorage": the
// account names the protection space and the user, the attributes describe the space, the
// secret is the password. The keychain is looked up on each use (one per launch).
//
// The HTTP client installs it as the credential storage's permanent store when the program
// starts (install() may be called again; later launches' storages use it).
//
// Thread-safe.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/net/url_credential.h"

class ASIKeychainCredentialStore : public platform::PermanentCredentialStore {
public:
    static constexpr const char* kService = "URLCredentialStorage";

    // Makes the credential storage keep permanent credentials here.
    static void install();

    void save(const platform::URLProtectionSpace& space, const platform::URLCredential& credential) override;
    void remove(const platform::URLProtectionSpace& space, const std::string& user) override;
    std::vector<std::pair<platform::URLProtectionSpace, platform::URLCredential>> loadAll() override;
};
