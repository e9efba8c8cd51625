/*
 * Tests Singletons::instance, which keeps one instance per type, built by the given factory, until
 * testing::relaunch drops it. Counter counts constructions and destructions in static atomics, so
 * each test compares against counts taken after its own relaunch. Dependent's factory asks for
 * another singleton while it runs.
 */
#include "platform/foundation/singletons.h"

#include <gmock/gmock.h>

#include <atomic>
#include <thread>
#include <vector>

namespace platform {
namespace {

struct Counter {
    // These counters are never reset and other tests also build Counters, so each test records a
    // baseline first.
    static inline std::atomic<int> made{0};
    static inline std::atomic<int> destroyed{0};
    Counter() { ++made; }
    ~Counter() { ++destroyed; }
    static std::shared_ptr<Counter> shared() {
        return Singletons::instance<Counter>([] { return std::make_shared<Counter>(); });
    }
};

// A singleton whose construction uses another one.
struct Dependent {
    std::shared_ptr<Counter> counter = Counter::shared();
    static std::shared_ptr<Dependent> shared() {
        return Singletons::instance<Dependent>([] { return std::make_shared<Dependent>(); });
    }
};

TEST(SingletonsTest, OneInstanceUntilRelaunch) {
    // Relaunches first so that no Counter from an earlier test is cached and the first shared()
    // must construct one.
    testing::relaunch();
    int made = Counter::made;
    auto a = Counter::shared();
    EXPECT_EQ(Counter::shared(), a);
    EXPECT_EQ(Counter::made, made + 1);

    int destroyed = Counter::destroyed;
    std::weak_ptr<Counter> weak = a;
    // Once this last outside reference is dropped, the relaunch releases the registry's reference
    // and exactly one Counter is destroyed.
    a.reset();
    testing::relaunch();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(Counter::destroyed, destroyed + 1);
    EXPECT_NE(Counter::shared(), nullptr);
    EXPECT_EQ(Counter::made, made + 2);
}

TEST(SingletonsTest, AHolderKeepsItsInstanceAcrossARelaunch) {
    // An instance held from before the relaunch stays alive, but it is no longer the one handed
    // out.
    auto old = Counter::shared();
    testing::relaunch();
    auto fresh = Counter::shared();
    EXPECT_NE(old, fresh);
    EXPECT_EQ(Counter::shared(), fresh);
}

TEST(SingletonsTest, AFactoryMayAskForOtherSingletons) {
    testing::relaunch();
    // Dependent's factory calls instance<Counter> from inside instance<Dependent>; its member must
    // be the registered Counter.
    auto d = Dependent::shared();
    EXPECT_EQ(d->counter, Counter::shared());
}

TEST(SingletonsTest, ThreadsAskingAtOnceShareOneInstance) {
    testing::relaunch();
    std::vector<std::shared_ptr<Counter>> seen(8);
    std::vector<std::thread> threads;
    // Eight threads race on the first call after a relaunch; all of them must receive the same
    // pointer.
    for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[i] = Counter::shared(); });
    for (auto& t : threads) t.join();
    for (auto& s : seen) EXPECT_EQ(s, seen[0]);
}

}  // namespace
}  // namespace platform
