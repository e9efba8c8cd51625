/*
 * Keeps parked transports in one mutex-guarded vector, each with its key and the address of the
 * object that parked it. take() hands out the earliest-parked match and removes it;
 * closeParkedBy() takes back an owner's leftovers and closes them.
 */
#include "platform/net/detail/connection_pool.h"

namespace platform::net_detail {

ConnectionPool& ConnectionPool::shared() {
    static ConnectionPool* pool = new ConnectionPool();  // outlives every stream, even at exit
    return *pool;
}

void ConnectionPool::park(PoolKey key, std::shared_ptr<Transport> transport, const void* owner) {
    std::lock_guard lock(mutex_);
    entries_.push_back(Entry{std::move(key), std::move(transport), owner});
}

std::shared_ptr<Transport> ConnectionPool::take(const PoolKey& key) {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        // Keys compare field by field, stream id included, so only a stream with the same id picks
        // up the connection.
        if (it->key == key) {
            auto t = std::move(it->transport);
            entries_.erase(it);
            return t;
        }
    }
    return nullptr;
}

void ConnectionPool::closeParkedBy(const void* owner) {
    // Transports are moved out under the lock and closed after it is released, so a close() that
    // reached back into the pool could not deadlock on mutex_.
    std::vector<std::shared_ptr<Transport>> closing;
    {
        std::lock_guard lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (it->owner == owner) {
                closing.push_back(std::move(it->transport));
                it = entries_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& t : closing) t->close();
}

std::size_t ConnectionPool::idleCount() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

}  // namespace platform::net_detail
