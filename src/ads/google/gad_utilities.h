// GADUtilities: the class-level helpers the Google ad library shares: the private-object
// table, URL query building, the system version, the device and application identifiers,
// the JSON text handed to ad pages, web colours and the "TEST AD" watermark.
//
// The private-object table keeps one object per key object, holding its key weakly and its
// value strongly, so a facade can hang its worker there without either keeping the other
// alive: once the key is gone its entry is dropped.
//
//   GADUtilities::setPrivateObjectForKey(worker, facade);
//   auto w = platform::pointerCast<Worker>(GADUtilities::privateObjectForKey(facade.get()));
//
// Main thread for the watermark; everything else is thread-safe.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/data.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/value.h"
#include "platform/ui/color.h"
#include "platform/ui/geometry.h"
#include "platform/ui/view.h"

class GADUtilities {
public:
    // ---- The private-object table
    static void setPrivateObjectForKey(std::shared_ptr<void> object, const std::shared_ptr<const void>& key);
    static std::shared_ptr<void> privateObjectForKey(const void* key);
    static void removePrivateObjectForKey(const void* key);

    // ---- URLs
    // Each entry of the dictionary appended to the URL text in order: "&" when the URL
    // already has a query, else "?" for the first entry; the key as it is; then "=" and the
    // value's text percent-escaped, unless that is empty.
    static std::string appendQueryParametersToURL(const platform::Value& parameters, const std::string& url);
    // The same for one entry; a null value appends the key alone.
    static std::string appendQueryKeyValueToURL(const std::string& key, const platform::Value& value,
                                                const std::string& url);

    // The system version's parts (0 when missing); null pointers are skipped.
    static void getOSMajorMinorBugFix(int* major, int* minor, int* bugFix);

    // ---- Identifiers
    // MD5 of the device's unique identifier, as 32 upper-case hex digits, or in web-safe
    // Base64 without padding (22 characters).
    static std::string deviceIdentifier();
    static std::string deviceIdentifierBase64();
    // The user default "GADApplicationIdentifier", made (a new UUID) and stored when empty.
    static std::string applicationIdentifier();

    // ---- JSON text handed to ad pages (gad_json.cpp)
    static std::string dictionaryAsJSON(const platform::Value& dictionary);
    // "\"key\":" and the value's JSON.
    static std::string objectAsJSONKey(const platform::Value& object, const std::string& key);
    static std::string objectAsJSON(const platform::Value& object);

    // ---- Web colours (gad_web_color.cpp)
    static std::optional<std::string> webColorStringFromUIColor(const std::optional<platform::Color>& color);
    static std::optional<platform::Color> webColorStringToUIColor(const std::string& text);
    static std::optional<platform::Color> convertColorToRGBAColor(const platform::Color& color);

    // The non-interactive "TEST AD" overlay (gad_watermark_view.cpp).
    static std::shared_ptr<platform::View> watermarkView(const platform::Rect& frame);
};
