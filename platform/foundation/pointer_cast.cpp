#include "platform/foundation/pointer_cast.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>

namespace platform::detail {

void wrongPointerCast(const std::type_info& object, const std::type_info& asked) noexcept {
    int status = 0;
    char* objectName = abi::__cxa_demangle(object.name(), nullptr, nullptr, &status);
    char* askedName = abi::__cxa_demangle(asked.name(), nullptr, nullptr, &status);
    std::fprintf(stderr, "wrong pointer cast: an object of class %s used as a %s\n",
                 objectName ? objectName : object.name(), askedName ? askedName : asked.name());
    std::fflush(stderr);
    std::free(objectName);
    std::free(askedName);
    // A trap rather than abort: the sanitized tests' handler (handle_sigill) prints the stack.
    __builtin_trap();
}

}  // namespace platform::detail
