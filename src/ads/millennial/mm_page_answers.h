// How the Millennial client reads what an ad page's functions answer. The page answers
// every question as text (the result of evaluating the function); an empty text means
// "no answer" and each caller falls back to its default. These readers are the one home
// of the answer formats, shared by the banner page (MMAd) and its overlays:
//
//   readPageColor("0.2,0.4,0.6")   // RGB, alpha 1
//   readPageColor("#ff8000")       // hex RRGGBB, with or without "#", either case
//   readPagePair("300,200")        // {300, 200}
//   readPageBoolean("true")        // the platform's string-to-boolean rule
//
// Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/foundation/url.h"
#include "platform/ui/color.h"

namespace millennial {

// How often the banner page and its overlays ask the page's polled functions
// (shouldResizeAdTo(), shouldCloseOverlay()).
inline constexpr double kPagePollSeconds = 1.0;

// A leading Y or T in either case, or a non-zero digit, after optional blanks and sign.
bool readPageBoolean(std::string_view answer);
// The leading number, 0 when there is none.
double readPageNumber(std::string_view answer);
int readPageInteger(std::string_view answer);

// Four comma-separated numbers (red, green, blue, alpha, each 0 to 1), three (alpha 1), or
// one six-digit hexadecimal RRGGBB with an optional leading "#"; black (the platform's
// grey-scale black) for anything else.
platform::Color readPageColor(std::string_view answer);

// Two comma-separated numbers (x, y or width, height); a part that is missing reads 0.
std::pair<double, double> readPagePair(std::string_view answer);

// The answer with the platform's percent escapes added, as a URL; nullopt for an empty
// answer or text that makes no URL.
std::optional<platform::URL> readPageURL(std::string_view answer);

}  // namespace millennial
