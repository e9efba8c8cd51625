#include "platform/foundation/run_loop.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <map>
#include <mutex>

#include "platform/foundation/clock.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/run_loop_internal.h"
#include "platform/foundation/run_loop_observer.h"
#include "platform/foundation/timer.h"
#include "platform/foundation/wait_spin.h"
#include "platform/foundation/work_account.h"

namespace platform {

namespace {

// Waits longer than this are treated as "until woken" (distantFuture and the like).
constexpr double kForever = 1e9;

// runUntil looks at its predicate at least this often (real seconds), so a predicate may
// read state that another thread changes without waking the loop.
constexpr double kPredicateRecheck = 0.01;

// Modes are numbered per loop; a source keeps the set of its modes as a bit mask and a
// pass serves the sources whose mask meets the pass's mask (its mode, plus the common
// bit when the mode is one of the common modes).
using ModeMask = std::uint64_t;
constexpr int kDefaultModeId = 0;
constexpr int kCommonModesId = 1;
constexpr int kMaxModes = 64;
constexpr ModeMask bit(int id) { return ModeMask{1} << id; }

// Every loop of the process, so the manual clock can find the next due timer anywhere
// and wake every loop. Never destroyed: loops of detached threads may outlive statics.
struct LoopRegistry {
    std::mutex mutex;
    std::vector<RunLoop::Impl*> loops;
};
LoopRegistry& loopRegistry() {
    static auto* r = new LoopRegistry;
    return *r;
}

std::atomic<RunLoop*> mainLoop{nullptr};

}  // namespace

namespace detail {
// Holds the main loop for the life of the process: other threads post to it until the
// end. Not static, so the store is kept and leak checkers see the loop as reachable.
std::shared_ptr<RunLoop>* mainLoopKeeper = nullptr;
}  // namespace detail

struct RunLoop::Impl {
    struct Key {
        double date;
        std::uint64_t seq;  // scheduling order breaks ties between equal fire dates
        bool operator<(const Key& o) const { return date < o.date || (date == o.date && seq < o.seq); }
    };
    // A timer, or a delayed perform (timer == nullptr).
    struct Timed {
        std::shared_ptr<Timer> timer;
        Task perform;
        const void* target = nullptr;
        std::string selector;
        ModeMask modes;
        std::shared_ptr<WorkAccount> account;  // a perform's (a timer keeps its own)
        std::uint64_t firedInPass = 0;         // the timer pass that last fired it
    };
    struct Posted {
        std::uint64_t seq;
        Task task;
        ModeMask modes;
        std::shared_ptr<WorkAccount> account;
    };
    struct FdSource {
        int fd;
        short events;
        std::shared_ptr<std::function<void(short)>> callback;
        ModeMask modes;
    };

    RunLoop* owner;
    std::weak_ptr<RunLoop> self;
    // Wake-ups go through a pipe rather than an eventfd: a pipe's write tells the scheduler
    // that the writer is about to wait, so on a busy machine the woken loop can take over the
    // writer's core instead of queueing for another one.
    int wakeFd = -1;       // read end
    int wakeWriteFd = -1;  // write end
    std::atomic<bool> wakePending{false};
    // The loop is polling without sleeping (WaitSpin): it sees wakePending by itself, so a
    // wake-up needs no write.
    std::atomic<bool> spinning{false};
    detail::WaitSpin waitSpin;  // loop thread only
    std::atomic<bool> stopRequested{false};

    mutable std::mutex mutex;  // guards everything below
    bool ended = false;        // the loop's thread has exited: posts are dropped
    std::deque<Posted> posted;
    std::uint64_t nextPostSeq = 0;
    std::map<Key, Timed> timed;  // a timer's key is kept in the timer (Timer::loopKey_)
    std::uint64_t nextTimedSeq = 0;
    std::uint64_t timerPasses = 0;  // counts the passes of fireDueTimers
    std::map<SourceId, FdSource> fdSources;
    SourceId nextSourceId = 1;
    std::vector<std::string> modeNames{kDefaultMode, kCommonModes};  // index: mode id
    ModeMask commonMask = bit(kDefaultModeId);

