#include "src/ads/medialets/ads/minizip_library.h"

#include "platform/foundation/runtime_library.h"

namespace {

// The shared library of the minizip whose headers this is built with (major version 1).
constexpr const char* kMinizipSoname = "libminizip.so.1";

const MinizipLibrary* load() {
    void* handle = platform::openRuntimeLibrary(kMinizipSoname, "Ad bundles");
    if (!handle) return nullptr;
    static MinizipLibrary library;
    bool complete = true;
#define VARNEX_MINIZIP_RESOLVE(name) complete = complete && platform::resolveRuntimeFunction(handle, #name, library.name);
    VARNEX_MINIZIP_FUNCTIONS(VARNEX_MINIZIP_RESOLVE)
#undef VARNEX_MINIZIP_RESOLVE
    return complete ? &library : nullptr;
}

}  // namespace

const MinizipLibrary* minizipLibrary() {
    static const MinizipLibrary* library = load();  // opened once, by the first caller on any thread
    return library;
}
