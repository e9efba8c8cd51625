// PageAccount: the share of the main thread that one page of a web view may take, for all
// the work it causes there. It is a WorkAccount (platform/foundation/work_account.h): while
// the page's work runs its account is current, and whatever that work schedules (timers,
// posted tasks, loads and their callbacks, frames, script fetches, the handlers of bridges
// and page messages that native code runs for it, and the loads those start) carries the
// account and is charged its thread CPU time wherever it runs. The web view runs each step
// of a page's life on it, document set-up and teardown included.
//
// The balance holds `accountSeconds` at most and is topped up by `accountSecondsPerSecond`
// of the time the main thread could run (runnable_clock.h: the clock less the thread's wait
// for a core), so a page that keeps under that share runs for as long as it is shown, and a
// page that spins on a busy device is stopped after the same work as on an idle one.
// Every page draws on one more balance, the share of all pages together (a relaunch renews
// it), counted in parts of an account, each page's work as the part of its own account it
// takes (the in-app browser's pages get a larger account), refilled at the usual account's
// rate whichever pages charge it: so several views cannot take much more of the main
// thread than one may. Each time they spend it, one page is stopped, the one that took the
// largest part of its account of late, and the share starts again at a quarter (a second
// of its refill).
//
// Once its balance is spent the account stays spent: the page is stopped for good (each
// holder hears it once, through addWhenSpent: the view that opened the account and every
// view a load on it reached, the in-ad browser a page opened, the ad a page launched) until
// a load the application or the reader starts opens a fresh account. A page's log lines are bounded too (allowsLogLine).
// What the page's messages make is its holdings (page_holdings.h), dropped when the account
// is spent or when no view shows a document on it any more. Main thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/work_account.h"
#include "platform/ui/script_limits.h"

namespace platform {

class PageHoldings;

class PageAccount : public WorkAccount {
public:
    explicit PageAccount(const ScriptLimits& limits);
    ~PageAccount() override;
    PageAccount(const PageAccount&) = delete;
    PageAccount& operator=(const PageAccount&) = delete;

    // The page account of the work running now, or none (a reader's action, the
    // application's own schedule, work of something else).
    static std::shared_ptr<PageAccount> current();

    // What the page may still take now, in thread CPU seconds: its balance less the work not
    // yet charged (0 once spent). The share of all pages stops one page when spent, and
    // does not cut the others' work short.
    double balance();
    bool isSpent() const { return spent_; }
    // `whenSpent` is called once, when the account is first spent, if `holder` still lives
    // then; one call per holder (a later one replaces it). Holders that went are forgotten
    // as others come, so a page that opens view after view leaves no trail here.
    void addWhenSpent(const std::shared_ptr<const void>& holder, std::function<void()> whenSpent);
    // Spends the account now (its owner stops the page).
    void spend();
    // Charges work done for the page on another thread (its read, html_page_reading.h),
    // measured there in that thread's CPU seconds.
    void chargeElsewhere(double seconds) { charge(seconds); }

    // What the page's messages made (made on first use).
    const std::shared_ptr<PageHoldings>& holdings();
    // A view shows a document on this account, or no longer does: when the last one lets go,
    // the page went and its holdings are dropped.
    void viewShows() { ++viewsShowing_; }
    void viewLeaves();

    // The page's first lines are logged; one more says the rest are not.
    bool allowsLogLine() override;
    static constexpr std::size_t kLogLines = 200;

protected:
    void charge(double seconds) override;

private:
    friend class PagesShare;
    double capacity_;
    double perSecond_;
    double balance_;
    double toppedUpAt_;    // RunnableClock
    double recentPart_ = 0;  // of the capacity, fading (see PagesShare)
    double recentPartAt_;    // RunnableClock
    bool spent_ = false;
    bool joinedShare_ = false;
    std::size_t logLines_ = 0;
    struct Holder {
        std::weak_ptr<const void> holder;
        std::function<void()> whenSpent;
    };
    std::vector<Holder> holders_;
    std::shared_ptr<PageHoldings> holdings_;
    std::size_t viewsShowing_ = 0;
};

// The one line that says a page was stopped, with an excerpt of its address.
void logPageStopped(std::string_view address);

}  // namespace platform
