// What the ad server keeps for the whole run, whichever MedialetsAdServer object is alive:
// the live server's weak slot, the run-once flags, the cache load's pending attempt and
// manual-mode position, the last slot-zero reply and the close-button skins asked for.
// A platform::Singletons member, so a relaunch starts it afresh (and ends the pending
// attempt, which holds the server it will run on). Private to the server's files; main
// thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "medialets/medialets_reply_records_types.h"
#include "platform/foundation/timer.h"

class MedialetsAdServer;

struct MedialetsAdServerProcessState {
    ~MedialetsAdServerProcessState() {
        if (pendingCacheLoadAttempt) pendingCacheLoadAttempt->invalidate();
    }

    std::weak_ptr<MedialetsAdServer> live;
    std::vector<std::string> activeCloseButtonDownloads;
    std::function<std::uint32_t()> randomNumbers;

    bool houseKeepingDone = false;
    bool adsOnDevice = false;
    bool firstRequestPending = true;
    double initialCacheLoadDelay = 5.0;
    // The delayed (first or retried) cache-load attempt; it holds its server until it fires.
    std::shared_ptr<platform::Timer> pendingCacheLoadAttempt;

    bool manualDownloadingAllowed = true;
    int adsDownloadedCount = 0;       // bundles handed to a loader in this run
    int adsDownloadedThisPass = 0;    // position within the kept reply during a manual-mode pass
    std::optional<medialets::MMSlotZeroResponse> lastSlotZeroReply;

    static std::shared_ptr<MedialetsAdServerProcessState> instance();
};
