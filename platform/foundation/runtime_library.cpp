/*
 * Opens shared libraries and looks up their functions through dlopen and dlsym, logging each
 * failure and returning null.
 */
#include "platform/foundation/runtime_library.h"

#include <dlfcn.h>

#include "platform/foundation/log.h"

namespace platform {

void* openRuntimeLibrary(const char* soname, const char* whatNeedsIt) {
    // RTLD_NOW binds every symbol when the library is opened, so a missing dependency fails here
    // rather than at a later call.
    void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = ::dlerror();
        log("%s unavailable: %s", whatNeedsIt, why ? why : soname);
    }
    return library;
}

void* detail::runtimeSymbol(void* library, const char* name) {
    void* symbol = ::dlsym(library, name);
    if (!symbol) log("A library opened at run time lacks the function %s", name);
    return symbol;
}

}  // namespace platform
