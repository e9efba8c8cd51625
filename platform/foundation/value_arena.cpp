#include "platform/foundation/value_arena.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <sanitizer/asan_interface.h>

namespace platform {

namespace {

// A small document stays in one small block; a large one is taken in blocks of a size
// the heap serves from its own pool (below the size it maps pages for one by one).
constexpr std::size_t kFirstBlockSize = 4 * 1024;
constexpr std::size_t kLargestBlockSize = 64 * 1024;

// Full-size blocks kept from arenas that are gone, at most this many (8 MB).
constexpr std::size_t kMaximumSpareBlocks = 128;

}  // namespace

namespace detail {

struct ArenaBlock {
    ArenaBlock* next;
    std::size_t size;
};

}  // namespace detail

namespace {

using Block = detail::ArenaBlock;

// Full-size blocks given back by arenas, kept (up to a bound) for the next arena. Freed
// all at once, the blocks of a large document would merge at the top of the heap and be
// handed back to the system, only to be faulted in page by page for the next document.
class SpareBlocks {
public:
    Block* take() {
        std::lock_guard lock(mutex_);
        Block* block = head_;
        if (block) {
            ASAN_UNPOISON_MEMORY_REGION(block + 1, kLargestBlockSize - sizeof(Block));
            head_ = block->next;
            --count_;
        }
        return block;
    }
    // Keeps what it has room for; returns the rest.
    Block* keep(Block* blocks) {
        std::lock_guard lock(mutex_);
        while (blocks && count_ < kMaximumSpareBlocks) {
            Block* next = blocks->next;
            blocks->next = head_;
            head_ = blocks;
            ++count_;
            // A value used after its arena is gone reads a kept block: poisoned, so the
            // address checker reports it as it would memory given back to the heap. The
            // link stays readable, for the leak checker to follow.
            ASAN_POISON_MEMORY_REGION(blocks + 1, kLargestBlockSize - sizeof(Block));
            blocks = next;
        }
        return blocks;
    }

private:
    std::mutex mutex_;
    Block* head_ = nullptr;
    std::size_t count_ = 0;
};

// Never destroyed, so arenas that outlive static destruction can still give blocks back.
SpareBlocks& spareBlocks() {
    static SpareBlocks* spare = new SpareBlocks;
    return *spare;
}

}  // namespace

// Allocates the shared control block of a container in the arena. Each container's
// control block is the last thing of it to be freed, so freeing one is where the arena
// learns that the container is gone.
template <class T>
class ArenaAllocator {
public:
    using value_type = T;

    explicit ArenaAllocator(ValueArena& arena) : arena_(&arena) {}
    template <class U>
    ArenaAllocator(const ArenaAllocator<U>& other) : arena_(other.arena_) {}

    T* allocate(std::size_t n) {
        T* block = static_cast<T*>(arena_->take(n * sizeof(T), alignof(T)));
        ++arena_->made_;
        return block;
    }
    void deallocate(T*, std::size_t) { arena_->release(); }

    template <class U>
    bool operator==(const ArenaAllocator<U>& other) const { return arena_ == other.arena_; }

private:
    template <class U>
    friend class ArenaAllocator;
    ValueArena* arena_;
};

ValueArena::Scope::Scope() : arena_(new ValueArena) {}

ValueArena::Scope::~Scope() { arena_->release(kScopeHold - arena_->made_); }

ValueArena::~ValueArena() {
    // Smaller blocks are the first few of an arena; only full-size ones are kept.
    Block* fullSize = nullptr;
    Block* others = nullptr;
    while (blocks_) {
        Block* next = blocks_->next;
        Block*& list = blocks_->size == kLargestBlockSize ? fullSize : others;
        blocks_->next = list;
        list = blocks_;
        blocks_ = next;
    }
    blocks_ = others;
    if (fullSize) {
        Block* rest = spareBlocks().keep(fullSize);
        while (rest) {
            Block* next = rest->next;
            rest->next = blocks_;
            blocks_ = rest;
            rest = next;
        }
    }
    while (blocks_) {
        Block* next = blocks_->next;
        ::operator delete(blocks_);
        blocks_ = next;
    }
}

void* ValueArena::takeFromNewBlock(std::size_t bytes, std::size_t alignment) {
    const std::size_t header = (sizeof(Block) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
    const std::size_t needed = header + bytes + alignment;
    std::size_t size = std::max(nextBlockSize_ ? nextBlockSize_ : kFirstBlockSize, needed);
    nextBlockSize_ = std::min(std::max(nextBlockSize_ * 2, kFirstBlockSize * 2), kLargestBlockSize);
    Block* block = size == kLargestBlockSize ? spareBlocks().take() : nullptr;
    if (!block) block = static_cast<Block*>(::operator new(size));
    *block = Block{blocks_, size};
    blocks_ = block;
    cursor_ = reinterpret_cast<std::uintptr_t>(block) + header;
    limit_ = reinterpret_cast<std::uintptr_t>(block) + size;
    return take(bytes, alignment);
}

void ValueArena::release(std::int64_t count) {
    if (live_.fetch_sub(count, std::memory_order_acq_rel) == count) delete this;
}

Array& ValueArena::array(Value& out, std::size_t capacity) {
    auto array = std::allocate_shared<Array>(ArenaAllocator<Array>(*this), this);
    array->reserve(capacity);
    Array& items = *array;
    out = Value(std::move(array));
    return items;
}

Value ValueArena::dictionary(Dictionary::Entries&& entries) {
    auto dictionary = std::allocate_shared<Dictionary>(ArenaAllocator<Dictionary>(*this), std::move(entries));
    return Value(std::move(dictionary));
}

}  // namespace platform
