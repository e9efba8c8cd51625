/*
 * Implements a timing as two clock readings plus an optional user dictionary. The dictionary form
 * is the exchange format: copy() round-trips through it, and initWithDictionaryRepresentation
 * rebuilds from it.
 */
#include "src/ads/google/gad_timing.h"

#include <cmath>

#include "platform/foundation/clock.h"
#include "platform/foundation/format.h"

GADTiming::GADTiming(std::string category) : category_(std::move(category)) {}

std::shared_ptr<GADTiming> GADTiming::initWithCategory(std::string category) {
    return std::make_shared<GADTiming>(std::move(category));
}

std::shared_ptr<GADTiming> GADTiming::initWithDictionaryRepresentation(const platform::Value& dictionary) {
    const platform::ValueString* category = dictionary[kGADTimingCategoryKey].stringIf();
    // A missing or non-string category rejects the whole dictionary. The other entries are
    // optional.
    if (!category) return nullptr;
    auto timing = std::make_shared<GADTiming>(*category);
    timing->startSeconds_ = dictionary[kGADTimingStartKey].doubleValue();
    timing->endSeconds_ = dictionary[kGADTimingEndKey].doubleValue();
    // User data is copied entry by entry, and only when it is a dictionary. Anything else leaves
    // userData_ unset.
    if (const auto* values = dictionary[kGADTimingKeyUserDataKey].dictionaryIf()) {
        timing->userData_ = platform::Value::dictionary();
        for (const auto& [key, value] : *values) timing->userData_.set(key, value);
    }
    return timing;
}

// Setting both ends to the same reading makes a started-but-unended timing report 0 ms.
void GADTiming::start() { startSeconds_ = endSeconds_ = platform::Clock::now(); }
void GADTiming::end() { endSeconds_ = platform::Clock::now(); }
void GADTiming::reset() { startSeconds_ = endSeconds_ = 0; }

std::uint64_t GADTiming::elapsedMilliseconds() const {
    double ms = (endSeconds_ - startSeconds_) * 1000.0;
    // The negated test also sends NaN to 0, not only zero and negative spans. Example: start 10.0,
    // end 10.2537 gives 253.7 ms, floored to 253.
    if (!(ms > 0)) return 0;
    return std::uint64_t(std::floor(ms));
}

std::string GADTiming::elapsedMillisecondsString() const {
    return platform::format("%llu", static_cast<unsigned long long>(elapsedMilliseconds()));
}

void GADTiming::setValueForKey(const platform::Value& value, const std::string& key) {
    // The dictionary is created lazily, so a timing that never got a value has no user-data
    // dictionary at all.
    if (!userData_.isDictionary()) userData_ = platform::Value::dictionary();
    // A null value deletes the key rather than storing a null.
    if (value.isNull()) userData_.remove(key);
    else userData_.set(key, value);
}

platform::Value GADTiming::valueForKey(const std::string& key) const { return userData_[key]; }

platform::Value GADTiming::keysAndValues() const {
    // Callers always get a dictionary, even before any value was set.
    return userData_.isDictionary() ? userData_ : platform::Value::dictionary();
}

platform::Value GADTiming::dictionaryRepresentation() const {
    auto out = platform::Value::dictionary({{kGADTimingCategoryKey, category_},
                                            {kGADTimingStartKey, startSeconds_},
                                            {kGADTimingEndKey, endSeconds_}});
    // Empty user data is left out, which is why the reader treats userData as optional.
    if (userData_.count() > 0) out.set(kGADTimingKeyUserDataKey, userData_);
    return out;
}

// The copy shares no state with the original, but it is null if the category cannot be written as
// a string.
std::shared_ptr<GADTiming> GADTiming::copy() const { return initWithDictionaryRepresentation(dictionaryRepresentation()); }

std::string GADTiming::description() const {
    return platform::format("%@ (%p): %@", "GADTiming", static_cast<const void*>(this), dictionaryRepresentation());
}
