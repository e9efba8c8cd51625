/*
 * Answers reachability questions from Reachability's shared instance. On the first failed Internet
 * check of a run it shows a one-button alert, and the run-scoped flag in NetworkCheckRun keeps
 * every later failure silent.
 */
#include "src/app/services/network_check.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/singletons.h"
#include "platform/ui/alert_view.h"
#include "src/http/reachability.h"

namespace {
struct NetworkCheckRun {
    bool alertShown = false;
};

std::shared_ptr<NetworkCheckRun> currentRun() {
    return platform::Singletons::instance<NetworkCheckRun>([] { return std::make_shared<NetworkCheckRun>(); });
}
}  // namespace

bool NetworkCheck::hasInternet() {
    if (Reachability::sharedReachability()->internetConnectionStatus() != kNotReachable) return true;
    auto run = currentRun();
    if (!run->alertShown) {
        // Set before the alert is shown, so every later failed check in this run skips it.
        run->alertShown = true;
        auto alert = std::make_shared<platform::AlertView>(kAlertTitle, kAlertMessage,
                                                           std::weak_ptr<platform::AlertViewDelegate>(),
                                                           std::string("OK"), std::vector<std::string>{});
        alert->show();
    }
    return false;
}

bool NetworkCheck::hasWiFi() {
    return Reachability::sharedReachability()->localWiFiConnectionStatus() == kReachableViaWiFi;
}
