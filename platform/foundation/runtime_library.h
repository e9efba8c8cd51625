// Shared libraries opened when first needed rather than linked: a library that only some
// runs use (sound files, TLS) would otherwise be mapped and relocated at every start of the
// program, used or not. The caller keeps the functions it resolves for the process.
//
//   const Functions* sndfile() {
//       static const Functions* library = platform::loadRuntimeLibrary<Functions>(
//           "libsndfile.so.1", "Sound files", [](void* handle, Functions& functions) {
//               return platform::resolveRuntimeFunction(handle, "sf_open", functions.open);
//           });
//       return library;  // opened once, by the first caller on any thread
//   }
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

// The process's one `Library` (a record of function pointers) from `soname`, or null when
// the library or one of its functions is missing. `resolveAll(handle, library)` resolves
// every member and answers whether all were found. Call it from a function-local static.
template <class Library, class ResolveAll>
const Library* loadRuntimeLibrary(const char* soname, const char* whatNeedsIt, ResolveAll resolveAll) {
    void* handle = openRuntimeLibrary(soname, whatNeedsIt);
    if (!handle) return nullptr;
    static Library library;
    return resolveAll(handle, library) ? &library : nullptr;
}

}  // namespace platform

// For records whose members a list macro names (X(name) ...): resolves each member from the
// library's function of the same name, stopping at the first one missing.
//   [](void* handle, Library& library) { return true LIST(VARNEX_AND_RESOLVED_RUNTIME_FUNCTION); }
#define VARNEX_AND_RESOLVED_RUNTIME_FUNCTION(name) &&::platform::resolveRuntimeFunction(handle, #name, library.name)
