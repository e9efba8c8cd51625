/*
 * Keeps the installed signals provider in a process singleton, which starts out holding a default
 * provider whose calls do nothing.
 */
#include "src/ads/google/gad_signals_provider.h"

#include "platform/foundation/singletons.h"

namespace {

struct InstalledProvider {
    std::shared_ptr<GADSignalsProvider> provider = std::make_shared<GADSignalsProvider>();
};

std::shared_ptr<InstalledProvider> installed() {
    return platform::Singletons::instance<InstalledProvider>([] { return std::make_shared<InstalledProvider>(); });
}

}  // namespace

std::shared_ptr<GADSignalsProvider> GADSignalsProvider::shared() { return installed()->provider; }

void GADSignalsProvider::install(std::shared_ptr<GADSignalsProvider> provider) {
    // A null argument is replaced by a fresh default provider, so shared() never answers null.
    // Callers still holding the old pointer keep that provider alive.
    installed()->provider = provider ? std::move(provider) : std::make_shared<GADSignalsProvider>();
}