    std::vector<int> modeStack;  // loop thread only
    std::vector<std::shared_ptr<Task>> beforeWaiting;  // guarded by mutex

    explicit Impl(RunLoop* o) : owner(o) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
            throw Exception(kInternalInconsistencyException, std::string("pipe: ") + std::strerror(errno));
        wakeFd = ends[0];
        wakeWriteFd = ends[1];
        std::lock_guard lock(loopRegistry().mutex);
        loopRegistry().loops.push_back(this);
    }

    ~Impl() {
        {
            std::lock_guard lock(loopRegistry().mutex);
            auto& loops = loopRegistry().loops;
            loops.erase(std::remove(loops.begin(), loops.end(), this), loops.end());
        }
        ::close(wakeFd);
        ::close(wakeWriteFd);
    }

    // The flag and `spinning` are sequentially consistent on both sides: either this sees the
    // loop spinning, and the loop then sees the flag, or the loop is (or will be) in ppoll and
    // the write wakes it.
    void wakeUp() {
        if (wakePending.exchange(true) || spinning.load()) return;
        const char one = 1;
        [[maybe_unused]] auto n = ::write(wakeWriteFd, &one, 1);
    }

    int modeIdLocked(std::string_view mode) {
        for (std::size_t i = 0; i < modeNames.size(); ++i)
            if (modeNames[i] == mode) return static_cast<int>(i);
        if (modeNames.size() >= kMaxModes) assertFailure("more than 64 run loop modes on one loop");
        modeNames.emplace_back(mode);
        return static_cast<int>(modeNames.size() - 1);
    }

    // No modes: the common modes (post() without modes).
    ModeMask maskLocked(const std::vector<std::string>& modes) {
        if (modes.empty()) return bit(kCommonModesId);
        ModeMask mask = 0;
        for (const auto& m : modes) mask |= bit(modeIdLocked(m));
        return mask;
    }

    // What a pass in `modeId` serves.
    ModeMask servedMaskLocked(int modeId) const {
        return bit(modeId) | ((commonMask & bit(modeId)) ? bit(kCommonModesId) : 0);
    }

    bool hasSourcesLocked(ModeMask served) const {
        for (const auto& [key, t] : timed)
            if (t.modes & served) return true;
        for (const auto& [id, s] : fdSources)
            if (s.modes & served) return true;
        for (const auto& p : posted)
            if (p.modes & served) return true;
        return false;
    }

    // The next fire date of a repeating timer, carried on from `previous` on its grid of
    // intervals: the first one after now. Intervals that were missed (the loop was busy,
    // asleep, or not running in the timer's mode) are skipped, not caught up: a timer whose
    // work outlasts its interval would otherwise be due again as soon as it returns.
    static double nextFireDate(double previous, double interval, double now) {
        double next = previous + interval;
        if (next <= now) {
            next = previous + interval * (std::floor((now - previous) / interval) + 1);
            if (next <= now) next = now + interval;
        }
        return next;
    }

    void rekeyLocked(std::map<Key, Timed>::iterator it, double date) {
        auto node = timed.extract(it);
        node.key().date = date;
        if (node.mapped().timer) node.mapped().timer->loopKey_.date = date;
        timed.insert(std::move(node));
    }

    std::map<Key, Timed>::iterator findTimerLocked(const Timer* timer) {
        if (!timer->loopKey_.scheduled) return timed.end();
        return timed.find({timer->loopKey_.date, timer->loopKey_.seq});
    }

    void eraseTimerLocked(std::map<Key, Timed>::iterator it) {
        it->second.timer->loopKey_.scheduled = false;
        timed.erase(it);
    }

    // The account a timer or perform runs on (none: the application's own work).
    static const WorkAccount* accountOf(const Timed& t) { return t.timer ? t.timer->account_.get() : t.account.get(); }

