// Relative addresses of feeds are completed as URL resolution against the feed's host
// completes them (and joined to the host when either is no URL), whichever way is taken:
// every address of the table against every host, beside the resolution itself.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/url.h"
#include "src/app/feeds/feed_addresses.h"

namespace {

std::string resolvedAgainstHost(const std::string& address, const std::string& host) {
    if (feedAddressHasScheme(address)) return address;
    auto base = platform::URL::URLWithString(host);
    if (base && base->scheme())
        if (auto resolved = platform::URL::URLWithStringRelativeToURL(address, *base)) return resolved->absoluteString();
    return host + address;
}

TEST(FeedAddresses, CompletedAsResolutionAgainstTheHostCompletesThem) {
    const std::string hosts[] = {
        "http://127.0.0.1", "http://example.com:8080", "https://news.example.com/", "http://example.com/feeds/rss",
        "http://user@example.com", "http://example.com?x=1", "http://example.com#top", "http://[::1]:8080",
        "http://exa mple.com", "http://example.com:99999", "example.com", "", "//example.com", "http:",
    };
    const std::string addresses[] = {
        "/img/1.jpg", "/", "/a/./b.jpg", "/a/../b.jpg", "/.", "/..", "/a/.hidden/b.jpg", "/a.b/c.jpg",
        "//cdn.example.net/a.jpg", "/a b.jpg", "/caf\xC3\xA9.jpg", "/a?b=c#d", "/a?x=/./y", "/%41%42", "/%zz",
        "/a:b", "/a;p?q", "img/1.jpg", "../img.jpg", "./img.jpg", "?q=1", "#f", "", "https://other.example/a.png",
        "mailto:someone@example.com", "/\x7F", "/a\\b",
    };
    for (const auto& host : hosts)
        for (const auto& address : addresses)
            EXPECT_EQ(completeFeedAddress(address, host), resolvedAgainstHost(address, host))
                << "address " << address << " host " << host;
}

}  // namespace
