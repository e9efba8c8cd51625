/*
 * Counts requests under one lock, stamping the first request's date so every later count also
 * reports the seconds elapsed since it.
 */
#include "src/ads/admob/admob_request_stats.h"

#include "platform/foundation/singletons.h"

std::shared_ptr<AdMobRequestStats> AdMobRequestStats::shared() {
    return platform::Singletons::instance<AdMobRequestStats>([] { return std::make_shared<AdMobRequestStats>(); });
}

AdMobRequestStats::Count AdMobRequestStats::countRequest() {
    std::lock_guard lock(mutex_);
    platform::Date now = platform::Date::now();
    if (!firstRequest_) firstRequest_ = now;
    // Pre-increment makes the first request count 1, paired with 0 seconds measured against its
    // own date.
    return {++requests_, now.timeIntervalSince(*firstRequest_)};
}
