// Shared libraries opened when first needed rather than linked: a library that only some
// runs use (sound files, TLS) would otherwise be mapped and relocated at every start of the
// program, used or not. The caller keeps the functions it resolves for the process.
//
//   void* library = platform::openRuntimeLibrary("libsndfile.so.1", "Sound files");
//   if (library && platform::resolveRuntimeFunction(library, "sf_open", functions.open)) ...
//
// Any thread.
#pragma once

namespace platform {

// The library's handle, or null (logged once per call, with what cannot be done without it).
// A handle is never closed: the functions resolved from it are kept for the process.
void* openRuntimeLibrary(const char* soname, const char* whatNeedsIt);

namespace detail {
void* runtimeSymbol(void* library, const char* name);
}

// Sets `function` to the library's function `name`; false (logged) when it has none.
template <class Function>
bool resolveRuntimeFunction(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(detail::runtimeSymbol(library, name));
    return function != nullptr;
}

}  // namespace platform