    // Fires every timer and perform of `mode` that is due, earliest first, each at most
    // once. Those scheduled during this call, and repeating timers fired by it, wait for the
    // next pass, so neither a callback that schedules a zero-delay timer again and again nor
    // a repeating timer whose work outlasts its interval keeps the pass from ending: between
    // passes the loop serves its posted tasks and descriptors and its caller's deadline.
    // Work on an account (a page's) is one account's a pass: once a timer of one has fired,
    // the due timers of others wait for the next pass, so however many pages fall due at
    // once, the application's own timers and tasks are served after each page's entry.
    bool fireDueTimers(ModeMask served) {
        bool fired = false;
        std::uint64_t seqLimit;
        std::uint64_t pass;
        {
            std::lock_guard lock(mutex);
            seqLimit = nextTimedSeq;
            pass = ++timerPasses;
        }
        std::shared_ptr<WorkAccount> passAccount;  // the account whose work this pass ran
        auto waits = [&](const Timed& t) {
            const WorkAccount* account = accountOf(t);
            return passAccount && account && account != passAccount.get();
        };
        for (;;) {
            std::shared_ptr<Timer> timer;
            Task perform;
            std::shared_ptr<WorkAccount> account;
            {
                std::lock_guard lock(mutex);
                double now = Clock::now();
                auto it = timed.begin();
                while (it != timed.end() && it->first.date <= now &&
                       (!(it->second.modes & served) || it->first.seq >= seqLimit ||
                        it->second.firedInPass == pass || waits(it->second)))
                    ++it;
                if (it == timed.end() || it->first.date > now) break;
                if (it->second.timer) {
                    timer = it->second.timer;
                    if (!timer->valid_) {
                        eraseTimerLocked(it);
                        continue;
                    }
                    double scheduled = timer->fireDate_;
                    if (scheduled > now) {  // moved later by setFireDate on another thread
                        rekeyLocked(it, scheduled);
                        continue;
                    }
                    if (timer->repeats_) {
                        double next = nextFireDate(scheduled, timer->interval_, now);
                        timer->fireDate_ = next;
                        // It keeps its place among timers due together, but this pass
                        // does not fire it again.
                        it->second.firedInPass = pass;
                        rekeyLocked(it, next);
                    } else {
                        eraseTimerLocked(it);
                    }
                } else {
                    perform = std::move(it->second.perform);
                    account = std::move(it->second.account);
                    timed.erase(it);
                }
            }
            fired = true;
            if (!passAccount) passAccount = timer ? timer->account_ : account;
            if (timer) {
                timer->fireFromLoop();
            } else if (perform) {
                WorkAccount::Scope scope(std::move(account));
                perform();
                perform = nullptr;
            }
        }
        return fired;
    }

    // Runs the tasks of `mode` that were posted before this call, one at a time, so a
    // nested run inside a task keeps the order and nothing is lost if a task throws.
    bool runPosted(ModeMask served) {
        std::uint64_t limit;
        {
            std::lock_guard lock(mutex);
            limit = nextPostSeq;
        }
        bool ran = false;
        for (;;) {
            Task task;
            std::shared_ptr<WorkAccount> account;
            {
                std::lock_guard lock(mutex);
                auto it = posted.begin();
                while (it != posted.end() && it->seq < limit && !(it->modes & served)) ++it;
                if (it == posted.end() || it->seq >= limit) break;
                task = std::move(it->task);
                account = std::move(it->account);
                posted.erase(it);
            }
            ran = true;
            WorkAccount::Scope scope(std::move(account));
            task();
            task = nullptr;  // what it holds goes on its account too
        }
        return ran;
    }

