#include "src/ads/medialets/ads/minizip_library.h"

#include "platform/foundation/runtime_library.h"

namespace {

// The shared library of the minizip whose headers this is built with (major version 1).
constexpr const char* kMinizipSoname = "libminizip.so.1";

}  // namespace

const MinizipLibrary* minizipLibrary() {
    static const MinizipLibrary* library = platform::loadRuntimeLibrary<MinizipLibrary>(
        kMinizipSoname, "Ad bundles", [](void* handle, MinizipLibrary& library) {
            return true VARNEX_MINIZIP_FUNCTIONS(VARNEX_AND_RESOLVED_RUNTIME_FUNCTION);
        });  // opened once, by the first caller on any thread
    return library;
}
