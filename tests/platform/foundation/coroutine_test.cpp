// A coroutine runs its function in steps on the thread that resumes it: each resume goes on
// from the yield where the last one stopped, the function's locals as they were, and what the
// function lets out comes out of the resume that ran it, which ends it.
#include "platform/foundation/coroutine.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

TEST(CoroutineTest, EachResumeGoesOnFromTheLastYield) {
    std::vector<std::string> seen;
    std::thread::id ranOn;
    Coroutine steps([&](Coroutine& self) {
        ranOn = std::this_thread::get_id();
        std::string kept = "a";
        for (int i = 0; i < 3; ++i) {
            seen.push_back(kept);
            kept += "b";
            self.yield();
        }
    });
    EXPECT_FALSE(steps.underWay());
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(steps.resume());
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "ab", "abb"}));
    EXPECT_TRUE(steps.underWay());
    EXPECT_FALSE(steps.resume());
    EXPECT_TRUE(steps.ended());
    EXPECT_FALSE(steps.resume());
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(CoroutineTest, WhatTheFunctionLetsOutComesOutOfResumeAndEndsIt) {
    Coroutine throwing([](Coroutine& self) {
        self.yield();
        throw std::runtime_error("out");
    });
    EXPECT_TRUE(throwing.resume());
    EXPECT_THROW(throwing.resume(), std::runtime_error);
    EXPECT_TRUE(throwing.ended());
    EXPECT_FALSE(throwing.resume());
    // The thread goes on as before, with another coroutine on the stack that one left.
    int ran = 0;
    Coroutine next([&](Coroutine&) { ++ran; });
    EXPECT_FALSE(next.resume());
    EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace platform