    // How long (real seconds, < 0: until woken) to wait for something to happen.
    double waitTime(ModeMask served, double maxWait) const {
        std::lock_guard lock(mutex);
        for (const auto& p : posted)
            if (p.modes & served) return 0;
        double wait = maxWait;
        // On the manual clock time moves only by advance(), which wakes every loop.
        if (!Clock::isManual()) {
            for (const auto& [key, t] : timed) {
                if (!(t.modes & served)) continue;
                double untilDue = std::max(0.0, key.date - Clock::now());
                if (wait < 0 || untilDue < wait) wait = untilDue;
                break;
            }
        }
        return wait;
    }

    // Waits up to `wait` seconds on the wake-up fd and the mode's fd sources, then
    // delivers what is ready.
    void pollAndDispatch(ModeMask served, double wait) {
        std::vector<pollfd> fds;
        std::vector<SourceId> ids;
        fds.push_back({wakeFd, POLLIN, 0});
        {
            std::lock_guard lock(mutex);
            for (const auto& [id, s] : fdSources) {
                if (s.events == 0 || !(s.modes & served)) continue;
                fds.push_back({s.fd, s.events, 0});
                ids.push_back(id);
            }
        }
        // Nothing to wait for and no wake-up written since the last drain: skip the call.
        if (wait == 0 && ids.empty() && !wakePending.load()) return;
        // Whatever was ready has been served: hand over what it made before waiting again.
        if (wait != 0) notifyBeforeWaiting();
        int n = 0;
        if (double spin = waitSpin.spinFor(wait); spin > 0) {
            n = spinForEvents(fds, spin);
            waitSpin.found(n != 0);
            if (n == kWokenWhileSpinning) return;  // the caller's pass runs what was posted
        }
        if (n == 0) n = pollFor(fds, wait);
        if (n <= 0) return;  // time-out, or a signal: the caller's next pass looks again
        if (fds[0].revents & POLLIN) {
            char drained[64];  // a write may be left over from a wake-up taken while spinning
            [[maybe_unused]] auto r = ::read(wakeFd, drained, sizeof drained);
            wakePending = false;
        }
        for (std::size_t i = 1; i < fds.size(); ++i) {
            short revents = fds[i].revents;
            if (!revents) continue;
            std::shared_ptr<std::function<void(short)>> callback;
            {
                std::lock_guard lock(mutex);
                auto it = fdSources.find(ids[i - 1]);
                if (it == fdSources.end()) continue;  // removed by an earlier callback
                callback = it->second.callback;
            }
            (*callback)(revents);
            // A closed fd stays "ready" for ever; its source would spin the loop.
            if (revents & POLLNVAL) owner->removeSource(ids[i - 1]);
        }
    }

    static constexpr int kWokenWhileSpinning = -2;

    // Polls `fds` without sleeping for at most `seconds`: the descriptors now and then (each
    // look is a system call), the wake-up flag all the time. Answers ppoll's count of ready
    // descriptors, 0 when nothing came, or kWokenWhileSpinning when a post came (the flag is
    // then cleared, as reading the wake-up descriptor clears it).
    int spinForEvents(std::vector<pollfd>& fds, double seconds) {
        using std::chrono::steady_clock;
        constexpr auto kDescriptorLookInterval = std::chrono::microseconds(2);
        const bool watchDescriptors = fds.size() > 1;
        auto now = steady_clock::now();
        const auto deadline = now + std::chrono::duration_cast<steady_clock::duration>(std::chrono::duration<double>(seconds));
        auto nextLook = now;
        int n = 0;
        spinning.store(true);
        while (!wakePending.load() && now < deadline) {
            if (watchDescriptors && now >= nextLook) {
                if ((n = pollFor(fds, 0)) != 0) break;
                nextLook = steady_clock::now() + kDescriptorLookInterval;
            }
            cpuRelax();
            now = steady_clock::now();
        }
        spinning.store(false);
        if (n != 0) return n;
        if (!wakePending.load()) return 0;
        wakePending = false;
        return kWokenWhileSpinning;
    }

