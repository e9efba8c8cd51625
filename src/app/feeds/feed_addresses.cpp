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

// A feed's host read as a base address.
struct Base {
    std::optional<platform::URL> url;
    // "scheme://authority" and nothing after: an address from the site's root then resolves
    // to the host followed by the address, when no "." segment is to be removed.
    bool bare = false;

    static Base of(std::string_view host) {
        Base base{platform::URL::URLWithString(host)};
        if (base.url && base.url->scheme()) {
            std::size_t authority = base.url->scheme()->size() + 1;
            base.bare = host.substr(authority, 2) == "//" &&
                        host.find_first_of("/?#", authority + 2) == std::string_view::npos;
        }
        return base;
    }
};

// "/..." but not "//..." (another host), and without "/." (a "." or ".." segment, or one
// that only starts with a dot: passed to the full resolution too).
bool isRootPathWithoutDotSegments(std::string_view address) {
    return !address.empty() && address[0] == '/' && (address.size() == 1 || address[1] != '/') &&
           address.find("/.") == std::string_view::npos;
}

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
    thread_local LastReading<Base> bases;
    const Base& base = bases.of(host, Base::of);
    // The common case of feeds (images and links from the site's root), without a URL made.
    bool joins = base.bare && isRootPathWithoutDotSegments(address);
    if (!joins && base.url && base.url->scheme()) {
        if (auto resolved = platform::URL::URLWithStringRelativeToURL(address, *base.url))
            return resolved->absoluteString();
    }
    std::string joined;
    joined.reserve(host.size() + address.size());
    joined.append(host).append(address);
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
