// The SMTP settings of an e-mail message module, copied at launch from the module's
// settings for the message screens to read.
//
// The recipient, server, port and user name go to the user defaults ("toAddress",
// "servername", "portNumber", "username"). The password never goes there: the defaults
// file is plain text, so it is kept in the keychain (service "smtp", account "password")
// and read back with smtpPassword().
//
// Main thread.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/value.h"

inline constexpr const char* kSMTPKeychainService = "smtp";
inline constexpr const char* kSMTPKeychainAccount = "password";

// Stores the settings of one e-mail module: "toAddress" = `recipient`; "servername",
// "username" and the password from `settings` (absent ones are removed); "portNumber" only
// when `settings` has a `port` (otherwise the stored one stays). Synchronises the defaults.
void storeSMTPSettings(const std::optional<std::string>& recipient, const platform::Value& settings);

// The stored SMTP password; nullopt when none.
std::optional<std::string> smtpPassword();
