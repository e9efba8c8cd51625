#include "src/app/feeds/feed_addresses.h"

#include "platform/foundation/ascii.h"
#include "platform/foundation/host_and_port.h"
#include "platform/foundation/url.h"

namespace {

// The last address a thread read, and what it read as. A feed's entries complete their
// addresses against the same host one after another, and the host's image address comes
// from the same feed link each time: reading them once per feed, not once per entry, saves
// most of the URL parsing of a feed's entries.
template <typename Reading>
class LastReading {
public:
    template <typename Read>
    const Reading& of(std::string_view address, Read read) {
        if (!filled_ || address != address_) {
            address_.assign(address);
            reading_ = read(address);
            filled_ = true;
        }
        return reading_;
    }

private:
    bool filled_ = false;
    std::string address_;
    Reading reading_{};
};

std::optional<std::string> hostName(const platform::URL& url) {
    auto host = url.host();
    if (!host || host->empty()) return std::nullopt;
    return host;
}

}  // namespace

bool feedAddressHasScheme(std::string_view address) {
    if (address.empty() || !platform::isASCIILetter(address[0])) return false;
    for (std::size_t i = 1; i < address.size(); ++i) {
        char c = address[i];
        if (c == ':') return true;
        if (!platform::isASCIILetter(c) && !platform::isASCIIDigit(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

std::string completeFeedAddress(std::string_view address, std::string_view host) {
    if (feedAddressHasScheme(address)) return std::string(address);
    thread_local LastReading<std::optional<platform::URL>> bases;
    const auto& base = bases.of(host, [](std::string_view h) { return platform::URL::URLWithString(h); });
    if (base && base->scheme()) {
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
    return hostName(*url);
}

std::optional<std::string> feedAddressHostAndPort(std::string_view address) {
    thread_local LastReading<std::optional<std::string>> hostsAndPorts;
    return hostsAndPorts.of(address, [](std::string_view a) -> std::optional<std::string> {
        auto url = platform::URL::URLWithString(a);
        if (!url) return std::nullopt;
        auto host = hostName(*url);
        if (!host) return std::nullopt;
        return platform::hostAndPort(*host, url->port());
    });
}
