#include "platform/device/sndfile_library.h"

#include <dlfcn.h>

#include <mutex>

#include "platform/foundation/log.h"

namespace platform {

namespace {

// The shared library of the libsndfile whose header this is built with (major version 1).
constexpr const char* kSndfileSoname = "libsndfile.so.1";

template <class F>
bool resolve(void* handle, const char* name, F& into) {
    into = reinterpret_cast<F>(::dlsym(handle, name));
    return into != nullptr;
}

const SndfileLibrary* load() {
    void* handle = ::dlopen(kSndfileSoname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        log("Sound files cannot be read: %s", why ? why : kSndfileSoname);
        return nullptr;
    }
    static SndfileLibrary library;
    bool complete = resolve(handle, "sf_open", library.open) && resolve(handle, "sf_open_virtual", library.openVirtual) &&
                    resolve(handle, "sf_error", library.error) && resolve(handle, "sf_error_number", library.errorNumber) &&
                    resolve(handle, "sf_command", library.command) && resolve(handle, "sf_read_raw", library.readRaw) &&
                    resolve(handle, "sf_close", library.close);
    if (!complete) {
        log("Sound files cannot be read: %s lacks a function", kSndfileSoname);
        return nullptr;  // the handle stays open: nothing is gained by closing it
    }
    return &library;
}

}  // namespace

const SndfileLibrary* sndfileLibrary() {
    static std::once_flag once;
    static const SndfileLibrary* library = nullptr;
    std::call_once(once, [] { library = load(); });
    return library;
}

}  // namespace platform
