// The threads a page's long read and its long tree's teardown run on (html_page_reading.h,
// html_page.h): a small pool, kPageThreads threads below the main thread's priority, that
// takes the work in the order it came, so that however many pages a screen opens at once,
// their reads take no more threads, memory or cores than the pool allows, and the main
// thread (the reader's taps, the pages shown) comes first. Work given a key waits while
// other work with that key runs: one read per page account at a time. The pool is waited
// for when the program ends, so that none of its work runs on into the program's own
// teardown (the main loop it posts to, libxml2's state); a read told that the program
// ends stops at its next look.
//
//   platform::startPageThread("page reading", [=] { read(); }, account.get());
//   if (platform::pageThreadsEnding()) stop();
//
// Any thread.
#pragma once

#include <functional>
#include <string>

namespace platform {

inline constexpr int kPageThreads = 2;
// How much lower than the program's the pool's threads run (a nice value).
inline constexpr int kPageThreadsNiceness = 10;

// `oneAtATime`: work with the same non-null key runs after the earlier work with it ended.
void startPageThread(std::string name, std::function<void()> body, const void* oneAtATime = nullptr);
// Whether the program is ending: the work under way should end soon.
bool pageThreadsEnding();

}  // namespace platform
