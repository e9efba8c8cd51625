// PageAccount: the share of the main thread that one page of a web view may take, for all
// the work it causes there: parsing its markup, its scripts (inline, loaded, evaluated),
// its timer callbacks and its bindings' own work (tree changes, copies, walks). Every
// engine entry of the page is charged its thread CPU time, and so is the parse of the
// page's markup, so a page that spreads its work over many scripts, many entries or many
// loads of its own draws on one balance.
//
// The balance holds `accountSeconds` at most and is topped up by `accountSecondsPerSecond`
// of the clock, so a page that keeps under that share runs for as long as it is shown.
// Once the balance is spent the account stays spent: the page is stopped for good (its
// owner hears it once, through whenSpent) until a load the application or the reader
// starts opens a fresh account. Main thread only.
#pragma once

#include <functional>
#include <string_view>
#include <utility>

#include "platform/ui/script_limits.h"

namespace platform {

class PageAccount {
public:
    explicit PageAccount(const ScriptLimits& limits);
    PageAccount(const PageAccount&) = delete;
    PageAccount& operator=(const PageAccount&) = delete;

    // What the page may still take now, in thread CPU seconds (0 once spent).
    double balance();
    // Takes `seconds` of work done for the page; the first charge that spends the balance
    // calls whenSpent.
    void charge(double seconds);
    bool isSpent() const { return spent_; }
    // Called once, when the balance is first spent.
    void setWhenSpent(std::function<void()> whenSpent) { whenSpent_ = std::move(whenSpent); }

    // Runs `work` and charges its thread CPU time.
    template <class Work>
    void chargeFor(Work&& work) {
        double start = threadCPUSeconds();
        work();
        charge(threadCPUSeconds() - start);
    }

    // The calling thread's CPU time, what accounts and budgets are counted in: a slower or
    // busier machine does less work within them, never more.
    static double threadCPUSeconds();

private:
    double capacity_;
    double perSecond_;
    double balance_;
    double toppedUpAt_;  // the clock
    bool spent_ = false;
    std::function<void()> whenSpent_;
};

// The one line that says a page was stopped, with an excerpt of its address.
void logPageStopped(std::string_view address);

}  // namespace platform
