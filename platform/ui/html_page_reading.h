// HTMLPageReading: a page read as HTMLPage::parse reads it (its encoding settled, its markup
// looked at, then read whole), on a thread of its own, so that however long the page, the
// main thread does not wait on its read: a web view starts the reading when a document
// arrives, serves what else its loop has to do (a reader's tap, the application's timers,
// other pages), and shows the page once the reading tells it, on the main loop, that it is
// read.
//
//   reading_ = std::make_unique<platform::HTMLPageReading>(std::move(html), encoding,
//                                                          account->balance(), [this] { show(); });
//   ...  // in show(): account->chargeElsewhere(reading_->cpuSeconds()); page = reading_->page();
//
// The read's own thread CPU time is what it costs: it stops itself, within a look of the
// parser (html_whole_read.h), once that time passes its allowance, or once told to (stop);
// the page is then what was read (nothing, while the markup was being looked at). Its owner
// charges the time to whoever pays for the page.
//
// A reading destroyed before it ends is told to stop; its thread ends by itself then and
// frees what it read there. The tree of a long page is freed on a thread of its own when
// its last copy goes (html_page.h), so neither the read nor the teardown of a page holds the
// main thread. The reading is made and used on the main thread, and tells it there.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/html_page.h"

namespace platform {

class HTMLPageReading {
public:
    // Starts reading `html` (`encoding` as HTMLPage::parse takes it) on a thread of its own;
    // `whenRead` runs on a later pass of the main loop once the page is read, unless the
    // reading is gone by then.
    HTMLPageReading(std::string html, std::string encoding, double allowanceSeconds, std::function<void()> whenRead);
    ~HTMLPageReading();
    HTMLPageReading(const HTMLPageReading&) = delete;
    HTMLPageReading& operator=(const HTMLPageReading&) = delete;

    // The read ends soon with what it read; whenRead still comes.
    void stop();
    // Whether whenRead has come (or waitUntilRead has returned).
    bool done() const;
    // Waits for the read to end (a driver that ends a load now); whenRead does not come.
    void waitUntilRead();

    // Once done: the thread CPU seconds the read took, the page, and the text it was read from.
    double cpuSeconds() const;
    const HTMLPage& page() const;
    std::string takeText();

    // Tests: runs on each reading's thread before it reads, so that a test can hold a read
    // under way for as long as it needs; empty for none.
    static void setBeforeReadForTesting(std::function<void()> hook);

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace platform