    static void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }

    // ppoll for at most `wait` real seconds (< 0 or kForever and beyond: until something is ready).
    static int pollFor(std::vector<pollfd>& fds, double wait) {
        timespec ts{};
        timespec* timeout = nullptr;
        if (wait >= 0 && wait < kForever) {
            ts.tv_sec = static_cast<time_t>(wait);
            ts.tv_nsec = static_cast<long>((wait - static_cast<double>(ts.tv_sec)) * 1e9);
            timeout = &ts;
        }
        return ::ppoll(fds.data(), fds.size(), timeout, nullptr);
    }

    void notifyBeforeWaiting() {
        std::vector<std::shared_ptr<Task>> observers;
        {
            std::lock_guard lock(mutex);
            if (beforeWaiting.empty()) return;
            observers = beforeWaiting;
        }
        for (const auto& observer : observers) (*observer)();
    }

    // One pass in `mode`. `maxWait`: real seconds to wait at most when nothing is ready
    // (< 0: until woken). False, without waiting, when `requireSources` and the mode has none.
    bool pass(std::string_view mode, double maxWait, bool requireSources) {
        int modeId;
        ModeMask served;
        {
            std::lock_guard lock(mutex);
            modeId = modeIdLocked(mode);
            served = servedMaskLocked(modeId);
            if (requireSources && !hasSourcesLocked(served)) return false;
        }
        modeStack.push_back(modeId);
        struct PopMode {
            std::vector<int>& stack;
            ~PopMode() { stack.pop_back(); }
        } popMode{modeStack};

        bool did = fireDueTimers(served);
        did = runPosted(served) || did;
        pollAndDispatch(served, did ? 0 : waitTime(served, maxWait));
        if (!did) {
            fireDueTimers(served);
            runPosted(served);
        }
        return true;
    }

    // Whether a timer or perform of `mode` is due now (manual clock steps).
    bool hasDueTimers(std::string_view mode) {
        std::lock_guard lock(mutex);
        ModeMask served = servedMaskLocked(modeIdLocked(mode));
        double now = Clock::now();
        for (auto it = timed.begin(); it != timed.end() && it->first.date <= now; ++it)
            if (it->second.modes & served) return true;
        return false;
    }

    // Serves `mode` without waiting, again while timers scheduled by the callbacks fall due
    // at this same instant (bounded: a chain that never ends must not stop the clock).
    void serveNow(std::string_view mode) {
        pass(mode, 0, false);
        for (int i = 0; i < 1000 && hasDueTimers(mode); ++i) pass(mode, 0, false);
    }

    // The loop's thread is exiting: nothing will ever run here again.
    void threadEnded() {
        std::deque<Posted> droppedPosts;
        std::map<Key, Timed> droppedTimed;
        std::map<SourceId, FdSource> droppedSources;
        std::vector<std::shared_ptr<Task>> droppedObservers;
        {
            std::lock_guard lock(mutex);
            ended = true;
            droppedObservers.swap(beforeWaiting);
            droppedPosts.swap(posted);
            droppedTimed.swap(timed);
            droppedSources.swap(fdSources);
            for (auto& [key, t] : droppedTimed)
                if (t.timer) t.timer->loopKey_.scheduled = false;
        }
        // Destroyed here, outside the lock: a dropped invoke() wakes its caller.
    }
};

namespace {

// The calling thread's loop. The holder tells the loop when the thread exits.
struct CurrentLoopHolder {
    std::shared_ptr<RunLoop> loop;
    ~CurrentLoopHolder();
};
thread_local CurrentLoopHolder currentHolder;
thread_local RunLoop* currentLoop = nullptr;

CurrentLoopHolder::~CurrentLoopHolder() {
    if (loop) detail::RunLoopInternals::threadEnded(*loop);
}
}  // namespace

void detail::RunLoopInternals::threadEnded(RunLoop& loop) { loop.impl_->threadEnded(); }

std::shared_ptr<RunLoop> detail::RunLoopInternals::currentShared() {
    RunLoop::current();
    return currentHolder.loop;
}

