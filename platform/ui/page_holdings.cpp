#include "platform/ui/page_holdings.h"

#include <utility>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/work_account.h"
#include "platform/ui/page_account.h"

namespace platform {

std::size_t PageHoldings::boundOf(Kind kind) {
    switch (kind) {
        case Kind::Download: return kDownloadsAtOnce;
        case Kind::File: return kFiles;
        case Kind::Player: return kPlayers;
        case Kind::Opener: return kOpeners;
    }
    return 0;
}

// Holdings that go with their account drop nothing: what they stand for is let go by its
// owners as they go (a destructor may run anywhere, even under the run loop's lock).
PageHoldings::~PageHoldings() = default;

std::shared_ptr<PageHoldings> PageHoldings::current() {
    auto account = PageAccount::current();
    return account ? account->holdings() : nullptr;
}

PageHoldings::Holding::~Holding() {
    if (dropped_) return;
    if (auto home = home_.lock()) home->letGo(kind_);
}

std::shared_ptr<PageHoldings::Holding> PageHoldings::take(Kind kind, std::function<void()> drop) {
    ++counts_[index(kind)];
    std::shared_ptr<Holding> holding(new Holding(weak_from_this(), kind, std::move(drop)));
    std::erase_if(held_, [](const std::weak_ptr<Holding>& h) { return h.expired(); });
    held_.push_back(holding);
    return holding;
}

std::shared_ptr<PageHoldings::Holding> PageHoldings::hold(Kind kind, std::function<void()> drop) {
    if (stopped_ || count(kind) >= boundOf(kind)) return nullptr;
    return take(kind, std::move(drop));
}

bool PageHoldings::holdLasting(Kind kind) {
    if (stopped_ || count(kind) >= boundOf(kind)) return false;
    ++counts_[index(kind)];
    ++lasting_[index(kind)];
    return true;
}

bool PageHoldings::startDownload(std::function<void(std::shared_ptr<Holding>)> start, std::function<void()> drop) {
    if (stopped_) return false;
    if (waiting_.empty() && count(Kind::Download) < kDownloadsAtOnce) {
        start(take(Kind::Download, std::move(drop)));
        return true;
    }
    if (waiting_.size() >= kDownloadsWaiting) return false;
    waiting_.push_back(Waiting{std::move(start), std::move(drop)});
    return true;
}

void PageHoldings::letGo(Kind kind) {
    --counts_[index(kind)];
    if (kind != Kind::Download || waiting_.empty() || startPosted_) return;
    // The next one starts on a pass of its own, not inside whatever let this one go.
    startPosted_ = true;
    RunLoop::main().post([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->startWaitingDownload();
    });
}

void PageHoldings::startWaitingDownload() {
    startPosted_ = false;
    auto keep = shared_from_this();
    WorkAccount::Scope scope(account_.lock());  // the page's work, whoever ended the last one
    while (!stopped_ && !waiting_.empty() && count(Kind::Download) < kDownloadsAtOnce) {
        Waiting next = std::move(waiting_.front());
        waiting_.pop_front();
        next.start(take(Kind::Download, std::move(next.drop)));
    }
}

void PageHoldings::pageStopped() {
    stopped_ = true;
    dropAll();
}

void PageHoldings::pageWent() { dropAll(); }

void PageHoldings::dropAll() {
    std::vector<std::function<void()>> drops;
    for (auto& weak : held_) {
        auto holding = weak.lock();
        if (!holding || holding->dropped_) continue;
        holding->dropped_ = true;
        --counts_[index(holding->kind_)];
        if (holding->drop_) drops.push_back(std::move(holding->drop_));
        holding->drop_ = nullptr;
    }
    held_.clear();
    for (auto& waiting : waiting_)
        if (waiting.drop) drops.push_back(std::move(waiting.drop));
    waiting_.clear();
    for (std::size_t i = 0; i < counts_.size(); ++i) {
        counts_[i] -= lasting_[i];
        lasting_[i] = 0;
    }
    if (drops.empty()) return;
    // Letting go is the application's own work, done where nothing of the page is on the stack.
    WorkAccount::Scope none(nullptr);
    RunLoop::main().post([drops = std::move(drops)] {
        for (const auto& drop : drops) drop();
    });
}

}  // namespace platform
