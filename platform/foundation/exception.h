// Exceptions: the platform's named exceptions, and programming-error assertions.
// A failed assertion throws AssertionFailure (named "NSInternalInconsistencyException"),
// so tests can expect it and a host can report it; outside input never reaches one.
#pragma once

#include <exception>
#include <string>

#include "platform/foundation/value.h"

namespace platform {

class Exception : public std::exception {
public:
    Exception(std::string name, std::string reason, Value userInfo = {});
    const char* what() const noexcept override { return what_.c_str(); }

    const std::string& name() const { return name_; }
    const std::string& reason() const { return reason_; }
    const Value& userInfo() const { return userInfo_; }

private:
    std::string name_;
    std::string reason_;
    Value userInfo_;
    std::string what_;
};

inline constexpr const char* kInternalInconsistencyException = "NSInternalInconsistencyException";
inline constexpr const char* kInvalidArgumentException = "NSInvalidArgumentException";
inline constexpr const char* kRangeException = "NSRangeException";
inline constexpr const char* kGenericException = "NSGenericException";

class AssertionFailure : public Exception {
public:
    explicit AssertionFailure(std::string reason) : Exception(kInternalInconsistencyException, std::move(reason)) {}
};

[[noreturn]] void assertFailure(std::string reason);

// Checks a programming invariant; a false condition throws AssertionFailure with the reason.
inline void assertThat(bool condition, const char* reason) {
    if (!condition) assertFailure(reason);
}

}  // namespace platform
