/*
 * Builds "<Name: address>" from the object's dynamic type, using the demangled name when
 * demangling succeeds and the raw mangled name otherwise.
 */
#include "platform/ui/responder_description.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#include "platform/ui/responder.h"

namespace platform {

std::string responderDescription(const Responder& responder) {
    const char* mangled = typeid(responder).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    // Only the text after the last "::" stays, so "platform::Window" becomes "Window".
    if (auto colons = name.rfind("::"); colons != std::string::npos) name.erase(0, colons + 2);
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(&responder));
    return "<" + name + ": " + address + ">";
}

}  // namespace platform
