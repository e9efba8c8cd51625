// ScanStack: the scratch stack a recursive reader gathers a container's items on before it
// knows how many there are. Slots never move (so an item can be read in place while nested
// containers push above it) and are kept for reuse when popped, so reading a document
// allocates for the deepest point of the stack once, not for every container.
//
// Owned by one reader; one thread at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

template <class T>
class ScanStack {
public:
    std::size_t size() const { return size_; }

    // A slot on top: a new one is default-valued, a reused one holds what was left in it
    // (usually a moved-from item), which the caller overwrites.
    T& push() {
        if (size_ == chunks_.size() * kChunkSize) chunks_.push_back(std::make_unique<T[]>(kChunkSize));
        T& slot = (*this)[size_];
        ++size_;
        return slot;
    }
    // Drops everything above `size`; the slots stay for the next pushes.
    void popTo(std::size_t size) { size_ = size; }

    T& operator[](std::size_t i) { return chunks_[i / kChunkSize][i % kChunkSize]; }

private:
    static constexpr std::size_t kChunkSize = 64;
    std::vector<std::unique_ptr<T[]>> chunks_;
    std::size_t size_ = 0;
};
