// Settings of the share screen: the application's Twitter consumer credentials and the
// link-shortening service (its scheme and host; the "/shorten" path and its query keys are
// fixed). Secrets: none of them is ever logged.
#pragma once

#include "platform/foundation/settings.h"

inline constexpr platform::Setting kTwitterConsumerKeySetting{"twitter_consumer_key", "pWq7RtY2uIo9LkJh3GfDsA"};
inline constexpr platform::Setting kTwitterConsumerSecretSetting{"twitter_consumer_secret",
                                                                 "Zx8Cv2Bn6Mq1Wa5Se9Dr3Ft7Gy4Hu0Ji8Ko2Lp6Qz"};
inline constexpr platform::Setting kShortenerBaseURLSetting{"shortener_base_url", "http://link-shortener.example"};
inline constexpr platform::Setting kShortenerLoginSetting{"shortener_login", "halberdine"};
inline constexpr platform::Setting kShortenerAPIKeySetting{"shortener_api_key", "F_0k0r3b3u5r4g9j0897n8a8o2c6m6j4c9"};
