// The dictionary's hash index against keys a peer chose to collide, and its order and
// contents through long runs of insertions and erasures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/value.h"

namespace {

// `count` keys whose unseeded standard hashes agree in their low `bits` bits: the keys that
// piled into one run of the table when it was addressed by that hash.
std::vector<std::string> keysSharingLowHashBits(std::size_t count, int bits) {
    const std::size_t mask = (std::size_t(1) << bits) - 1;
    std::vector<std::string> keys;
    for (std::size_t i = 0; keys.size() < count; ++i) {
        std::string key = "member" + std::to_string(i);
        if ((std::hash<std::string_view>{}(key) & mask) == 0) keys.push_back(std::move(key));
    }
    return keys;
}

std::vector<std::string> keysInOrder(std::size_t count) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < count; ++i) keys.push_back("member" + std::to_string(i));
    return keys;
}

// Slots examined by the look-ups of all the keys: what building the table cost in probes.
std::size_t totalProbes(const platform::Dictionary& d, const std::vector<std::string>& keys) {
    std::size_t probes = 0;
    for (const auto& key : keys) probes += d.probesFor(key);
    return probes;
}

TEST(DictionaryIndex, CollidingKeysCostAsFewProbesAsAnyKeysAtEverySize) {
    const std::vector<std::string> crafted = keysSharingLowHashBits(8000, 8);
    for (std::size_t n : {1000u, 8000u}) {
        SCOPED_TRACE(n);
        const std::vector<std::string> chosen(crafted.begin(), crafted.begin() + std::ptrdiff_t(n));
        const std::vector<std::string> plain = keysInOrder(n);
        platform::Dictionary collided, ordinary;
        for (const auto& key : chosen) collided.set(key, 1);
        for (const auto& key : plain) ordinary.set(key, 1);
        ASSERT_EQ(collided.size(), n);
        // A half-full table probed without clustering averages under two slots a key.
        const std::size_t probes = totalProbes(collided, chosen);
        EXPECT_LT(probes, 2 * n);
        EXPECT_LT(probes, 2 * totalProbes(ordinary, plain));
    }
}

TEST(DictionaryIndex, ErasingManyEntriesRebuildsTheIndexOnlyAFewTimes) {
    const std::vector<std::string> keys = keysSharingLowHashBits(8000, 8);
    platform::Dictionary d;
    for (std::size_t i = 0; i < keys.size(); ++i) d.set(keys[i], int(i));

    // Three of every four keys go, the front ones first: each erasure leaves the other
    // entries where they are, and the holes are closed up in a pass or two.
    const std::size_t buildsBefore = platform::Dictionary::indexBuildsForTesting();
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i % 4 == 3) kept.push_back(keys[i]);
        else ASSERT_TRUE(d.erase(keys[i]));
    }
    EXPECT_LE(platform::Dictionary::indexBuildsForTesting() - buildsBefore, 4u);

    ASSERT_EQ(d.size(), kept.size());
    EXPECT_EQ(d.keys(), kept);
    EXPECT_LT(totalProbes(d, kept), 2 * kept.size());
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(d.get(keys[i]).isNull(), i % 4 != 3) << keys[i];
}

// A long random run of sets, replacements and erasures, across the size where the index
// is made and dropped, checked against a plain list after every step.
TEST(DictionaryIndex, KeepsOrderAndContentsThroughInsertionsAndErasures) {
    std::mt19937 random(7);
    platform::Dictionary d;
    std::vector<std::pair<std::string, int>> model;
    auto inModel = [&](const std::string& key) {
        return std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.first == key; });
    };
    using Model = std::vector<std::pair<std::string, int>>;
    auto expectSame = [](const platform::Dictionary& dictionary, const Model& expected) {
        ASSERT_EQ(dictionary.size(), expected.size());
        std::size_t i = 0;
        for (const auto& [key, value] : dictionary) {
            ASSERT_EQ(key, expected[i].first);
            ASSERT_EQ(value.intValue(), expected[i].second);
            ASSERT_EQ(dictionary.get(key).intValue(), expected[i].second);
            ++i;
        }
    };
    // Copies taken along the way, holes and all, with what they held then.
    std::vector<std::pair<platform::Dictionary, Model>> copies;
    for (int step = 0; step < 6000; ++step) {
        // The key space grows and shrinks, so the dictionary passes the index's threshold often.
        const int span = 1 + (step / 500 % 2 ? 20 : 300);
        const std::string key = "k" + std::to_string(random() % unsigned(span));
        if (random() % 3 == 0) {
            auto it = inModel(key);
            EXPECT_EQ(d.erase(key), it != model.end());
            if (it != model.end()) model.erase(it);
        } else {
            d.set(key, step);
            if (auto it = inModel(key); it != model.end()) it->second = step;
            else model.emplace_back(key, step);
        }
        ASSERT_NO_FATAL_FAILURE(expectSame(d, model));
        EXPECT_EQ(d.get(key).isNull(), inModel(key) == model.end());
        if (step % 350 == 0) copies.emplace_back(d, model);
    }
    for (auto& [copy, held] : copies) {
        ASSERT_NO_FATAL_FAILURE(expectSame(copy, held));
        copy.set("fresh", 1);
        held.emplace_back("fresh", 1);
        ASSERT_NO_FATAL_FAILURE(expectSame(copy, held));
    }
}

}  // namespace
