#include "platform/ui/page_message_gate.h"

#include <utility>

#include "platform/foundation/log.h"
#include "platform/foundation/log_excerpt.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/page_account.h"
#include "platform/ui/reader_tap.h"

namespace platform {

PageMessageGate::PageMessageGate(std::weak_ptr<PageAccount> account, std::string page)
    : account_(std::move(account)), page_(logExcerpt(page)) {}

bool PageMessageGate::isOpen() const {
    if (closed_) return false;
    auto account = account_.lock();
    return account && !account->isSpent();
}

void PageMessageGate::close() {
    closed_ = true;
    // A step under way holds its own handle on what it runs.
    std::deque<Job> dropped = std::move(queue_);
    queue_.clear();
}

namespace {

using GateStep = std::function<void(std::size_t)>;

std::shared_ptr<const GateStep> onceStep(std::function<void()> handle) {
    return std::make_shared<const GateStep>([handle = std::move(handle)](std::size_t) { handle(); });
}

}  // namespace

bool PageMessageGate::deliver(std::string_view message, std::function<void()> handle) {
    return enqueue(message, Job{1, 0, onceStep(std::move(handle))}, true);
}

bool PageMessageGate::post(std::string_view message, std::function<void()> handle) {
    return enqueue(message, Job{1, 0, onceStep(std::move(handle))}, false);
}

bool PageMessageGate::continueInSteps(std::size_t steps, std::function<void(std::size_t)> step,
                                      std::string_view message) {
    auto account = account_.lock();
    WorkAccount::Scope scope(account);
    if (steps > kStepsPerMessage) {
        log("Steps past the first %zu of a message of %@ not run (%zu asked)", kStepsPerMessage, page_, steps);
        steps = kStepsPerMessage;
    }
    Job job{steps, 0, std::make_shared<const GateStep>(std::move(step)), ReaderActivation::current()};
    if (!running_) return steps == 0 ? admit(message) : enqueue(message, std::move(job), true);
    // The handler's own message goes on: its steps come next, before any message after it.
    if (!isOpen() || steps == 0) return isOpen();
    queue_.push_front(std::move(job));
    return true;
}

bool PageMessageGate::leaveApp(std::string_view link, const std::function<void()>& open) {
    // Asked by a page's work (its script, a redirect of its load, its message's handler), not
    // by the application's own code on the reader's action (a button of its own).
    bool pageAsks = PageAccount::current() != nullptr;
    if (!pageAsks) {
        // The reader's tap on the page's link, even once the page is stopped.
        if (link.size() > kMessageBytes) {
            refuse("too long", link);
            return false;
        }
        open();
        return true;
    }
    auto account = account_.lock();
    WorkAccount::Scope scope(account);
    // Counted as a message of its own, also from a handler: a handler that asks again and
    // again is held to the stretch's count as any sender.
    if (!admit(link)) return false;
    // Only what the reader's tap caused, while its activation lives; Application::openURL
    // consumes it, so a tap lets one link out.
    if (!ReaderActivation::currentIsLive()) {
        refuse("it would leave the app without the reader's tap", link);
        return false;
    }
    open();
    return true;
}

bool PageMessageGate::countWithin(std::string_view kind, std::size_t bound) {
    auto it = counts_.find(kind);
    if (it == counts_.end()) it = counts_.emplace(std::string(kind), 0).first;
    if (it->second >= bound) return false;
    ++it->second;
    return true;
}

bool PageMessageGate::enqueue(std::string_view message, Job job, bool runNow) {
    auto account = account_.lock();
    // The message is the page's work, whoever brought it: it starts a stretch of the page's
    // own when none runs.
    WorkAccount::Scope scope(account);
    if (!admit(message)) return false;
    // Delivered by the reader's tap, the message is handled in its activation whenever it
    // runs; sent by a page's script, in none.
    job.activation = ReaderActivation::current();
    if (queue_.size() >= kQueuedMessages) {
        refuse("too many wait", message);
        return false;
    }
    // Handled now only when nothing of the page's waits and its stretch has room left in its
    // slice: a page sending many messages at once holds the thread no longer than one slice.
    bool first = queue_.empty() && !running_ && sliceHasRoom();
    queue_.push_back(std::move(job));
    if (runNow && first)
        runSlice();
    else
        schedule();
    return true;
}

bool PageMessageGate::admit(std::string_view message) {
    if (!isOpen()) {
        refuse("the page is stopped", message);
        return false;
    }
    if (message.size() > kMessageBytes) {
        refuse("too long", message);
        return false;
    }
    noteStretch();
    if (messagesInStretch_ >= kMessagesPerStretch) {
        refuse("too many at once", message);
        return false;
    }
    ++messagesInStretch_;
    return true;
}

void PageMessageGate::noteStretch() {
    auto account = account_.lock();
    if (!account || account->stretches() == stretch_) return;
    stretch_ = account->stretches();
    messagesInStretch_ = 0;
    stepsInStretch_ = 0;
    secondsInStretch_ = 0;
}

bool PageMessageGate::sliceHasRoom() const {
    return stepsInStretch_ < kStepsPerSlice && secondsInStretch_ < kSliceSeconds;
}

void PageMessageGate::refuse(std::string_view why, std::string_view message) {
    log("Message of %@ refused, %@: %@", page_, why, logExcerpt(message));
}

void PageMessageGate::schedule() {
    if (scheduled_ || running_ || queue_.empty() || closed_) return;
    scheduled_ = true;
    RunLoop::main().post([weak = weak_from_this()] {
        auto gate = weak.lock();
        if (!gate) return;
        gate->scheduled_ = false;
        gate->runSlice();
    });
}

void PageMessageGate::runSlice() {
    auto keep = shared_from_this();
    auto account = account_.lock();
    WorkAccount::Scope scope(account);
    running_ = true;
    noteStretch();
    // A slice of a stretch of its own always runs a step, so the page's work goes on.
    bool fresh = stepsInStretch_ == 0;
    while (!queue_.empty() && isOpen() && (fresh || sliceHasRoom())) {
        fresh = false;
        Job& job = queue_.front();
        std::size_t index = job.next++;
        // The step may close the gate, which drops the queue: it runs from a handle of its own.
        std::shared_ptr<const GateStep> step = job.step;
        ReaderActivation::Scope tap(job.activation);
        if (job.next >= job.steps) queue_.pop_front();
        double start = WorkAccount::threadCPUSeconds();
        (*step)(index);
        ++stepsInStretch_;
        secondsInStretch_ += WorkAccount::threadCPUSeconds() - start;
    }
    running_ = false;
    if (!isOpen()) {
        close();
        return;
    }
    schedule();
}

}  // namespace platform
