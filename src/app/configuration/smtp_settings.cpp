/*
 * Copies an e-mail module's SMTP settings into the user defaults and keeps its password in the
 * keychain under one fixed service and account. storeSMTPSettings writes the settings, and
 * smtpPassword reads the password back.
 */
#include "src/app/configuration/smtp_settings.h"

#include "platform/device/keychain.h"
#include "platform/foundation/user_defaults.h"

namespace {

platform::Value passwordQuery() {
    return platform::Value::dictionary(
        {{platform::kKeychainAttrService, kSMTPKeychainService}, {platform::kKeychainAttrAccount, kSMTPKeychainAccount}});
}

void storePassword(const platform::Value& password) {
    auto keychain = platform::Keychain::defaultKeychain();
    // A null password deletes any stored item rather than storing an empty one.
    if (password.isNull()) {
        keychain->deleteItems(passwordQuery());
        return;
    }
    platform::Data secret = platform::dataFromString(password.stringValue());
    // The existing item is updated first, and a new one is added only when none matched, so
    // repeated launches keep a single item.
    if (keychain->updateItems(passwordQuery(), passwordQuery(), &secret) == platform::kKeychainItemNotFound)
        keychain->addItem(passwordQuery(), secret);
}

}  // namespace

void storeSMTPSettings(const std::optional<std::string>& recipient, const platform::Value& settings) {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setObjectForKey(recipient ? platform::Value(*recipient) : platform::Value(), "toAddress");
    defaults->setObjectForKey(settings["server"], "servername");
    if (settings.contains("port")) defaults->setObjectForKey(settings["port"], "portNumber");
    defaults->setObjectForKey(settings["username"], "username");
    storePassword(settings["password"]);
    // A copy left in the clear by an earlier version must not outlive the move.
    defaults->removeObjectForKey("password");
    defaults->synchronize();
}

std::optional<std::string> smtpPassword() {
    platform::KeychainItem item;
    // Any keychain status other than success, including not found, reads as no password.
    if (platform::Keychain::defaultKeychain()->copyMatching(passwordQuery(), &item) != platform::kKeychainSuccess)
        return std::nullopt;
    return platform::stringFromData(item.data);
}
