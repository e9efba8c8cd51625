// The page-mobilizer service: a module can ask for its links to be shown through it, as
// pages reformatted for the phone. The address handed to it is cleaned first (blanks and
// line breaks trimmed, escapes removed, trimmed again) and then escaped once, so an address
// that arrives escaped already is not escaped twice.
//
//   mobilizedURL(" http://example.com/a%20b ")
//   // "http://<mobilizer host>/gwt/x?u=http://example.com/a%20b&btnGo=Go&source=wax&ie=UTF-8&oe=UTF-8"
//
// The service's host is a setting. Pure function; any thread.
#pragma once

#include <string>

#include "platform/foundation/settings.h"

inline constexpr platform::Setting kMobilizerHostSetting{"mobilizer_host", "mobilizer.example.com"};

std::string mobilizedURL(const std::string& url);