void detail::RunLoopInternals::wakeAll() {
    std::lock_guard lock(loopRegistry().mutex);
    for (auto* impl : loopRegistry().loops) impl->wakeUp();
}

void detail::RunLoopInternals::advanceManualClock(double seconds, std::string_view mode) {
    if (!Clock::isManual()) return;
    RunLoop::Impl& here = *RunLoop::current().impl_;
    double target = manualNow() + std::max(0.0, seconds);
    here.serveNow(mode);
    for (;;) {
        double now = manualNow();
        double next = std::numeric_limits<double>::infinity();
        std::vector<std::pair<RunLoop::Impl*, double>> upcoming;  // each loop's next fire date
        {
            // Strictly later than now: a loop that is not running keeps its due timers
            // until it runs, and must not hold the clock still.
            std::lock_guard lock(loopRegistry().mutex);
            for (auto* impl : loopRegistry().loops) {
                std::lock_guard implLock(impl->mutex);
                auto it = impl->timed.upper_bound({now, std::numeric_limits<std::uint64_t>::max()});
                if (it == impl->timed.end()) continue;
                next = std::min(next, it->first.date);
                if (impl != &here) upcoming.emplace_back(impl, it->first.date);
            }
            if (!(next <= target)) break;
            setManualNow(next);
            // Only loops with a timer falling due now need to look (registry lock held, so
            // none of them is being destroyed).
            for (auto [impl, date] : upcoming)
                if (date <= next) impl->wakeUp();
        }
        here.serveNow(mode);
    }
    setManualNow(std::max(target, manualNow()));
    wakeAll();
    here.serveNow(mode);
}

RunLoop::RunLoop() : impl_(std::make_unique<Impl>(this)) {}

RunLoop::~RunLoop() = default;

RunLoop& RunLoop::current() {
    if (!currentLoop) {
        currentHolder.loop = std::shared_ptr<RunLoop>(new RunLoop);
        currentHolder.loop->impl_->self = currentHolder.loop;
        currentLoop = currentHolder.loop.get();
    }
    return *currentLoop;
}

RunLoop& RunLoop::main() {
    if (RunLoop* m = mainLoop.load(std::memory_order_acquire)) return *m;
    static std::once_flag once;
    std::call_once(once, [] {
        detail::mainLoopKeeper = new std::shared_ptr<RunLoop>(detail::RunLoopInternals::currentShared());
        mainLoop.store(detail::mainLoopKeeper->get(), std::memory_order_release);
    });
    return *mainLoop.load(std::memory_order_acquire);
}

bool RunLoop::isMainThread() {
    RunLoop* m = mainLoop.load(std::memory_order_acquire);
    return m && currentLoop == m;
}

bool RunLoop::isCurrent() const { return currentLoop == this; }

void RunLoop::post(Task task) { post(std::move(task), {}); }

void RunLoop::post(Task task, std::vector<std::string> modes) {
    if (!task) return;
    Task dropped;
    // Work posted to the thread's own loop carries the account of the work that posted it.
    std::shared_ptr<WorkAccount> account = isCurrent() ? WorkAccount::current() : nullptr;
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->ended)
            dropped = std::move(task);
        else
            impl_->posted.push_back({impl_->nextPostSeq++, std::move(task), impl_->maskLocked(modes), std::move(account)});
    }
    // The loop's own thread looks at its queue before every wait.
    if (!isCurrent()) impl_->wakeUp();
}

namespace {

struct InvokeState {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool ran = false;
    std::exception_ptr error;

    void finish(bool taskRan, std::exception_ptr e) {
        {
            std::lock_guard lock(mutex);
            if (finished) return;
            finished = true;
            ran = taskRan;
            error = std::move(e);
        }
        done.notify_all();
    }
};

// Ends the wait of an invoke() whose task was dropped without running (its loop ended).
struct InvokeGuard {
    explicit InvokeGuard(std::shared_ptr<InvokeState> s) : state(std::move(s)) {}
    InvokeGuard(const InvokeGuard&) = delete;
    InvokeGuard& operator=(const InvokeGuard&) = delete;
    std::shared_ptr<InvokeState> state;
    ~InvokeGuard() {
        state->finish(false, nullptr);
    }
};

}  // namespace

