// CookieCollection: cookies kept by identity (name, domain, path) in the order they were
// set, within limits that a peer cannot push: a cookie larger than `bytesPerCookie` is
// refused, and a store past `perDomain` cookies of one domain or `total` in all evicts the
// oldest cookie of that domain, or of the whole collection, first. A replaced cookie counts
// as newly set.
//
// Storing, deleting and finding the cookies of one host cost the same whatever the
// collection holds: cookies are indexed by identity and by domain, with a hash keyed per
// process (seeded_hash.h), so no choice of names crowds the index. `workCount()` counts
// every key comparison and eviction for tests that check this.
//
// The shared cookie jar (HTTPCookieStorage) and the HTTP client's session cookies keep
// their cookies in one. Not thread-safe: its owner locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/net/http_cookie.h"

namespace platform {

struct CookieLimits {
    // At or above the minimums that servers are told they can count on. Services that
    // share one parent domain set many more than fifty cookies between them, so a domain
    // gets room for 180; 3000 in all is the usual minimum and, at 4 KB each, bounds the
    // jar to about 12 MB.
    std::size_t perDomain = 180;
    std::size_t total = 3000;
    // Name, value, domain, path and comment together.
    std::size_t bytesPerCookie = 4096;
};

class CookieCollection {
public:
    explicit CookieCollection(CookieLimits limits = {});
    CookieCollection(const CookieCollection&) = delete;
    CookieCollection& operator=(const CookieCollection&) = delete;

    // Stores `cookie` in place of one with its identity, evicting the oldest where a limit
    // requires; false (and nothing changed) for a cookie past the size limit.
    bool set(const HTTPCookie& cookie);
    // Removes the cookie with this identity; false if there was none.
    bool remove(const HTTPCookie& cookie);
    void clear();

    std::size_t size() const { return entries_.size(); }
    const CookieLimits& limits() const { return limits_; }
    // Every cookie, oldest first.
    std::vector<HTTPCookie> all() const;
    // The cookies whose domain is `host` or a domain above it (a superset of those that
    // apply to a URL of that host), oldest first.
    std::vector<HTTPCookie> forHost(std::string_view host) const;
    // Removes the cookies `shouldRemove` answers true for.
    template <class Predicate>
    void removeIf(Predicate shouldRemove) {
        for (auto it = entries_.begin(); it != entries_.end();) {
            auto next = std::next(it);
            if (shouldRemove(it->cookie)) erase(it);
            it = next;
        }
    }

    // Key comparisons and evictions since the collection was made.
    std::uint64_t workCount() const { return work_; }

private:
    struct Entry;
    using Entries = std::list<Entry>;
    using DomainCookies = std::list<Entries::iterator>;  // oldest first
    struct KeyHash {
        std::size_t operator()(const std::string& key) const;
    };
    struct KeyEqual {
        std::uint64_t* work;
        bool operator()(const std::string& a, const std::string& b) const;
    };
    struct Entry {
        HTTPCookie cookie;
        std::string identity;
        std::string domain;
        std::uint64_t setOrder = 0;
        DomainCookies::iterator inDomain;
    };

    void erase(Entries::iterator entry);
    void evictOldest(Entries::iterator entry);

    CookieLimits limits_;
    mutable std::uint64_t work_ = 0;
    std::uint64_t nextSetOrder_ = 0;
    Entries entries_;  // oldest first
    std::unordered_map<std::string, Entries::iterator, KeyHash, KeyEqual> byIdentity_;
    std::unordered_map<std::string, DomainCookies, KeyHash, KeyEqual> byDomain_;
};

}  // namespace platform
