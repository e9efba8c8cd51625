// PageMessageGate: the one door through which a page's messages reach the application's
// code: the command links of the ad bridges (a page navigating to "mmbridge:", "medialets:",
// "admob:"), an ad page's messages and callbacks. Each page a web view shows has its own
// (WebView::messageGate), made with it and closed when the page is stopped or replaced or
// its view goes; a closed gate passes nothing and drops what waits in it.
//
// At the gate a message
// - is refused (and logged, on the page's allowance of log lines) when its page is stopped
//   or gone, when it is longer than kMessageBytes, or when the page has already sent
//   kMessagesPerStretch messages in the stretch of its work that sends this one;
// - is handled on its page's account (page_account.h), whoever delivered it: a script's
//   navigation, a reader's tap on a command link, a later pass of the run loop;
// - waits in the page's queue, of kQueuedMessages at most, when its handler is to run on a
//   later pass (post), when an earlier message of the page still waits, so a page's messages
//   are handled in the order sent, or when the handling of the page's messages has taken a
//   slice (below) of the stretch that sends it;
// - when it asks for work of many steps (the events of a batch), gets kStepsPerMessage steps
//   at most, run in slices: at most kStepsPerSlice steps and kSliceSeconds of thread CPU
//   time in one stretch (handlers of messages and steps together), the next slice on a later
//   pass of the run loop, so a reader's tap and the application's timers are served between
//   them. A stopped or replaced page's remaining steps and waiting messages are not run.
// What a page's messages make and keep can be counted per page (countWithin), for the
// bounds a handler keeps of its own.
// A link of the page that would leave the application for another one (the dialler, the
// messages, the store, a maps or video host, any scheme handed to the system) is a message
// too (leaveApp): bounded and counted as the others, and, when the page's work asks it (a
// redirect of its load, the handler of its message), handled only while the activation of the
// reader's tap that caused it lives (reader_tap.h); the opening consumes it. A message
// delivered by a tap is handled in that tap's activation whenever it runs; one that the page's
// script sent, in none (page script never runs in a tap).
//
//   // in a bridge's link handler:
//   auto gate = webView.messageGate();
//   gate->deliver(url.absoluteString(), [weak = webView.selfView(), events] {
//       ...
//       if (auto view = weak.lock()) pointerCast<WebView>(view)->messageGate()->continueInSteps(
//           events.size(), [events](std::size_t i) { runEvent(events[i]); });
//   });
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class PageAccount;
class ReaderActivation;

class PageMessageGate : public std::enable_shared_from_this<PageMessageGate> {
public:
    static constexpr std::size_t kMessageBytes = std::size_t(64) << 10;
    static constexpr std::size_t kMessagesPerStretch = 64;
    static constexpr std::size_t kQueuedMessages = 64;
    static constexpr std::size_t kStepsPerMessage = 1024;
    static constexpr std::size_t kStepsPerSlice = 64;
    static constexpr double kSliceSeconds = 0.01;

    // The gate of a page charged to `account`, described by `page` in its log lines.
    PageMessageGate(std::weak_ptr<PageAccount> account, std::string page);
    PageMessageGate(const PageMessageGate&) = delete;
    PageMessageGate& operator=(const PageMessageGate&) = delete;

    // Handles `message` now, on the page's account, unless an earlier one of the page
    // waits (then it waits behind it). False when refused.
    bool deliver(std::string_view message, std::function<void()> handle);
    // Handles `message` on a later pass of the run loop. False when refused.
    bool post(std::string_view message, std::function<void()> handle);
    // From a message's handler: the rest of its work, `step(0)` ... `step(steps - 1)`
    // (kStepsPerMessage at most; a cut is logged), runs in slices, the first right after the
    // handler in the room left in its slice. Called outside any handler, it is a message of
    // its own, described by `message`. False when refused.
    bool continueInSteps(std::size_t steps, std::function<void(std::size_t)> step, std::string_view message = {});

    // A link that would leave the application; `open` hands it to Application::openURL,
    // which consumes the current activation. Asked by the page's work: `open` runs now, on
    // the page's account, when the link passes as a message and the current activation
    // lives. Asked by the application's own code on the reader's tap (on the page's link,
    // even of a stopped page): when the link's size passes. Else it is refused and logged
    // (on the page's allowance). False when refused.
    bool leaveApp(std::string_view link, const std::function<void()>& open);

    // Counts one more thing of `kind` the page's messages made, unless `bound` are counted
    // already (false: the handler keeps no more of them).
    bool countWithin(std::string_view kind, std::size_t bound);

    // The page is still shown and not stopped.
    bool isOpen() const;
    // The page is stopped or went: waiting messages are dropped, none passes from now on.
    void close();
    std::size_t waitingMessages() const { return queue_.size(); }

private:
    // One message's handling: runs steps from `next` until `steps`.
    struct Job {
        std::size_t steps = 1;
        std::size_t next = 0;
        std::shared_ptr<const std::function<void(std::size_t)>> step;
        std::shared_ptr<ReaderActivation> activation;  // of the tap that delivered it, if any
    };
    // Whether `message` may pass now (logged when not).
    bool admit(std::string_view message);
    bool enqueue(std::string_view message, Job job, bool runNow);
    // Starts the counts of a new stretch when the page's account is in another one.
    void noteStretch();
    // Whether the handling done in the current stretch leaves room in its slice.
    bool sliceHasRoom() const;
    // Runs a slice of the waiting work on the page's account; the rest on a later pass.
    void runSlice();
    void schedule();
    void refuse(std::string_view why, std::string_view message);

    std::weak_ptr<PageAccount> account_;
    std::string page_;
    bool closed_ = false;
    bool scheduled_ = false;
    bool running_ = false;
    std::uint64_t stretch_ = 0;  // the account's stretch that the counts are of
    std::size_t messagesInStretch_ = 0;
    std::size_t stepsInStretch_ = 0;
    double secondsInStretch_ = 0;
    std::deque<Job> queue_;
    std::map<std::string, std::size_t, std::less<>> counts_;
};

}  // namespace platform