bool RunLoop::invoke(Task task) {
    if (!task) return true;
    if (isCurrent()) {
        task();
        return true;
    }
    auto state = std::make_shared<InvokeState>();
    auto guard = std::make_shared<InvokeGuard>(state);
    post([task = std::move(task), state, guard] {
        try {
            task();
            state->finish(true, nullptr);
        } catch (...) {
            state->finish(true, std::current_exception());
        }
    });
    guard.reset();
    std::unique_lock lock(state->mutex);
    state->done.wait(lock, [&] { return state->finished; });
    if (state->error) std::rethrow_exception(state->error);
    return state->ran;
}

void RunLoop::addTimer(std::shared_ptr<Timer> timer, std::string_view mode) {
    if (!timer || !timer->valid_) return;
    if (auto scheduledOn = timer->loop_.lock(); scheduledOn && scheduledOn.get() != this)
        assertFailure("a timer can be scheduled on one run loop only");
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->ended) return;
        ModeMask modeBit = bit(impl_->modeIdLocked(mode));
        if (auto it = impl_->findTimerLocked(timer.get()); it != impl_->timed.end()) {
            it->second.modes |= modeBit;
            return;
        }
        timer->loop_ = impl_->self;
        if (isCurrent()) timer->account_ = WorkAccount::current();
        Impl::Key key{timer->fireDate_, impl_->nextTimedSeq++};
        timer->loopKey_ = {key.date, key.seq, true};
        impl_->timed.emplace(key, Impl::Timed{std::move(timer), {}, nullptr, {}, modeBit, {}});
    }
    if (!isCurrent()) impl_->wakeUp();
}

void RunLoop::performAfterDelay(const void* target, std::string selector, double delaySeconds, Task task,
                                std::vector<std::string> modes) {
    if (!task) return;
    std::shared_ptr<WorkAccount> account = isCurrent() ? WorkAccount::current() : nullptr;
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->ended) return;
        Impl::Key key{Clock::now() + std::max(0.0, delaySeconds), impl_->nextTimedSeq++};
        impl_->timed.emplace(key, Impl::Timed{nullptr, std::move(task), target, std::move(selector),
                                              impl_->maskLocked(modes), std::move(account)});
    }
    if (!isCurrent()) impl_->wakeUp();
}

void RunLoop::cancelPerforms(const void* target, std::string_view selector) {
    std::vector<Task> cancelled;
    std::lock_guard lock(impl_->mutex);
    for (auto it = impl_->timed.begin(); it != impl_->timed.end();) {
        auto& t = it->second;
        if (!t.timer && t.target == target && (selector.empty() || t.selector == selector)) {
            cancelled.push_back(std::move(t.perform));
            it = impl_->timed.erase(it);
        } else {
            ++it;
        }
    }
}

RunLoop::SourceId RunLoop::addFdSource(int fd, short events, std::function<void(short)> callback,
                                       std::vector<std::string> modes) {
    SourceId id;
    {
        std::lock_guard lock(impl_->mutex);
        id = impl_->nextSourceId++;
        impl_->fdSources.emplace(
            id, Impl::FdSource{fd, events, std::make_shared<std::function<void(short)>>(std::move(callback)),
                               impl_->maskLocked(modes)});
    }
    if (!isCurrent()) impl_->wakeUp();
    return id;
}

void RunLoop::setFdSourceEvents(SourceId id, short events) {
    {
        std::lock_guard lock(impl_->mutex);
        auto it = impl_->fdSources.find(id);
        if (it == impl_->fdSources.end()) return;
        it->second.events = events;
    }
    if (!isCurrent()) impl_->wakeUp();
}

