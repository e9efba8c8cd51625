// Addresses in feeds: whether one is absolute, completing a relative one with the feed's
// host, and reading a host name. Feeds write links relative to their site ("/img/a.jpg",
// "story.html", "//cdn.example.net/a.jpg"); a completed address is what a relative one
// means on the host's site.
//
//   completeFeedAddress("/img/a.jpg", "http://example.com")          // "http://example.com/img/a.jpg"
//   completeFeedAddress("https://cdn.example.net/a.jpg", "http://x")  // unchanged: it has a scheme
//   feedAddressHostName("http://example.com:8080/feed")              // "example.com"
//   feedAddressHostAndPort("http://example.com:8080/feed")           // "example.com:8080"
//
// Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// "scheme:" at the start (a letter, then letters, digits, "+", "-" or ".").
bool feedAddressHasScheme(std::string_view address);

// `address` resolved against `host` (an absolute address such as "http://example.com"); an
// address with a scheme comes back as it is. When either cannot be read as a URL (a blank
// in the path, say) the host is put in front of the address as it stands.
std::string completeFeedAddress(std::string_view address, std::string_view host);

// The host name of an address; nothing when it has none.
std::optional<std::string> feedAddressHostName(std::string_view address);

// The host name of an address with its port when it names one ("example.com:8080"), the
// part a relative address on the same site keeps; nothing when it has no host.
std::optional<std::string> feedAddressHostAndPort(std::string_view address);
