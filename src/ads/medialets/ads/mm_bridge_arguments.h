// The argument part of the library's page links ("mmbridge:" and "medialets:" URLs): after
// the first "?", "name=value" pairs joined by "&", each name and value percent-decoded as
// UTF-8 and trimmed of white space; a pair without "=" has the empty value.
//
//   medialetsBridgeArguments("mmbridge:launchAd?adID=ad-7&alternate=%3Cb%3Ex%3C%2Fb%3E")
//   // {"adID": "ad-7", "alternate": "<b>x</b>"}
//
// The one reader of such arguments, for the ad view and the JavaScript bridge. Text that is
// not a valid escape is kept as written. Thread-safe: no state.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/value.h"

// A dictionary of strings; null when the text has no "?". A name given twice keeps its
// last value.
platform::Value medialetsBridgeArguments(std::string_view text);
// Every pair in the order written, names given twice kept twice; empty without a "?".
std::vector<std::pair<std::string, std::string>> medialetsBridgeArgumentPairs(std::string_view text);
