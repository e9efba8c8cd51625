// ValueArena: memory for the arrays and dictionaries of one document a reader builds,
// taken from the heap in large blocks and given back all at once, without walking the
// heap, when the last container made in it is gone. A large document holds thousands of
// small containers; drawing them from an arena saves a heap allocation and a free for each
// (a string longer than a value holds in place is a heap block of its own).
//
// Containers made in an arena are read-only: the first write through
// Value::mutableArray() or Value::mutableDictionary() copies the container to the heap,
// so an arena never grows once its reader is done. A value kept from a document keeps the
// whole arena of that document alive, as a string kept from a buffer would.
//
// Filled by one thread (the reader's, while it holds the Scope); the values made in it may
// then be read, copied and destroyed on any thread.
//
//   platform::ValueArena::Scope scope;
//   platform::Value record = scope.arena().dictionary(entries);   // moves the entries in
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <new>

#include "platform/foundation/value.h"

namespace platform {

namespace detail {
struct ArenaBlock;
}

class ValueArena final : public std::pmr::memory_resource {
public:
    // A new arena, held while the scope lives. When the scope ends, the arena lives on
    // for as long as any container made in it does (and is freed at once if there is none).
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        ValueArena& arena() { return *arena_; }

    private:
        ValueArena* arena_;
    };

    // Makes `out` a new array with room for `capacity` items and returns the array, for
    // the reader to fill while it holds the scope.
    Array& array(Value& out, std::size_t capacity);
    // A new dictionary taking the entries, which the reader gathered in storage drawn from
    // this arena (see Dictionary's constructor for entries with equal keys).
    Value dictionary(Dictionary::Entries&& entries);

    // The memory arenas that are gone left for the next ones (shared by all arenas): at
    // most what the largest arena so far took in 64 KB blocks, from 8 MB up to 64 MB.
    static std::size_t keptBytes();

    // Whether a container's storage was drawn from an arena (it is then read-only).
    static bool holds(const Array& array) { return isArena(array.get_allocator().resource()); }
    static bool holds(const Dictionary& dictionary) { return isArena(dictionary.resource()); }

private:
    friend class Value;

    // The arena a container's storage was drawn from, or null.
    static ValueArena* of(const Array& array) { return arenaOf(array.get_allocator().resource()); }
    static ValueArena* of(const Dictionary& dictionary) {
        return arenaOf(dictionary.resource());
    }
    static ValueArena* arenaOf(std::pmr::memory_resource* resource) {
        return isArena(resource) ? static_cast<ValueArena*>(resource) : nullptr;
    }
    // Ends a container made in this arena whose last holder is gone.
    template <class T>
    void destroy(detail::SharedBox<T>* shared) {
        shared->~SharedBox<T>();
        release();
    }
    // A new container's box, drawn from the arena and counted until destroy().
    template <class T>
    detail::SharedBox<T>* make(T&& container) {
        void* memory = take(sizeof(detail::SharedBox<T>), alignof(detail::SharedBox<T>));
        ++made_;
        return new (memory) detail::SharedBox<T>(std::move(container));
    }

    ValueArena() = default;
    ~ValueArena() override;

    static bool isArena(const std::pmr::memory_resource* resource) {
        // Containers made on the heap (the common case, checked on every write) compare
        // equal to the heap's resource and need no look at the type.
        return resource != std::pmr::new_delete_resource() && dynamic_cast<const ValueArena*>(resource) != nullptr;
    }

    void* take(std::size_t bytes, std::size_t alignment) {
        std::uintptr_t start = (cursor_ + alignment - 1) & ~std::uintptr_t(alignment - 1);
        if (start + bytes > limit_ || start < cursor_) return takeFromNewBlock(bytes, alignment);
        cursor_ = start + bytes;
        return reinterpret_cast<void*>(start);
    }
    void* takeFromNewBlock(std::size_t bytes, std::size_t alignment);
    // One container made in the arena is gone; the last one frees the arena.
    void release(std::int64_t count = 1);

    void* do_allocate(std::size_t bytes, std::size_t alignment) override { return take(bytes, alignment); }
    // Memory is given back only with the whole arena.
    void do_deallocate(void*, std::size_t, std::size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    detail::ArenaBlock* blocks_ = nullptr;
    std::size_t nextBlockSize_ = 0;
    std::uintptr_t cursor_ = 0;
    std::uintptr_t limit_ = 0;
    // Containers made, counted without atomics while the scope holds the arena, and
    // published into live_ when it ends.
    std::int64_t made_ = 0;
    // Containers still alive, plus kScopeHold while the scope lives (so that containers
    // dropped during reading cannot bring it to zero).
    std::atomic<std::int64_t> live_{kScopeHold};
    static constexpr std::int64_t kScopeHold = std::int64_t(1) << 48;
};

}  // namespace platform
