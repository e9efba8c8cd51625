// GADTiming: one named measurement of the Google ad library (how long a request took, when
// a click happened) with optional user values, and its dictionary form, which is how
// timings are copied and kept in the user defaults between runs.
//
// A timing is created (start = end = 0), started (start = end = now: 0 ms elapsed) and
// ended (elapsed > 0). An unended timing reports 0, and 0 is never sent.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/value.h"

inline constexpr const char* kGADTimingCategoryKey = "category";
inline constexpr const char* kGADTimingStartKey = "start";
inline constexpr const char* kGADTimingEndKey = "end";
inline constexpr const char* kGADTimingKeyUserDataKey = "userData";

class GADTiming {
public:
    explicit GADTiming(std::string category);
    static std::shared_ptr<GADTiming> initWithCategory(std::string category);
    // Null unless the dictionary names a category.
    static std::shared_ptr<GADTiming> initWithDictionaryRepresentation(const platform::Value& dictionary);

    void start();
    void end();
    void reset();
    // (end - start) in whole milliseconds; 0 when the end lies before the start (the clock
    // was set back), never a wrapped-around count.
    std::uint64_t elapsedMilliseconds() const;
    std::string elapsedMillisecondsString() const;

    void setValueForKey(const platform::Value& value, const std::string& key);
    platform::Value valueForKey(const std::string& key) const;
    platform::Value keysAndValues() const;

    const std::string& category() const { return category_; }
    double startSeconds() const { return startSeconds_; }
    double endSeconds() const { return endSeconds_; }

    platform::Value dictionaryRepresentation() const;
    std::shared_ptr<GADTiming> copy() const;
    std::string description() const;

private:
    std::string category_;
    double startSeconds_ = 0;
    double endSeconds_ = 0;
    platform::Value userData_;  // a dictionary once a value was set
};
