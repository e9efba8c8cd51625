// LevelBuffers: for each nesting depth of a recursive reader, the vector the container
// being read at that depth gathers its items in. A finished container takes the vector
// whole when it is snug, so its items never move again, and the next container at that
// depth starts with room for as many items as the last one had (capped): objects that
// repeat one shape, as records in a document do, are read without moving their members.
//
// Owned by one reader; one thread at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <iterator>
#include <vector>

template <class T>
class LevelBuffers {
public:
    // The vector of `depth`, empty and with room reserved.
    std::vector<T>& open(std::size_t depth) {
        if (depth >= levels_.size()) levels_.resize(depth + 1);
        Level& level = levels_[depth];
        level.items.clear();
        if (level.items.capacity() == 0) level.items.reserve(level.expected);
        return level.items;
    }

    // The items of `depth`, handed over: the vector itself when it is snug around them,
    // otherwise an exact copy, and the roomy vector stays for the next container.
    std::vector<T> take(std::size_t depth) {
        Level& level = levels_[depth];
        std::vector<T>& items = level.items;
        level.expected = std::clamp<std::size_t>(items.size(), 1, kMaximumExpected);
        if (items.capacity() <= items.size() + items.size() / 4 + 1) {
            std::vector<T> whole = std::move(items);
            items = std::vector<T>();
            return whole;
        }
        std::vector<T> exact(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
        items.clear();
        return exact;
    }

private:
    static constexpr std::size_t kMaximumExpected = 32;
    struct Level {
        std::vector<T> items;
        std::size_t expected = 4;
    };
    // A deque, so a level's vector stays where it is while deeper levels are added.
    std::deque<Level> levels_;
};
