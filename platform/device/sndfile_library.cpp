#include "platform/device/sndfile_library.h"

#include "platform/foundation/runtime_library.h"

namespace platform {

namespace {

// The shared library of the libsndfile whose header this is built with (major version 1).
constexpr const char* kSndfileSoname = "libsndfile.so.1";

}  // namespace

const SndfileLibrary* sndfileLibrary() {
    static const SndfileLibrary* library = loadRuntimeLibrary<SndfileLibrary>(
        kSndfileSoname, "Sound files", [](void* handle, SndfileLibrary& library) {
            return resolveRuntimeFunction(handle, "sf_open", library.open) &&
                   resolveRuntimeFunction(handle, "sf_open_virtual", library.openVirtual) &&
                   resolveRuntimeFunction(handle, "sf_error", library.error) &&
                   resolveRuntimeFunction(handle, "sf_error_number", library.errorNumber) &&
                   resolveRuntimeFunction(handle, "sf_command", library.command) &&
                   resolveRuntimeFunction(handle, "sf_read_raw", library.readRaw) &&
                   resolveRuntimeFunction(handle, "sf_close", library.close);
        });  // opened once, by the first caller on any thread
    return library;
}

}  // namespace platform
