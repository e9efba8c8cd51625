// ReaderTap: whether the work running now is what the reader's tap caused. The drivers of a
// tap open one for the work they do at once (a touch delivered to the windows, a tap on a
// page's link or its form's button), and what a tap set going carries it on: a page's
// message delivered in one is handled in one (page_message_gate.h), a load started in one
// meets its redirects in one. A page's own work (its scripts, its timers) runs in none, so
// what only a tap may do (leave the application for another one) it cannot do alone.
//
//   {
//       platform::ReaderTap tap;           // the reader's finger
//       webView->clickLink(href);          // ReaderTap::active() holds in what it runs
//   }
//
// Main thread only.
#pragma once

namespace platform {

class ReaderTap {
public:
    // Opens a tap for the work until the scope ends; `tapped` false opens none.
    explicit ReaderTap(bool tapped = true);
    ~ReaderTap();
    ReaderTap(const ReaderTap&) = delete;
    ReaderTap& operator=(const ReaderTap&) = delete;

    static bool active();

private:
    bool opened_;
};

}  // namespace platform
