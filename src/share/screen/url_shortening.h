// The link-shortening service as the share screen uses it: the "/shorten" request for a
// long link (at the setting "shortener_base_url", with the login and API key settings)
// and the short link in its XML reply ("/bitly/results/nodeKeyVal/shortUrl").
//
// The long link is escaped once, as a query value in UTF-8, so "&", "?", "#", "%" and
// non-ASCII links reach the service intact.
//
// Pure functions (they read the settings).
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/data.h"

std::string shortenRequestAddress(const std::string& longUrl);
// The non-empty short link of a reply; nullopt for anything else (not XML, no node, empty).
std::optional<std::string> shortURLFromReply(const platform::Data& reply);
