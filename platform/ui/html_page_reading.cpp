#include "platform/ui/html_page_reading.h"

#include <libxml/parser.h>

#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <utility>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/work_account.h"
#include "platform/ui/html_parser_input.h"
#include "platform/ui/html_tree.h"
#include "platform/ui/page_account.h"
#include "platform/ui/page_threads.h"

namespace platform {

namespace {

std::mutex& hookMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void()>& beforeReadHook() {
    static std::function<void()> hook;
    return hook;
}

// A read on the pool, charged on the main thread to the account it was made on, if that
// still exists (else the page is gone, and nobody pays).
void chargeRead(const std::weak_ptr<PageAccount>& weak, double seconds, bool ranOut) {
    auto account = weak.lock();
    if (!account) return;
    WorkAccount::Scope scope(account);
    account->chargeElsewhere(seconds);
    // A read that ran out of what was left of the account when it began spends it, though
    // the account may have refilled meanwhile: the page is not shown cut short as if whole.
    if (ranOut && !account->isSpent()) account->spend();
}

}  // namespace

// What the read and its owner share: the read writes the page, then says so under the
// mutex; the owner reads it once told.
struct HTMLPageReading::Shared {
    std::string text;
    std::string encoding;
    double allowanceSeconds;
    std::weak_ptr<PageAccount> account;
    std::function<void()> whenRead;  // main thread only
    std::atomic<bool> stop{false};
    bool ranOut = false;  // the read's until it is read
    std::mutex mutex;
    std::condition_variable ended;
    bool read = false;     // under the mutex
    bool done = false;     // main thread only
    bool charged = false;  // main thread only
    double cpuSeconds = 0;
    HTMLPage page;
    std::vector<HTMLScript> scripts;
    std::optional<std::string> baseHref;
    std::size_t treeBytes = 0;
};

HTMLPageReading::HTMLPageReading(std::string html, std::string encoding, std::shared_ptr<PageAccount> account,
                                 std::function<void()> whenRead)
    : shared_(std::make_shared<Shared>()) {
    shared_->text = std::move(html);
    shared_->encoding = std::move(encoding);
    shared_->allowanceSeconds = account ? account->balance() : std::numeric_limits<double>::infinity();
    shared_->account = account;
    shared_->whenRead = std::move(whenRead);
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(hookMutex());
        hook = beforeReadHook();
    }
    // Where the page is read: its bytes made the parser's input (kept as the text), the
    // page, and what the web view's set-up reads of it.
    auto read = [](Shared& shared, const std::function<bool()>& goOn) {
        html::ParserInput input = html::parserInputFor(shared.text, shared.encoding, goOn);
        if (input.isConverted) shared.text = std::move(input.converted);
        else shared.text.erase(0, input.markBytes);
        HTMLPage page = HTMLPage::parseInput(shared.text, goOn);
        std::vector<HTMLScript> scripts = page.scripts();
        std::optional<std::string> baseHref = page.baseHref();
        std::size_t treeBytes = html::subtreeWeight(reinterpret_cast<const xmlNode*>(page.tree()));
        std::lock_guard<std::mutex> lock(shared.mutex);
        shared.page = std::move(page);
        shared.scripts = std::move(scripts);
        shared.baseHref = std::move(baseHref);
        shared.treeBytes = treeBytes;
    };
    if (shared_->text.size() <= kReadInPlaceBytes) {
        double start = WorkAccount::threadCPUSeconds();
        double allowance = shared_->allowanceSeconds;
        read(*shared_, [&] { return !(shared_->ranOut = WorkAccount::threadCPUSeconds() - start > allowance); });
        shared_->read = shared_->done = shared_->charged = true;
        return;
    }
    xmlInitParser();  // here, before any thread of the pool reads
    startPageThread("page reading", [shared = shared_, hook = std::move(hook), read] {
        if (hook) hook();
        double start = WorkAccount::threadCPUSeconds();
        read(*shared, [&] {
            if (shared->stop.load(std::memory_order_relaxed) || pageThreadsEnding()) return false;
            return !(shared->ranOut = WorkAccount::threadCPUSeconds() - start > shared->allowanceSeconds);
        });
        double seconds = WorkAccount::threadCPUSeconds() - start;
        bool ranOut = shared->ranOut;
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->cpuSeconds = seconds;
            shared->read = true;
        }
        shared->ended.notify_all();
        RunLoop::main().post([weak = std::weak_ptr<Shared>(shared), account = shared->account, seconds, ranOut] {
            auto owned = weak.lock();
            if (!owned || !owned->charged) chargeRead(account, seconds, ranOut);
            if (!owned || owned->done) return;
            owned->charged = owned->done = true;
            if (owned->whenRead) owned->whenRead();
        });
    }, account.get());
}

HTMLPageReading::~HTMLPageReading() {
    shared_->stop = true;
    shared_->whenRead = nullptr;
}

void HTMLPageReading::stop() { shared_->stop = true; }

bool HTMLPageReading::done() const { return shared_->done; }

void HTMLPageReading::waitUntilRead() {
    {
        std::unique_lock<std::mutex> lock(shared_->mutex);
        shared_->ended.wait(lock, [&] { return shared_->read; });
    }
    shared_->done = true;
    if (!std::exchange(shared_->charged, true)) chargeRead(shared_->account, shared_->cpuSeconds, shared_->ranOut);
}

double HTMLPageReading::cpuSeconds() const { return shared_->cpuSeconds; }

bool HTMLPageReading::ranOut() const { return shared_->ranOut; }

const HTMLPage& HTMLPageReading::page() const { return shared_->page; }

std::string HTMLPageReading::takeText() { return std::move(shared_->text); }

const std::vector<HTMLScript>& HTMLPageReading::scripts() const { return shared_->scripts; }

const std::optional<std::string>& HTMLPageReading::baseHref() const { return shared_->baseHref; }

std::size_t HTMLPageReading::treeBytes() const { return shared_->treeBytes; }

void HTMLPageReading::setBeforeReadForTesting(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(hookMutex());
    beforeReadHook() = std::move(hook);
}

}  // namespace platform
