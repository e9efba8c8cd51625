// The threads a page's long read and its long tree's teardown run on (html_page_reading.h,
// html_page.h): each on a thread of its own, left to end by itself, and waited for when the
// program ends, so that none runs on into the program's own teardown (the main loop it posts
// to, libxml2's state). A read told that the program ends stops at its next look.
//
//   platform::startPageThread("page reading", [=] { read(); });
//   if (platform::pageThreadsEnding()) stop();
//
// Any thread.
#pragma once

#include <functional>
#include <string>

namespace platform {

void startPageThread(std::string name, std::function<void()> body);
// Whether the program is ending: the threads under way should end soon.
bool pageThreadsEnding();

}  // namespace platform
