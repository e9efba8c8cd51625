#include "platform/ui/page_account.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/foundation/clock.h"
#include "platform/foundation/log.h"
#include "platform/foundation/log_excerpt.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/singletons.h"
#include "platform/ui/page_holdings.h"

namespace platform {

// The share of all pages together: one balance that every page's charge draws on too. It
// is counted in parts of an account, each page's work as the part of its own account it
// takes, so a page with a larger account (the app's browser) weighs what its allowance
// says and several pages together still take no more than one may.
class PagesShare {
public:
    static std::shared_ptr<PagesShare> instance() {
        return Singletons::instance<PagesShare>([] { return std::make_shared<PagesShare>(); });
    }

    // The share's balance now, in parts of an account, refilled at the rate of `account`'s
    // limits (all pages of one kind have the same ones).
    double balance(const PageAccount& account) {
        if (!started_) {
            balance_ = 1;
            toppedUpAt_ = Clock::now();
            started_ = true;
        }
        double now = Clock::now();
        balance_ = std::min(1.0, balance_ + std::max(0.0, now - toppedUpAt_) * account.perSecond_ / account.capacity_);
        toppedUpAt_ = now;
        return balance_;
    }

    // Takes `seconds` of `account`'s work; when that spends the share, the page that took
    // the most of its account of late is the one to stop, if any took enough to matter.
    std::shared_ptr<PageAccount> take(PageAccount& account, double seconds) {
        if (!account.joinedShare_) {
            account.joinedShare_ = true;
            pages_.push_back(platform::pointerCast<PageAccount>(account.shared_from_this()));
        }
        balance(account);
        balance_ -= seconds / account.capacity_;
        if (balance_ > 0) return nullptr;
        // Only pages that take a part that matters count; while one is left, its own account
        // is its bound.
        std::shared_ptr<PageAccount> heaviest;
        double heaviestPart = 0;
        std::size_t heavy = 0;
        std::erase_if(pages_, [](const std::weak_ptr<PageAccount>& p) { return p.expired(); });
        for (auto& weak : pages_) {
            auto page = weak.lock();
            if (!page || page->spent_) continue;
            double part = recentUse(*page) / page->capacity_;
            if (part < 0.1) continue;
            ++heavy;
            if (part > heaviestPart) {
                heaviest = page;
                heaviestPart = part;
            }
        }
        return heavy >= 2 ? heaviest : nullptr;
    }

    static double recentUse(PageAccount& page) {
        double now = Clock::now();
        double fade = page.capacity_ / std::max(page.perSecond_, 1e-9);
        page.recentUse_ *= std::exp(-std::max(0.0, now - page.recentUseAt_) / fade);
        page.recentUseAt_ = now;
        return page.recentUse_;
    }

private:
    bool started_ = false;
    double balance_ = 0;  // parts of an account
    double toppedUpAt_ = 0;
    std::vector<std::weak_ptr<PageAccount>> pages_;
};

PageAccount::PageAccount(const ScriptLimits& limits)
    : capacity_(limits.accountSeconds),
      perSecond_(limits.accountSecondsPerSecond),
      balance_(limits.accountSeconds),
      toppedUpAt_(Clock::now()),
      recentUseAt_(Clock::now()) {}

PageAccount::~PageAccount() = default;

std::shared_ptr<PageAccount> PageAccount::current() {
    return std::dynamic_pointer_cast<PageAccount>(WorkAccount::current());
}

double PageAccount::balance() {
    if (spent_) return 0;
    double now = Clock::now();
    balance_ = std::min(capacity_, balance_ + std::max(0.0, now - toppedUpAt_) * perSecond_);
    toppedUpAt_ = now;
    return std::max(0.0, balance_ - unchargedSeconds());
}

void PageAccount::charge(double seconds) {
    if (seconds <= 0) return;
    PagesShare::recentUse(*this);
    recentUse_ += seconds;
    // Work of a stopped page (what was under way when it stopped) still uses the share.
    auto overShare = PagesShare::instance()->take(*this, seconds);
    if (!spent_) {
        balance();
        balance_ -= seconds;
        if (balance_ <= 0) spend();
    }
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
