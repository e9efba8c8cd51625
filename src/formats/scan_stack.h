// ScanStack: the scratch stack a recursive reader gathers a container's items on before it
// knows how many there are. Slots never move (so an item can be read in place while nested
// containers push above it) and are kept for reuse when popped, so reading a document
// allocates for the deepest point of the stack once, not for every container.
//
// Owned by one reader; one thread at a time.
#pragma once

#include <cstddef>
#include <deque>

template <class T>
class ScanStack {
public:
    std::size_t size() const { return size_; }

    // A slot on top: a new one is default-valued, a reused one holds what was left in it
    // (usually a moved-from item), which the caller overwrites.
    T& push() {
        if (size_ == slots_.size()) {
            ++size_;
            return slots_.emplace_back();
        }
        return slots_[size_++];
    }
    // Drops everything above `size`; the slots stay for the next pushes.
    void popTo(std::size_t size) { size_ = size; }

    T& operator[](std::size_t i) { return slots_[i]; }
    auto begin() { return slots_.begin(); }
    auto end() { return slots_.begin() + std::ptrdiff_t(size_); }

private:
    std::deque<T> slots_;
    std::size_t size_ = 0;
};
