#include "platform/ui/page_account.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/foundation/log.h"
#include "platform/foundation/log_excerpt.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/runnable_clock.h"
#include "platform/foundation/singletons.h"
#include "platform/ui/page_holdings.h"

namespace platform {

// The share of all pages together: one balance that every page's charge draws on too. It
// is counted in parts of an account, each page's work as the part of its own account it
// takes, so a page with a larger account (the app's browser) weighs what its allowance
// says. It holds one part and refills at a rate of its own, that of a page of the usual
// account, whichever pages charge it, by the same clock as the accounts (the time the
// main thread could run), and parts fade by it too. Every page's part counts, but only while the page
// runs: what a page that went or was stopped spent is not held against the others. When a charge spends it,
// one page is stopped, the one that took the largest part of its account of late (the
// charging page, when the charge spent its own account too), and the share starts again
// at a quarter (a second of its refill): the pages left are given that time to show they keep
// within it, so one spent share stops one page, never a row of them in one pass, while
// pages that together stay over it keep losing one a spent share until they fit.
class PagesShare {
public:
    static std::shared_ptr<PagesShare> instance() {
        return Singletons::instance<PagesShare>([] { return std::make_shared<PagesShare>(); });
    }

    // Takes `seconds` of `account`'s work (which spent its own account if `accountSpends`);
    // the page to stop, when that spends the share and another page is to go.
    std::shared_ptr<PageAccount> take(PageAccount& account, double seconds, bool accountSpends) {
        if (!account.joinedShare_) {
            account.joinedShare_ = true;
            pages_.push_back(platform::pointerCast<PageAccount>(account.shared_from_this()));
        }
        ScriptLimits usual = ScriptLimits::forPages();
        double now = RunnableClock::now();
        if (!started_) {
            toppedUpAt_ = now;
            started_ = true;
        }
        balance_ = std::min(1.0, balance_ + std::max(0.0, now - toppedUpAt_) * usual.accountSecondsPerSecond / usual.accountSeconds);
        toppedUpAt_ = now;
        double part = seconds / account.capacity_;
        recentPart(account, now) += part;
        balance_ -= part;
        if (balance_ > 0) return nullptr;
        // What pages that went or were stopped spent is not held against the pages left: the
        // share is spent only while those still running took more than it of late.
        std::shared_ptr<PageAccount> heaviest;
        double heaviestPart = 0, running = 0;
        std::erase_if(pages_, [](const std::weak_ptr<PageAccount>& p) { return p.expired(); });
        for (auto& weak : pages_) {
            auto page = weak.lock();
            if (!page || page->spent_) continue;
            double recent = recentPart(*page, now);
            running += recent;
            if (!heaviest || recent > heaviestPart) {
                heaviest = page;
                heaviestPart = recent;
            }
        }
        balance_ = std::max(balance_, 1 - running);
        if (balance_ > 0) return nullptr;
        // The pages left start with a quarter of the share (a second of its refill, with the
        // usual account): time to show they keep within it, while pages that together go on
        // over it lose one more each time that is spent (a whole share after each stop let
        // thirty pages at 2 % each keep over half the thread for a minute).
        balance_ = kShareAfterAStop;
        // The charging page's own account went with this charge: that is the page stopped.
        return accountSpends ? nullptr : heaviest;
    }

private:
    // The part of its account `page` took of late, fading over the time the usual account
    // takes to refill.
    static double& recentPart(PageAccount& page, double now) {
        ScriptLimits usual = ScriptLimits::forPages();
        double fade = usual.accountSeconds / std::max(usual.accountSecondsPerSecond, 1e-9);
        page.recentPart_ *= std::exp(-std::max(0.0, now - page.recentPartAt_) / fade);
        page.recentPartAt_ = now;
        return page.recentPart_;
    }

    static constexpr double kShareAfterAStop = 0.25;

    bool started_ = false;
    double balance_ = 1;  // parts of an account
    double toppedUpAt_ = 0;
    std::vector<std::weak_ptr<PageAccount>> pages_;
};

PageAccount::PageAccount(const ScriptLimits& limits)
    : capacity_(limits.accountSeconds),
      perSecond_(limits.accountSecondsPerSecond),
      balance_(limits.accountSeconds),
      toppedUpAt_(RunnableClock::now()),
      recentPartAt_(toppedUpAt_) {}

PageAccount::~PageAccount() = default;

std::shared_ptr<PageAccount> PageAccount::current() {
    return std::dynamic_pointer_cast<PageAccount>(WorkAccount::current());
}

double PageAccount::balance() {
    if (spent_) return 0;
    double now = RunnableClock::now();
    balance_ = std::min(capacity_, balance_ + std::max(0.0, now - toppedUpAt_) * perSecond_);
    toppedUpAt_ = now;
    return std::max(0.0, balance_ - unchargedSeconds());
}

void PageAccount::charge(double seconds) {
    if (seconds <= 0) return;
    bool spends = false;
    if (!spent_) {
        balance();
        balance_ -= seconds;
        spends = balance_ <= 0;
    }
    // Work of a stopped page (what was under way when it stopped) still uses the share.
    auto overShare = PagesShare::instance()->take(*this, seconds, spends);
    if (spends) spend();
    if (overShare) overShare->spend();
}

void PageAccount::spend() {
    if (spent_) return;
    spent_ = true;
    // A holder told may stop a page, open another view or go: the list is taken first.
    std::vector<Holder> holders = std::move(holders_);
    holders_.clear();
    for (Holder& h : holders)
        if (auto alive = h.holder.lock()) h.whenSpent();
    if (holdings_) holdings_->pageStopped();
}

const std::shared_ptr<PageHoldings>& PageAccount::holdings() {
    if (!holdings_) {
        holdings_ = std::make_shared<PageHoldings>(platform::pointerCast<PageAccount>(shared_from_this()));
        if (spent_) holdings_->pageStopped();
    }
    return holdings_;
}

void PageAccount::viewLeaves() {
    if (viewsShowing_ > 0 && --viewsShowing_ == 0 && holdings_) holdings_->pageWent();
}

void PageAccount::addWhenSpent(const std::shared_ptr<const void>& holder, std::function<void()> whenSpent) {
    std::erase_if(holders_, [&](const Holder& h) {
        return h.holder.expired() || (!h.holder.owner_before(holder) && !holder.owner_before(h.holder));
    });
    holders_.push_back(Holder{holder, std::move(whenSpent)});
}

bool PageAccount::allowsLogLine() {
    if (logLines_ > kLogLines) return false;
    if (++logLines_ <= kLogLines) return true;
    WorkAccount::Scope none(nullptr);  // this line is not the page's
    log("Further lines of this page are not logged");
    return false;
}

void logPageStopped(std::string_view address) {
    WorkAccount::Scope none(nullptr);  // said whatever the page logged before
    log("JavaScript stopped in %@: the page took more than its share of the main thread", logExcerpt(address));
}

}  // namespace platform
