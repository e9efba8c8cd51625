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

// Full-size blocks kept from arenas that are gone: as many as the largest arena so far
// used, so that the next document of that size is read into memory already in place; at
// least 8 MB, at most 64 MB (a 10 MB document of small records).
constexpr std::size_t kSpareBlocksAtLeast = 128;
constexpr std::size_t kSpareBlocksAtMost = 1024;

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
// all at once, the blocks of a large document are often handed back to the system by the
// heap, and the next document faults every page in again: on a virtual machine a fault
// costs tens of microseconds, many times what reading the document that fills it takes. The
// bound does not shrink after smaller documents, since a program that reads a large
// document once reads it again (a feed refreshed) between many small ones.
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
    // Keeps what it has room for of the blocks of an arena that used `used` full-size
    // blocks; returns the rest.
    Block* keep(Block* blocks, std::size_t used) {
        std::lock_guard lock(mutex_);
        bound_ = std::clamp(std::max(bound_, used), kSpareBlocksAtLeast, kSpareBlocksAtMost);
        while (blocks && count_ < bound_) {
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
    std::size_t count() {
        std::lock_guard lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    Block* head_ = nullptr;
    std::size_t count_ = 0;
    std::size_t bound_ = kSpareBlocksAtLeast;
};

// Never destroyed, so arenas that outlive static destruction can still give blocks back.
SpareBlocks& spareBlocks() {
    static SpareBlocks* spare = new SpareBlocks;
    return *spare;
}

}  // namespace

ValueArena::Scope::Scope() : arena_(new ValueArena) {}

ValueArena::Scope::~Scope() { arena_->release(kScopeHold - arena_->made_); }

ValueArena::~ValueArena() {
    // Smaller blocks are the first few of an arena; only full-size ones are kept.
    Block* fullSize = nullptr;
    std::size_t fullSizeCount = 0;
    Block* others = nullptr;
    while (blocks_) {
        Block* next = blocks_->next;
        const bool full = blocks_->size == kLargestBlockSize;
        Block*& list = full ? fullSize : others;
        fullSizeCount += full;
        blocks_->next = list;
        list = blocks_;
        blocks_ = next;
    }
    blocks_ = others;
    if (fullSize) {
        Block* rest = spareBlocks().keep(fullSize, fullSizeCount);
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

std::size_t ValueArena::keptBytes() { return spareBlocks().count() * kLargestBlockSize; }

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
    auto* shared = make(Array(this));
    shared->value.reserve(capacity);
    out = Value(shared, Value::Type::Array);
    return shared->value;
}

Value ValueArena::dictionary(Dictionary::Entries&& entries) {
    return Value(make(Dictionary(std::move(entries))), Value::Type::Dictionary);
}

}  // namespace platform
