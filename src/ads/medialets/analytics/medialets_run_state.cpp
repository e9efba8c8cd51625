/*
 * Hands out the launch's one run state, made on first request by platform::Singletons.
 */
#include "src/ads/medialets/analytics/medialets_run_state.h"

#include "platform/foundation/singletons.h"

std::shared_ptr<MedialetsRunState> MedialetsRunState::current() {
    return platform::Singletons::instance<MedialetsRunState>([] { return std::make_shared<MedialetsRunState>(); });
}
