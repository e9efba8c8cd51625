/*
 * Keeps a stack of open animation blocks: beginAnimationsContext pushes one, the setters change
 * only the innermost, and commitAnimations pops it into a RecordedAnimation. While a block is open
 * and animations are enabled, views and layers report each animated property change through
 * recordAnimatedChange, which appends it to the innermost block. At commit, the will-start and
 * did-stop callbacks become one-shot timers on the main run loop. Those timers are tracked in a
 * set so cancelAllScheduled can drop them. Records go into a queue capped at kMaxRecorded for
 * tests to read.
 */
#include "platform/ui/view_animation.h"

#include <deque>
#include <set>

#include "platform/foundation/clock.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/timer.h"
#include "platform/ui/view.h"

namespace platform {

namespace {

// One open begin/commit block: its parameters, its delegate and callbacks, and the property
// changes made while it was the innermost block.
struct Block {
    std::string id;
    void* context = nullptr;
    double duration = 0.2;
    double delay = 0;
    ViewAnimationCurve curve = ViewAnimationCurve::EaseInOut;
    double repeatCount = 0;
    bool autoreverses = false;
    bool fromCurrentState = false;
    bool hasDelegate = false;
    std::weak_ptr<void> delegate;
    AnimationWillStart willStart;
    AnimationDidStop didStop;
    ViewAnimationTransition transition = ViewAnimationTransition::None;
    std::weak_ptr<View> transitionView;
    std::vector<RecordedAnimation::Change> changes;
};

// Function-local static, created on first use; the back element is the innermost open block.
std::vector<Block>& blocks() {
    static std::vector<Block> b;
    return b;
}

bool& enabled() {
    static bool e = true;
    return e;
}

// A long-running host would otherwise keep every animation it ever ran.
constexpr std::size_t kMaxRecorded = 1000;

// Oldest record at the front, so trimming pops from the front.
std::deque<std::shared_ptr<RecordedAnimation>>& records() {
    static std::deque<std::shared_ptr<RecordedAnimation>> r;
    return r;
}

// Holds the handles of scheduled callbacks until they fire or are cancelled; commitAnimations
// discards the handles scheduleAfter returns, so for its callbacks this set is the only owner.
std::set<std::shared_ptr<detail::PendingStop>>& pendingStops() {
    static std::set<std::shared_ptr<detail::PendingStop>> p;
    return p;
}

// Null when no block is open, which makes every setter a no-op outside a block.
Block* top() { return blocks().empty() ? nullptr : &blocks().back(); }

}  // namespace

namespace detail {

struct PendingStop {
    std::shared_ptr<Timer> timer;
};

// With animations disabled, property setters inside a block behave as they do outside one.
bool insideAnimationBlock() { return !blocks().empty() && enabled(); }

void recordAnimatedChange(View* view, const std::string& property, std::string from, std::string to) {
    Block* b = top();
    if (!b || !enabled()) return;
    std::weak_ptr<View> weak;
    // A view not owned by a shared_ptr yields an empty weak pointer; the change is still recorded,
    // with no view. The weak reference keeps records from holding views alive.
    if (view) weak = platform::pointerCast<View>(view->weak_from_this().lock());
    b->changes.push_back({weak, property, std::move(from), std::move(to)});
}

void addRecordedAnimation(std::shared_ptr<RecordedAnimation> a) {
    records().push_back(std::move(a));
    while (records().size() > kMaxRecorded) records().pop_front();
}

void recordTransition(const std::string& kind, const std::string& name, double duration) {
    auto rec = std::make_shared<RecordedAnimation>();
    rec->kind = kind;
    rec->name = name;
    rec->duration = duration;
    rec->startedAt = Clock::now();
    rec->stopped = true;
    rec->finished = true;
    addRecordedAnimation(rec);
}

// A negative delay is clamped to 0, so the callback fires on the next timer pass.
std::shared_ptr<PendingStop> scheduleAfter(double seconds, std::function<void()> fn) {
    auto stop = std::make_shared<PendingStop>();
    std::weak_ptr<PendingStop> weak = stop;
    // The callback captures the handle weakly so the timer does not own its own PendingStop; the
    // handle leaves the set before fn runs.
    stop->timer = Timer::create(seconds < 0 ? 0 : seconds, false, [weak, fn = std::move(fn)](Timer&) {
        if (auto s = weak.lock()) pendingStops().erase(s);
        fn();
    });
    pendingStops().insert(stop);
    RunLoop::main().addTimer(stop->timer, kCommonModes);
    return stop;
}

void cancelScheduled(const std::shared_ptr<PendingStop>& stop) {
    if (!stop) return;
    if (stop->timer) stop->timer->invalidate();
    pendingStops().erase(stop);
}

void cancelAllScheduled() {
    // Iterates over a copy because cancelScheduled erases from the set.
    auto all = pendingStops();
    for (auto& s : all) cancelScheduled(s);
    // Also drops blocks left open and re-enables animations, so one test's leftovers do not reach
    // the next.
    blocks().clear();
    enabled() = true;
}

}  // namespace detail

const RecordedAnimation::Change* RecordedAnimation::changeOf(const View* view, const std::string& property) const {
    // A change whose view has died locks to null, so a null view argument can match it.
    for (auto& c : changes)
        if (c.view.lock().get() == view && c.property == property) return &c;
    return nullptr;
}

namespace testing {

std::vector<std::shared_ptr<RecordedAnimation>> recordedAnimations() {
    return {records().begin(), records().end()};
}

void clearRecordedAnimations() { records().clear(); }

}  // namespace testing

void View::beginAnimationsContext(const std::string& animationID, void* context) {
    Block b;
    // Only duration, delay, curve and beginsFromCurrentState carry over; repeat count,
    // autoreverse, delegate, callbacks and transition start fresh.
    if (Block* outer = top()) {
        // A nested block starts from the parameters of the one around it.
        b.duration = outer->duration;
        b.delay = outer->delay;
        b.curve = outer->curve;
        b.fromCurrentState = outer->fromCurrentState;
    }
    b.id = animationID;
    b.context = context;
    blocks().push_back(std::move(b));
}

// Negative durations and delays are stored as 0.
void View::setAnimationDuration(double s) { if (Block* b = top()) b->duration = s < 0 ? 0 : s; }
void View::setAnimationDelay(double s) { if (Block* b = top()) b->delay = s < 0 ? 0 : s; }
void View::setAnimationCurve(ViewAnimationCurve c) { if (Block* b = top()) b->curve = c; }
void View::setAnimationRepeatCount(double n) { if (Block* b = top()) b->repeatCount = n; }
void View::setAnimationRepeatAutoreverses(bool on) { if (Block* b = top()) b->autoreverses = on; }
void View::setAnimationBeginsFromCurrentState(bool on) { if (Block* b = top()) b->fromCurrentState = on; }

void View::setAnimationDelegate(std::weak_ptr<void> delegate) {
    if (Block* b = top()) {
        b->delegate = std::move(delegate);
        b->hasDelegate = true;
    }
}

void View::setAnimationWillStartSelector(AnimationWillStart cb) { if (Block* b = top()) b->willStart = std::move(cb); }
void View::setAnimationDidStopSelector(AnimationDidStop cb) { if (Block* b = top()) b->didStop = std::move(cb); }

// Only the transition and its view are kept; the cache flag is not stored.
void View::setAnimationTransitionForViewCache(ViewAnimationTransition t, const std::shared_ptr<View>& view, bool) {
    if (Block* b = top()) {
        b->transition = t;
        b->transitionView = view;
    }
}

void View::setAnimationsEnabled(bool on) { enabled() = on; }
bool View::areAnimationsEnabled() { return enabled(); }

void View::commitAnimations() {
    // A commit without a matching begin does nothing.
    if (blocks().empty()) return;
    Block b = std::move(blocks().back());
    blocks().pop_back();

    auto rec = std::make_shared<RecordedAnimation>();
    rec->kind = "block";
    rec->name = b.id;
    rec->duration = b.duration;
    rec->delay = b.delay;
    rec->curve = int(b.curve);
    rec->beginsFromCurrentState = b.fromCurrentState;
    rec->transition = int(b.transition);
    rec->changes = std::move(b.changes);
    rec->startedAt = Clock::now();
    detail::addRecordedAnimation(rec);

    // A repeat count of 0 or less counts as one cycle, and autoreverse doubles it. Example: repeat
    // 2 with autoreverse gives 4 cycles; with a 0.5 s delay and a 1 s duration the did-stop fires
    // at 4.5 s.
    double cycles = (b.repeatCount > 0 ? b.repeatCount : 1) * (b.autoreverses ? 2 : 1);
    double total = b.delay + b.duration * cycles;
    auto delegate = b.delegate;
    bool hasDelegate = b.hasDelegate;
    // Callbacks run only when a delegate was set and is still alive at fire time.
    auto alive = [delegate, hasDelegate] { return hasDelegate && !delegate.expired(); };
    if (b.willStart) {
        // Will-start fires once the delay has passed.
        detail::scheduleAfter(b.delay, [alive, cb = b.willStart, id = b.id, ctx = b.context] {
            if (alive()) cb(id, ctx);
        });
    }
    // The record is held strongly here, so it is marked stopped and finished even after the cap
    // has dropped it from the queue.
    detail::scheduleAfter(total, [alive, rec, cb = b.didStop, id = b.id, ctx = b.context] {
        rec->stopped = true;
        rec->finished = true;
        if (cb && alive()) cb(id, true, ctx);
    });
}

}  // namespace platform
