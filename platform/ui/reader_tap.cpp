/*
 * Holds one process-wide current activation, which Scope objects swap in and restore in nesting
 * order. grant makes an activation that expires kSeconds later, and consume spends it once.
 */
#include "platform/ui/reader_tap.h"

#include <utility>

#include "platform/foundation/clock.h"

namespace platform {

namespace {

std::shared_ptr<ReaderActivation>& currentActivation() {
    // Allocated once and never destroyed, so it stays valid through the program's end.
    static auto* activation = new std::shared_ptr<ReaderActivation>();
    return *activation;
}

}  // namespace

std::shared_ptr<ReaderActivation> ReaderActivation::grant() {
    return std::make_shared<ReaderActivation>(Clock::now() + kSeconds);
}

std::shared_ptr<ReaderActivation> ReaderActivation::current() { return currentActivation(); }

bool ReaderActivation::currentIsLive() {
    const auto& activation = currentActivation();
    return activation && activation->isLive();
}

// Granted at clock time 100, an activation stays live through time 105, unless it is consumed
// first.
bool ReaderActivation::isLive() const { return !consumed_ && Clock::now() <= expiresAt_; }

bool ReaderActivation::consume() {
    if (!isLive()) return false;
    consumed_ = true;
    return true;
}

ReaderActivation::Scope::Scope(std::shared_ptr<ReaderActivation> activation)
    : saved_(std::exchange(currentActivation(), std::move(activation))) {}

ReaderActivation::Scope::~Scope() { currentActivation() = std::move(saved_); }

std::shared_ptr<ReaderActivation> ReaderTap::activationFor(bool tapped) {
    auto outer = ReaderActivation::current();
    // Without a tap, or inside an outer activation, the current activation (which may be none) is
    // kept as it is. Only a tap with no outer activation gets a fresh grant.
    if (!tapped || outer) return outer;
    return ReaderActivation::grant();
}

ReaderTap::ReaderTap(bool tapped) : scope_(activationFor(tapped)) {}

}  // namespace platform
