// hostAndPort(): a host and an optional port as an authority writes them, an IPv6 literal
// in brackets: what a Host header, a CONNECT target or a completed address names.
//
//   platform::hostAndPort("example.com", 8080);  // "example.com:8080"
//   platform::hostAndPort("::1", std::nullopt);  // "[::1]"
//
// Thread-safe: pure.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

std::string hostAndPort(std::string_view host, std::optional<int> port);

}  // namespace platform
