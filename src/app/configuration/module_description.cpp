/*
 * Turns entries of the configuration's modules array into ModuleDescription values. fromModule
 * reads an entry's fields for title, address, icon, message settings and type. modulesOf applies
 * fromModule to each array element in order, and kindName maps a kind back to its type string.
 */
#include "src/app/configuration/module_description.h"

namespace {
// Absent or null values give nullopt, so callers can tell a missing field from a present one.
std::optional<std::string> textOf(const platform::Value& v) {
    // Keys of another type are read as the platform reads them, as text.
    if (v.isNull()) return std::nullopt;
    return v.stringValue();
}
}  // namespace

bool ModuleDescription::sendsEmail() const {
    const platform::ValueString* method = messageSettings["method"].stringIf();
    // Only Message kinds qualify, and a method that is not a string never matches.
    return kind == Kind::Message && method && *method == "email";
}

ModuleDescription ModuleDescription::fromModule(const platform::Value& module) {
    const platform::Value& fields = module["fields"];
    ModuleDescription d;
    d.title = textOf(fields["name"]);
    d.url = textOf(fields["url"]);
    d.icon = textOf(fields["icon"]);
    d.messageSettings = fields["settings"]["fields"];
    d.module = module;
    const platform::ValueString* type = fields["type"].stringIf();
    if (type && *type == "album")
        d.kind = Kind::Album;
    else if (type && *type == "georss")
        d.kind = Kind::Geo;
    else if (type && *type == "message")
        d.kind = Kind::Message;
    return d;
}

std::vector<ModuleDescription> ModuleDescription::modulesOf(const platform::Value& plist) {
    std::vector<ModuleDescription> out;
    if (const platform::Array* modules = plist["modules"].arrayIf())
        for (const auto& module : *modules) out.push_back(fromModule(module));
    return out;
}

const char* kindName(ModuleDescription::Kind kind) {
    switch (kind) {
        case ModuleDescription::Kind::Album: return "album";
        case ModuleDescription::Kind::Geo: return "georss";
        case ModuleDescription::Kind::Message: return "message";
        case ModuleDescription::Kind::Feed: break;
    }
    // Feed breaks out of the switch, so this fallback also covers any value outside the four
    // kinds.
    return "feed";
}
