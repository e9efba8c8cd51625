// ASIHTTPRequest's small class helpers: the default User-Agent, Base64, HTTP dates and
// MIME types of files.
#include <algorithm>

#include "platform/device/device.h"
#include "platform/foundation/base64.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/date_format.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/format.h"
#include "platform/foundation/sandbox.h"
#include "platform/net/mime_types.h"
#include "src/http/asi_http_request.h"

namespace {

// Anything that is not a string, or an empty string, gives nullopt, so the caller moves on to its
// fallback key.
std::optional<std::string> nonEmptyString(const platform::Value& v) {
    const platform::ValueString* s = v.stringIf();
    if (!s || s->empty()) return std::nullopt;
    return *s;
}

}  // namespace

// Gives nullopt without a configured sandbox or without a bundle name. A short version "2.1" with
// build "340" gives "2.1 rv:340". Equal values give "2.1" alone, and neither gives an empty
// version.
std::optional<std::string> ASIHTTPRequest::defaultUserAgentString() {
    if (!platform::Sandbox::isConfigured()) return std::nullopt;
    auto bundle = platform::Bundle::mainBundle();
    auto name = nonEmptyString(bundle->objectForInfoDictionaryKey(platform::kCFBundleDisplayNameKey));
    if (!name) name = nonEmptyString(bundle->objectForInfoDictionaryKey(platform::kCFBundleNameKey));
    if (!name) return std::nullopt;

    auto shortVersion = nonEmptyString(bundle->objectForInfoDictionaryKey(platform::kCFBundleShortVersionStringKey));
    auto bundleVersion = nonEmptyString(bundle->objectForInfoDictionaryKey(platform::kCFBundleVersionKey));
    std::string version;
    if (shortVersion && bundleVersion && *bundleVersion != *shortVersion)
        version = platform::format("%@ rv:%@", *shortVersion, *bundleVersion);
    else if (shortVersion)
        version = *shortVersion;
    else if (bundleVersion)
        version = *bundleVersion;

    auto device = platform::Device::currentDevice();
    return platform::format("%@ %@ (%@; %@ %@; %@)", *name, version, device->model(), device->systemName(),
                            device->systemVersion(), device->localeIdentifier());
}

std::string ASIHTTPRequest::base64forData(const platform::Data& data) { return platform::base64Encode(data); }

std::optional<platform::Date> ASIHTTPRequest::dateFromRFC1123String(const std::string& text) {
    // The pattern follows the text. A comma means a leading weekday and two colons mean seconds,
    // so "Sun, 06 Nov 1994 08:49:37 GMT" is read with "EEE, dd MMM yyyy HH:mm:ss z". The POSIX
    // locale keeps English month names parsing whatever the user's locale.
    bool weekday = text.find(',') != std::string::npos;
    bool seconds = std::count(text.begin(), text.end(), ':') == 2;
    std::string pattern = platform::format("%@dd MMM yyyy HH:mm%@ z", weekday ? "EEE, " : "", seconds ? ":ss" : "");
    platform::DateFormatter formatter(pattern, "en_US_POSIX", platform::DateFormatter::defaultTimeZone());
    return formatter.dateFromString(text);
}

// A missing file gives nullopt; an existing file of unknown type gets application/octet-stream.
std::optional<std::string> ASIHTTPRequest::mimeTypeForFileAtPath(const std::string& path) {
    if (!platform::fileExists(path)) return std::nullopt;
    return platform::mimeTypeForPath(path).value_or("application/octet-stream");
}
