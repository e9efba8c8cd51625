/*
 * Stores HTTP cookies in one list in set order, with two hash indexes over it: byIdentity_ maps a
 * name-domain-path key to its list entry, and byDomain_ maps a normalized domain to that domain's
 * entries, oldest first. Each entry records its own keys and its place in its domain list, so
 * erase() can unlink it from all three structures directly. set() replaces, then evicts against
 * the per-domain and total limits, then appends; forHost() gathers the lists of a host and its
 * parent domains and merges them by set order.
 */
#include "platform/net/cookie_collection.h"

#include <algorithm>

#include "platform/foundation/seeded_hash.h"
#include "platform/foundation/strings.h"

namespace platform {
namespace {

// The domain a cookie counts against: ".example.com" and "example.com" share one, so a
// host cannot double its room by alternating host and domain cookies.
std::string domainKey(std::string_view domain) {
    // ".Example.COM" gives "example.com"; an empty domain stays empty.
    if (!domain.empty() && domain.front() == '.') domain.remove_prefix(1);
    return lowercase(domain);
}

// Name, domain (as compared) and path, each length-prefixed so that no two identities
// make one key.
std::string identityKey(const HTTPCookie& cookie) {
    // The domain keeps its leading dot here, so ".a.com" and "a.com" are distinct identities that
    // still share one domain count. Example: domain "a.com", path "/", name "x" gives
    // "5:a.com1:/x"; the name comes last and needs no prefix.
    const std::string domain = lowercase(cookie.domain());
    std::string key;
    key.reserve(domain.size() + cookie.path().size() + cookie.name().size() + 24);
    for (const std::string* part : {&domain, &cookie.path()}) {
        key += std::to_string(part->size());
        key += ':';
        key += *part;
    }
    key += cookie.name();
    return key;
}

// Example: a name of 4 bytes, a value of 4000, a domain of 11, a path of 1 and no comment give
// 4016, within the default 4096.
std::size_t cookieBytes(const HTTPCookie& cookie) {
    return cookie.name().size() + cookie.value().size() + cookie.domain().size() + cookie.path().size() +
           cookie.comment().size();
}

}  // namespace

std::size_t CookieCollection::KeyHash::operator()(const std::string& key) const {
    return std::size_t(seededHash(key));
}

bool CookieCollection::KeyEqual::operator()(const std::string& a, const std::string& b) const {
    // Every comparison either index makes counts toward workCount(), through the pointer to the
    // owning collection's counter.
    ++*work;
    return a == b;
}

CookieCollection::CookieCollection(CookieLimits limits)
    : limits_(limits), byIdentity_(0, KeyHash{}, KeyEqual{&work_}), byDomain_(0, KeyHash{}, KeyEqual{&work_}) {}

bool CookieCollection::set(const HTTPCookie& cookie) {
    // Checked before anything is erased, so a refused cookie leaves the one it would have replaced
    // in place.
    if (cookieBytes(cookie) > limits_.bytesPerCookie) return false;
    std::string identity = identityKey(cookie);
    // The old cookie goes first: it does not count against the limits below, and the new one gets
    // a fresh set order at the back.
    if (auto same = byIdentity_.find(identity); same != byIdentity_.end()) erase(same->second);

    std::string domain = domainKey(cookie.domain());
    DomainCookies& ofDomain = byDomain_[domain];
    // The checks use >=, so one eviction each keeps the counts within the limits after the insert
    // below; the domain eviction runs first, and if it brings the total under its limit nothing
    // more is evicted.
    if (ofDomain.size() >= limits_.perDomain) evictOldest(ofDomain.front());
    if (entries_.size() >= limits_.total) evictOldest(entries_.begin());

    // Evicting the domain's last cookie would have dropped its list: look it up again.
    DomainCookies& list = byDomain_[domain];
    // The set order only grows, even across clear(), so forHost() can sort cookies of several
    // domains into one oldest-first order.
    auto entry = entries_.insert(entries_.end(), Entry{cookie, identity, domain, nextSetOrder_++, {}});
    entry->inDomain = list.insert(list.end(), entry);
    byIdentity_.emplace(std::move(identity), entry);
    return true;
}

bool CookieCollection::remove(const HTTPCookie& cookie) {
    auto found = byIdentity_.find(identityKey(cookie));
    if (found == byIdentity_.end()) return false;
    erase(found->second);
    return true;
}

void CookieCollection::clear() {
    entries_.clear();
    byIdentity_.clear();
    byDomain_.clear();
}

std::vector<HTTPCookie> CookieCollection::all() const {
    std::vector<HTTPCookie> out;
    out.reserve(entries_.size());
    for (const Entry& entry : entries_) out.push_back(entry.cookie);
    return out;
}

std::vector<HTTPCookie> CookieCollection::forHost(std::string_view hostIn) const {
    std::string host = lowercase(hostIn);
    std::vector<const Entry*> found;
    // The host itself, then each domain above it ("a.b.c", "b.c", "c").
    for (std::size_t start = 0; start < host.size();) {
        auto domain = byDomain_.find(host.substr(start));
        if (domain != byDomain_.end())
            for (const auto& entry : domain->second) found.push_back(&*entry);
        auto dot = host.find('.', start);
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    // Each domain list is oldest first, but the lists of different domains interleave; sorting by
    // setOrder restores the collection's order.
    std::sort(found.begin(), found.end(), [](const Entry* a, const Entry* b) { return a->setOrder < b->setOrder; });
    std::vector<HTTPCookie> out;
    out.reserve(found.size());
    for (const Entry* entry : found) out.push_back(entry->cookie);
    return out;
}

void CookieCollection::evictOldest(Entries::iterator entry) {
    ++work_;
    erase(entry);
}

void CookieCollection::erase(Entries::iterator entry) {
    auto domain = byDomain_.find(entry->domain);
    if (domain != byDomain_.end()) {
        domain->second.erase(entry->inDomain);
        if (domain->second.empty()) byDomain_.erase(domain);
    }
    // Done before entries_.erase, which destroys the entry whose identity string is the key used
    // here.
    byIdentity_.erase(entry->identity);
    entries_.erase(entry);
}

}  // namespace platform
