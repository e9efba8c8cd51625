/*
 * Loads the bundle's global.plist once into a process-wide GlobalVariables singleton and hands out
 * its dictionary. When the file is missing or does not parse, the failure is logged and the
 * dictionary stays null.
 */
#include "src/app/configuration/global_variables.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/error.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/log.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/singletons.h"

platform::Value GlobalVariables::getPlist() {
    return platform::Singletons::instance<GlobalVariables>([] { return std::make_shared<GlobalVariables>(); })->plist();
}

GlobalVariables::GlobalVariables() {
    auto path = platform::Bundle::mainBundle()->pathForResourceOfType("global", "plist");
    VNX_LOG("## the path is going to be %@", path ? platform::Value(*path) : platform::Value());
    platform::Error error;
    std::optional<platform::Data> bytes;
    if (path) bytes = platform::readFile(*path, &error);
    else error = platform::Error::withDescription(platform::kPOSIXErrorDomain, 2, "global.plist is not in the bundle");
    std::optional<platform::Value> parsed;
    if (bytes) parsed = platform::PropertyListSerialization::propertyListFromData(*bytes, nullptr, &error);
    if (!parsed) {
        VNX_LOG("error initializing global variables is %@", error.localizedDescription());
        return;
    }
    plist_ = std::move(*parsed);
}