void RunLoop::removeSource(SourceId id) {
    std::shared_ptr<std::function<void(short)>> callback;  // released outside the lock
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->fdSources.find(id);
    if (it == impl_->fdSources.end()) return;
    callback = std::move(it->second.callback);
    impl_->fdSources.erase(it);
}

void RunLoop::addCommonMode(std::string mode) {
    std::lock_guard lock(impl_->mutex);
    impl_->commonMask |= bit(impl_->modeIdLocked(mode));
}

void detail::RunLoopInternals::addBeforeWaitingObserver(RunLoop& loop, Task observer) {
    if (!observer) return;
    std::lock_guard lock(loop.impl_->mutex);
    loop.impl_->beforeWaiting.push_back(std::make_shared<Task>(std::move(observer)));
}

void addBeforeWaitingObserver(RunLoop& loop, Task observer) {
    detail::RunLoopInternals::addBeforeWaitingObserver(loop, std::move(observer));
}

void RunLoop::run() {
    while (!impl_->stopRequested.exchange(false)) impl_->pass(kDefaultMode, -1, false);
}

bool RunLoop::runMode(std::string_view mode, double untilDate) {
    double wait = std::max(0.0, untilDate - Clock::now());
    return impl_->pass(mode, wait >= kForever ? -1 : wait, true);
}

namespace {

// Passes of `impl` in the default mode until `predicate` holds (true) or `timeoutSeconds`
// pass (false), at least one. Each pass waits for what comes first of its loop's next timer,
// a source, the deadline and, with a predicate, its recheck; without one, nothing else
// wakes the thread.
bool runPassesUntil(RunLoop::Impl& impl, const std::function<bool()>* predicate, double timeoutSeconds) {
    using namespace std::chrono;
    auto deadline = steady_clock::now() + duration_cast<steady_clock::duration>(
                                              duration<double>(std::min(std::max(0.0, timeoutSeconds), kForever)));
    const double longestWait = predicate ? kPredicateRecheck : kForever;
    for (bool first = true; !(predicate && (*predicate)()); first = false) {
        double left = duration<double>(deadline - steady_clock::now()).count();
        if (left <= 0 && !first) return false;
        impl.pass(kDefaultMode, std::clamp(left, 0.0, longestWait), false);
    }
    return true;
}

}  // namespace

bool RunLoop::runUntil(const std::function<bool()>& predicate, double timeoutSeconds) {
    return runPassesUntil(*impl_, &predicate, timeoutSeconds);
}

void RunLoop::runFor(double seconds) {
    if (Clock::isManual()) {
        if (!isCurrent()) assertFailure("runFor runs a loop on its own thread");
        detail::RunLoopInternals::advanceManualClock(seconds, kDefaultMode);
        return;
    }
    runPassesUntil(*impl_, nullptr, seconds);
}

void RunLoop::stop() {
    impl_->stopRequested = true;
    impl_->wakeUp();
}

void RunLoop::wakeUp() { impl_->wakeUp(); }

std::string RunLoop::currentMode() const {
    if (impl_->modeStack.empty()) return {};
    std::lock_guard lock(impl_->mutex);
    return impl_->modeNames[impl_->modeStack.back()];
}

void detail::RunLoopInternals::removeTimer(RunLoop& loop, const Timer* timer, std::shared_ptr<Timer>& released) {
    RunLoop::Impl& impl = *loop.impl_;
    std::lock_guard lock(impl.mutex);
    auto it = impl.findTimerLocked(timer);
    if (it == impl.timed.end()) return;
    released = it->second.timer;
    impl.eraseTimerLocked(it);
}

void detail::RunLoopInternals::rescheduleTimer(RunLoop& loop, const Timer* timer, double date) {
    RunLoop::Impl& impl = *loop.impl_;
    {
        std::lock_guard lock(impl.mutex);
        auto it = impl.findTimerLocked(timer);
        if (it == impl.timed.end()) return;
        impl.rekeyLocked(it, date);
    }
    if (!loop.isCurrent()) impl.wakeUp();
}

}  // namespace platform
