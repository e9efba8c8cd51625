/*
 * Keeps one launch-wide heart beater in a singleton slot guarded by a mutex. The first
 * createAndStartInstance makes and starts it; later calls and instance() just return it.
 */
#include "src/analytics/flurry_heart_beater.h"

#include <mutex>

#include "platform/foundation/notification_center.h"
#include "platform/foundation/singletons.h"

namespace {

struct HeartBeaterSlot {
    std::mutex mutex;
    std::shared_ptr<FlurryHeartBeater> instance;
};

HeartBeaterSlot& slot() {
    return *platform::Singletons::instance<HeartBeaterSlot>([] { return std::make_shared<HeartBeaterSlot>(); });
}

}  // namespace

std::shared_ptr<FlurryHeartBeater> FlurryHeartBeater::createAndStartInstance(double seconds) {
    HeartBeaterSlot& s = slot();
    // The lock makes the check and the creation one step, so two first callers cannot both make a
    // beater. A later call's interval is ignored.
    std::lock_guard lock(s.mutex);
    if (!s.instance) {
        s.instance = std::make_shared<FlurryHeartBeater>();
        s.instance->start(seconds);
    }
    return s.instance;
}

std::shared_ptr<FlurryHeartBeater> FlurryHeartBeater::instance() {
    HeartBeaterSlot& s = slot();
    std::lock_guard lock(s.mutex);
    return s.instance;
}

void FlurryHeartBeater::start(double seconds) {
    if (timer_) timer_->invalidate();
    // The timer holds only a weak pointer, so it never keeps the beater alive, and a beat after
    // the beater is gone does nothing.
    timer_ = platform::Timer::scheduled(seconds, true, [weak = weak_from_this()](platform::Timer&) {
        if (auto self = weak.lock()) self->heartBeat();
    });
}

void FlurryHeartBeater::heartBeat() { platform::NotificationCenter::defaultCenter().post(kFlurryHeartBeatNotification); }

FlurryHeartBeater::~FlurryHeartBeater() {
    if (timer_) timer_->invalidate();
}
