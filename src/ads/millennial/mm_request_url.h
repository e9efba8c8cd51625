// The Millennial ad request: the address a view asks the ad server for its next ad, and the
// conversion-tracking address. Each value goes into the query escaped as a query
// component ("&", "=", "#", "+" and "?" included), so a placement id, an extra parameter
// or a goal id can never add or change a parameter; plain values read exactly as the
// network expects.
//
//   MMRequestParameters p;
//   p.apid = "28911"; p.deviceId = device->uniqueIdentifier(); p.userAgent = "iPhone 3.1.3";
//   p.adType = 2; p.width = 320; p.height = 50;
//   std::string url = buildMillennialRequestURL("http://ads.example", p);
//   // http://ads.example/getAd.php5?sdkapid=28911&auid=…&mmisdk=3.5.8-10.7.1.i&ua=iPhone%203.1.3
//   //   &adtype=MMBannerAdBottom&hswd=320&hsht=50&accelerometer=true
//
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/foundation/value.h"

inline constexpr const char* kMillennialSDKVersion = "3.5.8-10.7.1.i";

struct MMRequestParameters {
    std::string apid;
    std::string deviceId;
    std::string userAgent;            // "<device model> <system version>", unescaped
    platform::Value extraParameters;  // the delegate's requestData (a dictionary), or null
    int adType = 1;
    double width = 0;
    double height = 0;
    bool testMode = false;
    bool accelerometer = true;
};

// "MMBannerAdTop" (1 and any type outside 1..5), "MMBannerAdBottom" (2),
// "MMBannerAdRectangle" (3), "MMFullScreenAdLaunch" (4), "MMFullScreenAdTransition" (5).
const char* millennialAdTypeName(int adType);

// Escapes a value (or key) as one query component.
std::string escapeMillennialQueryComponent(std::string_view text);

// "&key=value" for each entry in the dictionary's order, skipping the keys the request
// sets itself ("sdkapid", "auid", "mmisdk", "adtype", "hswd", "hsht", "mode",
// "accelerometer"); empty for anything but a dictionary.
std::string millennialExtraParameters(const platform::Value& parameters);

std::string buildMillennialRequestURL(std::string_view serverBase, const MMRequestParameters& parameters);

std::string buildMillennialConversionURL(std::string_view serverBase, std::string_view goalId,
                                         std::string_view deviceId);
