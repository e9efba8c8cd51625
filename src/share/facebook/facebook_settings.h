// Settings of the Facebook Connect client: the hosts that the service leaves to its
// builder. The REST endpoint is "/restserver.php" on `facebook_api_host` (http for apiURL,
// https for apiSecureURL, which every call uses); video uploads go to `facebook_video_host`;
// logout deletes the cookies of `facebook_login_host`; the dialog pages live under
// `facebook_dialog_base_url` (scheme and host), whose domain gets the "test_cookie".
#pragma once

#include "platform/foundation/settings.h"

inline constexpr platform::Setting kFacebookAPIHostSetting{"facebook_api_host", "api.facebook.example"};
inline constexpr platform::Setting kFacebookVideoHostSetting{"facebook_video_host", "api-video.facebook.example"};
inline constexpr platform::Setting kFacebookLoginHostSetting{"facebook_login_host", "login.facebook.example"};
inline constexpr platform::Setting kFacebookDialogBaseURLSetting{"facebook_dialog_base_url", "http://www.facebook.example"};
