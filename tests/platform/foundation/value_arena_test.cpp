#include "platform/foundation/value_arena.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using platform::Dictionary;
using platform::Value;
using platform::ValueArena;

namespace {

// A record like those of a parsed document: {"name": ..., "items": [n, n+1, n+2]}.
Value makeRecord(ValueArena& arena, int n) {
    Dictionary::Entries entries(&arena);
    entries.emplace_back("name", "record number " + std::to_string(n) + " with a long name");
    platform::Array& items = arena.array(entries.emplace_back("items", Value()).second, 3);
    for (int i = 0; i < 3; ++i) items.push_back(Value(n + i));
    return arena.dictionary(std::move(entries));
}

TEST(ValueArena, ValuesOutliveTheScopeAndEachOther) {
    Value inner;
    {
        Value root;
        {
            ValueArena::Scope scope;
            root = makeRecord(scope.arena(), 7);
        }
        inner = root["items"];
        EXPECT_EQ(root["name"].asString(), "record number 7 with a long name");
        EXPECT_TRUE(ValueArena::holds(root.asDictionary()));
    }
    // The arena lives on for the array still held.
    ASSERT_EQ(inner.count(), 3u);
    EXPECT_EQ(inner[2].intValue(), 9);
}

TEST(ValueArena, AWriteCopiesTheContainerToTheHeapAndLeavesOtherCopiesAlone) {
    Value record;
    {
        ValueArena::Scope scope;
        record = makeRecord(scope.arena(), 1);
    }
    Value copy = record;
    copy.set("extra", true);
    Value items = record["items"];
    items.append(Value(4));

    EXPECT_FALSE(ValueArena::holds(copy.asDictionary()));
    EXPECT_FALSE(ValueArena::holds(items.asArray()));
    EXPECT_TRUE(ValueArena::holds(record.asDictionary()));
    EXPECT_FALSE(record.contains("extra"));
    EXPECT_EQ(record["items"].count(), 3u);
    EXPECT_EQ(items.count(), 4u);
    EXPECT_EQ(copy["items"], record["items"]);
}

TEST(ValueArena, EqualKeysKeepTheFirstPlaceAndTheLastValue) {
    ValueArena::Scope scope;
    Dictionary::Entries entries(&scope.arena());
    entries.emplace_back("a", 1);
    entries.emplace_back("b", 2);
    entries.emplace_back("a", 3);
    Value d = scope.arena().dictionary(std::move(entries));
    ASSERT_EQ(d.count(), 2u);
    EXPECT_EQ(d.asDictionary().keys(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(d["a"].intValue(), 3);
}

TEST(ValueArena, ValuesOfALargeDocumentCanBeDroppedOnSeveralThreads) {
    // Large enough for many full-size blocks, read twice so the second reuses the first's.
    for (int round = 0; round < 2; ++round) {
        std::vector<Value> records;
        {
            ValueArena::Scope scope;
            for (int n = 0; n < 4000; ++n) records.push_back(makeRecord(scope.arena(), n));
        }
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            std::vector<Value> share(records.begin() + t * 1000, records.begin() + (t + 1) * 1000);
            threads.emplace_back([share = std::move(share)]() mutable {
                for (std::size_t i = 0; i < share.size(); ++i)
                    EXPECT_EQ(share[i]["items"][0].intValue(), share[i]["items"][1].intValue() - 1);
                share.clear();
            });
        }
        EXPECT_EQ(records[3999]["items"][2].intValue(), 4001);
        records.clear();
        for (auto& t : threads) t.join();
    }
}

TEST(ValueArena, TheMemoryOfTheLargestDocumentIsKeptForTheNextOne) {
    // About 15 MB of containers: more full-size blocks than the 8 MB every process keeps.
    auto readDocument = [](int records) {
        std::vector<Value> document;
        ValueArena::Scope scope;
        for (int n = 0; n < records; ++n) document.push_back(makeRecord(scope.arena(), n));
        return ValueArena::keptBytes();  // while the document is alive
    };
    readDocument(70000);
    const std::size_t keptAfterLarge = ValueArena::keptBytes();
    EXPECT_GT(keptAfterLarge, std::size_t(12) << 20);
    // The next large document is read into that memory, and gives it back.
    EXPECT_LT(readDocument(70000), std::size_t(1) << 20);
    EXPECT_EQ(ValueArena::keptBytes(), keptAfterLarge);
    // Small documents between large ones leave it alone.
    readDocument(2000);
    EXPECT_EQ(ValueArena::keptBytes(), keptAfterLarge);
}

}  // namespace
