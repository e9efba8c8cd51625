// HTMLPageReading: a page read as HTMLPage::parse reads it (its encoding settled and its
// bytes converted, its markup looked at, then read whole), on a thread of the page pool
// (page_threads.h) when it is long, so that however long the page, the main thread does not
// wait on its read: a web view starts the reading when a document arrives, with the reply's
// charset as it came, serves what else its loop has to do (a reader's tap, the
// application's timers, other pages), and shows the page once the reading tells it, on the
// main loop, that it is read. A page of kReadInPlaceBytes or less is read at once where the
// reading is made, as a step of its caller: it costs that thread less than a thread of its
// own would, and no more than a few milliseconds.
//
//   reading_ = std::make_unique<platform::HTMLPageReading>(std::move(html), charset, account,
//                                                          [this] { show(); });
//   if (reading_->done()) show();  // read in place
//   ...  // in show(): page = reading_->page(); if (account->isSpent()) stop();
//
// The read's CPU time is what it costs, charged to the page's account: the allowance is what
// the account holds when the reading is made, and the read stops itself, within a look of the
// parser (html_whole_read.h) or a slice of its conversion (html_parser_input.h), once its
// time passes it, or once told to (stop). The page is then what was read (nothing, while the
// bytes were converted or the markup looked at). A read in place is its caller's work,
// charged as that is; a read on the pool is charged to the account on the main loop when it
// ends, however it ends (read whole, stopped, or left by its owner), before whenRead comes,
// and one that ran out of its allowance spends the account. One read per account runs at a
// time: a page that loads page after page waits for its last read to end before the next
// begins, so the reads it leaves behind take no more of the pool than one.
//
// A reading destroyed before it ends is told to stop; its read ends by itself then and
// frees what it read there. The tree of a long page is freed on the pool when its last copy
// goes (html_page.h), so neither the read nor the teardown of a page holds the main thread.
// The reading is made and used on the main thread, and tells it there.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/html_page.h"

namespace platform {

class PageAccount;

class HTMLPageReading {
public:
    static constexpr std::size_t kReadInPlaceBytes = std::size_t(64) << 10;

    // Reads `html` (`encoding` as HTMLPage::parse takes it) now, when it is short, else
    // starts reading it on the pool: `whenRead` runs on a later pass of the main loop once
    // the page is read, unless the reading is gone by then. Without an account (a tool's
    // read) the read has no bound and is charged to nobody.
    HTMLPageReading(std::string html, std::string encoding, std::shared_ptr<PageAccount> account,
                    std::function<void()> whenRead);
    ~HTMLPageReading();
    HTMLPageReading(const HTMLPageReading&) = delete;
    HTMLPageReading& operator=(const HTMLPageReading&) = delete;

    // The read ends soon with what it read; whenRead still comes.
    void stop();
    // Whether the page was read in place, whenRead has come, or waitUntilRead has returned.
    bool done() const;
    // Waits for the read to end (a driver that ends a load now) and charges it; whenRead
    // does not come.
    void waitUntilRead();

    // Once done: the CPU seconds the read took on the pool (none in place), whether it
    // stopped for its allowance, the page, and the text it was read from (UTF-8, as the
    // parser read it; empty when stopped while it was converted).
    double cpuSeconds() const;
    bool ranOut() const;
    const HTMLPage& page() const;
    std::string takeText();
    // Once done, as the page was read: HTMLPage::scripts, HTMLPage::baseHref and the tree's
    // html::subtreeWeight.
    const std::vector<HTMLScript>& scripts() const;
    const std::optional<std::string>& baseHref() const;
    std::size_t treeBytes() const;

    // Tests: runs on the pool before each read begins (not charged), so that a test can
    // hold a read under way for as long as it needs; empty for none.
    static void setBeforeReadForTesting(std::function<void()> hook);

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace platform
