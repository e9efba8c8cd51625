#include "src/app/feeds/feed_addresses.h"

#include "platform/foundation/host_and_port.h"
#include "platform/foundation/url.h"

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool feedAddressHasScheme(std::string_view address) {
    if (address.empty() || !isAsciiLetter(address[0])) return false;
    for (std::size_t i = 1; i < address.size(); ++i) {
        char c = address[i];
        if (c == ':') return true;
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

std::string completeFeedAddress(std::string_view address, std::string_view host) {
    if (feedAddressHasScheme(address)) return std::string(address);
    if (auto base = platform::URL::URLWithString(host); base && base->scheme()) {
        if (auto resolved = platform::URL::URLWithStringRelativeToURL(address, *base))
            return resolved->absoluteString();
    }
    std::string joined(host);
    joined += address;
    return joined;
}

std::optional<std::string> feedAddressHostName(std::string_view address) {
    auto url = platform::URL::URLWithString(address);
    if (!url) return std::nullopt;
    auto host = url->host();
    if (!host || host->empty()) return std::nullopt;
    return host;
}

std::optional<std::string> feedAddressHostAndPort(std::string_view address) {
    auto host = feedAddressHostName(address);
    if (!host) return std::nullopt;
    return platform::hostAndPort(*host, platform::URL::URLWithString(address)->port());
}
