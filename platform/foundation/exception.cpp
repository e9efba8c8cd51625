/*
 * Stores an exception's name, reason and user info, and turns assertFailure calls into thrown
 * AssertionFailure exceptions.
 */
#include "platform/foundation/exception.h"

namespace platform {

// what_ is built once from "name: reason", so the pointer that what() returns stays valid for the
// exception's lifetime.
Exception::Exception(std::string name, std::string reason, Value userInfo)
    : name_(std::move(name)), reason_(std::move(reason)), userInfo_(std::move(userInfo)), what_(name_ + ": " + reason_) {}

void assertFailure(std::string reason) { throw AssertionFailure(std::move(reason)); }

}  // namespace platform
