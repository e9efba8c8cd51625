// HTMLPageInSteps: a page read as HTMLPage::parse reads it (its encoding settled, its markup
// looked at, then parsed, a slice at a time), one slice per call of step(), so that whoever
// drives it can return to the run loop between slices: a web view reads a loaded document
// one slice a pass, each a step of the load, and what else the loop has to do (a reader's
// tap, the application's timers, other pages) is served in between, however long the page.
//
//   auto reading = std::make_unique<platform::HTMLPageInSteps>(std::move(html), encoding);
//   if (!reading->step(account->balance() > 0)) { post the next step; return; }
//   platform::HTMLPage page = reading->page();
//
// The parser reads the text through a callback that it calls as it needs more and cannot be
// left in the middle, so the read runs on a stack of its own (platform/foundation/coroutine.h)
// and the look between two slices hands control back to the step's caller; the next step
// takes the read up where it was. Everything runs on the caller's thread, in its steps: their
// CPU time is the thread's, charged to whatever account is current (page_account.h).
//
// The page is the one HTMLPage::parse makes of the same text with the same slices, step
// answers standing for its goOn's: told no before a slice, the read ends with what was read
// (nothing, while the markup was being looked at). A reading destroyed before it ends is
// told no and runs to its end then (the parser closes what it read and frees it; a few
// kilobytes it already holds are all it reads on), so nothing of it is left behind.
//
// Main thread only, as the pages it makes.
#pragma once

#include <cstddef>
#include <string>

#include "platform/foundation/coroutine.h"
#include "platform/ui/html_page.h"

namespace platform {

class HTMLPageInSteps {
public:
    HTMLPageInSteps(std::string html, std::string encoding, std::size_t sliceBytes = html::kParseSliceBytes);
    ~HTMLPageInSteps();
    HTMLPageInSteps(const HTMLPageInSteps&) = delete;
    HTMLPageInSteps& operator=(const HTMLPageInSteps&) = delete;

    // Reads the next slice (the first call, the first slice), or ends the read when `goOn`
    // is false; true once the page is read. Not to be called from inside a step.
    bool step(bool goOn);
    bool done() const { return reader_.ended(); }
    // Inside a step now (the page's work has not handed control back yet).
    bool stepping() const { return reader_.running(); }

    // Once done: the page, and the text it was read from.
    const HTMLPage& page() const { return page_; }
    const std::string& text() const { return text_; }
    std::string takeText() { return std::move(text_); }

private:
    std::string text_;
    std::string encoding_;
    std::size_t sliceBytes_;
    bool goOn_ = true;  // the answer for the look the read is waiting at
    HTMLPage page_;
    Coroutine reader_;
};

}  // namespace platform
