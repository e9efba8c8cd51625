// HTMLPageReading: a page read as HTMLPage::parse reads it (its encoding settled, its markup
// looked at, then read whole), on a thread of its own when it is long, so that however long
// the page, the main thread does not wait on its read: a web view starts the reading when a
// document arrives, serves what else its loop has to do (a reader's tap, the application's
// timers, other pages), and shows the page once the reading tells it, on the main loop, that
// it is read. A page of kReadInPlaceBytes or less is read at once where the reading is made,
// as a step of its caller: it costs that thread less than a thread of its own would, and no
// more than a few milliseconds.
//
//   reading_ = std::make_unique<platform::HTMLPageReading>(std::move(html), encoding,
//                                                          account->balance(), [this] { show(); });
//   if (reading_->done()) show();  // read in place
//   ...  // in show(): account->chargeElsewhere(reading_->cpuSeconds()); page = reading_->page();
//
// The read's CPU time is what it costs: it stops itself, within a look of the parser
// (html_whole_read.h), once that time passes its allowance, or once told to (stop); the page
// is then what was read (nothing, while the markup was being looked at). Its owner charges
// the time of a read on its own thread to whoever pays for the page (a read in place is its
// caller's work, charged as that is), and takes a read that ran out of its allowance for a
// spent account.
//
// A reading destroyed before it ends is told to stop; its thread ends by itself then and
// frees what it read there. The tree of a long page is freed on a thread of its own when
// its last copy goes (html_page.h), so neither the read nor the teardown of a page holds the
// main thread. The reading is made and used on the main thread, and tells it there.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/html_page.h"

namespace platform {

class HTMLPageReading {
public:
    static constexpr std::size_t kReadInPlaceBytes = std::size_t(64) << 10;

    // Reads `html` (`encoding` as HTMLPage::parse takes it) now, when it is short, else
    // starts reading it on a thread of its own: `whenRead` runs on a later pass of the main
    // loop once the page is read, unless the reading is gone by then.
    HTMLPageReading(std::string html, std::string encoding, double allowanceSeconds, std::function<void()> whenRead);
    ~HTMLPageReading();
    HTMLPageReading(const HTMLPageReading&) = delete;
    HTMLPageReading& operator=(const HTMLPageReading&) = delete;

    // The read ends soon with what it read; whenRead still comes.
    void stop();
    // Whether the page was read in place, whenRead has come, or waitUntilRead has returned.
    bool done() const;
    // Waits for the read to end (a driver that ends a load now); whenRead does not come.
    void waitUntilRead();

    // Once done: the CPU seconds the read took on its own thread (none in place), whether it
    // stopped for its allowance, the page, and the text it was read from.
    double cpuSeconds() const;
    bool ranOut() const;
    const HTMLPage& page() const;
    std::string takeText();
    // Once done, as the page was read: HTMLPage::scripts, HTMLPage::baseHref and the tree's
    // html::subtreeWeight.
    const std::vector<HTMLScript>& scripts() const;
    const std::optional<std::string>& baseHref() const;
    std::size_t treeBytes() const;

    // Tests: runs on each reading's thread before it reads, so that a test can hold a read
    // under way for as long as it needs; empty for none.
    static void setBeforeReadForTesting(std::function<void()> hook);

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace platform
