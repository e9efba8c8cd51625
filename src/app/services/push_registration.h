// Push registration: hands the device token the platform issued for remote notifications
// to the push-registration service, so that the publisher can reach the device:
//
//   PUT <push_registration_base_url>/api/device_tokens/<token as lower-case hex>/
//
// with Basic credentials: the configuration's `application`.`urbanairship_app_key` as
// user name and `urbanairship_app_secret` as password. The service's base address is the
// setting `push_registration_base_url` (https by default). Fire and forget: nothing reads
// the answer; the next token delivery tries again. The secret is never logged.
//
//   registerDeviceTokenWithPushService(token);   // from didRegisterForRemoteNotifications
//
// The request runs on a queue of its own in the HTTP client. Main thread.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/data.h"
#include "platform/foundation/settings.h"

class ASIHTTPRequest;

inline constexpr platform::Setting kPushRegistrationBaseURLSetting{"push_registration_base_url", "https://push.example.com"};

// The token as the service names it: the platform's description of the bytes without its
// angle brackets and blanks ("<0a1b 2c3d>" -> "0a1b2c3d").
std::string deviceTokenString(const platform::Data& token);

// Sends the registration and answers the request (already started).
std::shared_ptr<ASIHTTPRequest> registerDeviceTokenWithPushService(const platform::Data& token);
