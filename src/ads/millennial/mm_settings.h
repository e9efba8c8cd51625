// The Millennial client's settings: the base addresses of the network's ad server and
// conversion-tracking server (plain HTTP hosts the network gives; our defaults lie on the
// reserved ".example" domain, so nothing is reached by mistake). Tests and the example
// bundle point them at a loopback server.
#pragma once

#include "platform/foundation/settings.h"

inline constexpr platform::Setting kMillennialAdServerURLSetting{"millennial_ad_server_url", "http://ads.millennial.example"};
inline constexpr platform::Setting kMillennialConversionServerURLSetting{"millennial_conversion_server_url",
                                                                         "http://cvt.millennial.example"};
