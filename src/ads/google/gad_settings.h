// The settings of the Google ad library: what the library leaves to whoever builds it.
//
// The search host is the fixed host whose reachability tells the ad server how the device
// is connected ("net"). The two crypto pieces are the built-in texts from which the key and
// the initialisation vector of the encrypted device identifier are derived (each at least
// 16 bytes; only the first 16 count); they are never logged.
#pragma once

#include "platform/foundation/settings.h"

inline constexpr platform::Setting kGoogleSearchHostSetting{"google_search_host", "www.google.com"};
// Where the ad scripts come from (https: the scripts run beside a native bridge) and the ad
// server, whose address is the generated page's base and the host of its click paths.
inline constexpr platform::Setting kGoogleScriptBaseURLSetting{"google_script_base_url", "https://pagead.ads.example"};
inline constexpr platform::Setting kGoogleAdBaseURLSetting{"google_ad_base_url", "http://googleads.ads.example/"};
inline constexpr platform::Setting kGoogleCryptoKeyPieceSetting{"google_crypto_key_piece", "v4rN3x-gAd-k3y-p1Ec3"};
inline constexpr platform::Setting kGoogleCryptoIVPieceSetting{"google_crypto_iv_piece", "v4rN3x-gAd-1v-p1Ec3"};
