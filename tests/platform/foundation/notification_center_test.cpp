/*
 * Tests for NotificationCenter. They check which observers a post reaches, by name, by the "" name
 * that matches every name, and by sender filter. They also check that delivery runs synchronously
 * on the posting thread and carries the object and userInfo. Further cases cover how removal and
 * addition during a delivery take effect, removal by name and sender, dropping observers whose
 * owner has been released, and keeping a center's observers apart from the default center's.
 */
#include "platform/foundation/notification_center.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/thread.h"

using platform::Notification;
using platform::NotificationCenter;

namespace {

// Test owner whose lifetime the center watches. Each test keeps it in a shared_ptr, and observer
// closures store only its raw pointer so they do not keep it alive.
struct Owner {
    std::vector<std::string> heard;
};

TEST(NotificationCenter, DeliversByNameAllNamesAndSenderFilter) {
    NotificationCenter center;
    auto senderA = std::make_shared<int>(1), senderB = std::make_shared<int>(2);
    auto byName = std::make_shared<Owner>(), all = std::make_shared<Owner>(), fromA = std::make_shared<Owner>();
    // Registers an observer that records each notification name it hears. It captures o.get()
    // rather than the shared_ptr, so the center holds the only reference tied to the owner's
    // lifetime.
    auto listen = [&](const std::shared_ptr<Owner>& o, std::string name, const void* sender) {
        center.addObserver(o, std::move(name), sender, [o = o.get()](const Notification& n) { o->heard.push_back(n.name); });
    };
    listen(byName, "did_update", nullptr);
    listen(all, "", nullptr);
    listen(fromA, "did_update", senderA.get());

    // Trace: byName hears the three "did_update" posts, all hears all four posts, and fromA hears
    // only the first post, because the last "did_update" post has no sender and the second comes
    // from senderB.
    center.post("did_update", senderA);
    center.post("did_update", senderB);
    center.post("other", senderA);
    // A post without a sender reaches only observers registered with a nullptr sender filter.
    center.post("did_update");

    struct Case {
        std::shared_ptr<Owner> owner;
        std::vector<std::string> expected;
    } cases[] = {
        {byName, {"did_update", "did_update", "did_update"}},
        {all, {"did_update", "did_update", "other", "did_update"}},
        {fromA, {"did_update"}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.owner->heard, c.expected);
}

TEST(NotificationCenter, PostIsSynchronousOnThePostingThreadWithObjectAndUserInfo) {
    NotificationCenter center;
    auto owner = std::make_shared<Owner>();
    std::thread::id deliveredOn;
    std::string value;
    std::shared_ptr<int> object;
    center.addObserver(owner, "n", nullptr, [&](const Notification& n) {
        deliveredOn = std::this_thread::get_id();
        value = n.userInfo["key"].stringValue();
        // objectAs<int> returns the posted sender as a shared_ptr, so the check below compares
        // pointers, not the stored 7.
        object = n.objectAs<int>();
    });
    auto sender = std::make_shared<int>(7);
    platform::Value info = platform::Value::dictionary();
    info.set("key", "value");
    std::thread::id posterId;
    auto poster = platform::Thread::start("poster", [&] {
        posterId = std::this_thread::get_id();
        center.post("n", sender, info);
        // Checked inside the poster thread, right after post() returns, to show the observer has
        // already run on that same thread.
        EXPECT_EQ(deliveredOn, posterId);  // delivered before post() returned
    });
    poster->join();
    EXPECT_EQ(deliveredOn, posterId);
    EXPECT_EQ(value, "value");
    EXPECT_EQ(object, sender);
}

TEST(NotificationCenter, ObserverRemovedDuringDeliveryIsNotCalledLater) {
    NotificationCenter center;
    auto first = std::make_shared<Owner>(), second = std::make_shared<Owner>(), third = std::make_shared<Owner>();
    std::vector<std::string> calls;
    center.addObserver(first, "n", nullptr, [&](const Notification&) {
        calls.push_back("first");
        center.removeObserver(first.get());   // itself
        center.removeObserver(second.get());  // one not yet called
        center.addObserver(third, "n", nullptr, [&](const Notification&) { calls.push_back("third"); });
    });
    center.addObserver(second, "n", nullptr, [&](const Notification&) { calls.push_back("second"); });

    // During this first post, second is skipped because first removed it mid-delivery, even though
    // it was registered before the post began. Removals take effect at once, while the added third
    // waits for the next post.
    center.post("n");
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));  // third came after the snapshot
    center.post("n");
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "third"}));
}

TEST(NotificationCenter, RemoveByNameAndSenderLeavesTheRest) {
    NotificationCenter center;
    auto owner = std::make_shared<Owner>();
    int sender = 0;
    for (const char* name : {"a", "b"})
        center.addObserver(owner, name, nullptr, [o = owner.get()](const Notification& n) { o->heard.push_back(n.name); });
    center.addObserver(owner, "c", &sender, [o = owner.get()](const Notification& n) { o->heard.push_back(n.name); });

    // Removing by owner and name leaves the owner's other registrations in place.
    center.removeObserver(owner.get(), "a");
    center.removeObserver(owner.get(), "c", &sender);
    center.post("a");
    center.post("b");
    // The no-op deleter lets a shared_ptr carry the address of a stack int without freeing it. Its
    // address matches the registration filter, but that registration was removed, so "c" goes
    // unheard.
    center.post("c", std::shared_ptr<void>(&sender, [](void*) {}));
    EXPECT_EQ(owner->heard, (std::vector<std::string>{"b"}));
}

TEST(NotificationCenter, ObserversWhoseOwnerIsGoneAreDropped) {
    NotificationCenter center;
    int calls = 0;
    auto owner = std::make_shared<Owner>();
    center.addObserver(owner, "n", nullptr, [&](const Notification&) { ++calls; });
    center.post("n");
    // Releasing the last shared_ptr to the owner is enough to silence its observer; no
    // removeObserver call is made.
    owner.reset();
    center.post("n");
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, SeparateCentersAreIndependentOfTheDefaultOne) {
    NotificationCenter mine;
    auto owner = std::make_shared<Owner>();
    int calls = 0;
    mine.addObserver(owner, "n", nullptr, [&](const Notification&) { ++calls; });
    // Posting to the default center must not reach observers registered on this separate instance.
    NotificationCenter::defaultCenter().post("n");
    EXPECT_EQ(calls, 0);
    mine.post("n");
    EXPECT_EQ(calls, 1);
    // defaultCenter() returns the same instance on every call.
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}

}  // namespace
