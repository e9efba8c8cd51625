// What an ad page hands the page bridge as text: "mmbridge:" links (method and arguments)
// and the file names it asks for. The first byte picks the reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/foundation/log.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/strings.h"
#include "src/ads/medialets/ads/mm_folder_path.h"
#include "src/ads/medialets/ads/mm_js_bridge.h"

// The bridge logs what it refuses, and its log level is read from the user defaults, which
// live in a home of their own.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::setLogToStderr(false);
    char home[] = "/tmp/varnex-bridge-fuzz-XXXXXX";
    if (!::mkdtemp(home)) std::abort();
    if (!platform::Sandbox::configure({home, home, ""})) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) {
        // A name the page gives never leads out of the folder.
        auto path = fileInsideFolder("/nonexistent-ad-folder/ad", text);
        if (path) {
            if (path->rfind("/nonexistent-ad-folder/ad/", 0) != 0) __builtin_trap();
            for (const std::string& component : platform::split(*path, "/"))
                if (component == "..") __builtin_trap();
        }
        return 0;
    }
    const std::string link = "mmbridge:" + text;
    std::string method = MMJSBridge::methodFromBridgeURL(link);
    if (method.find('?') != std::string::npos) __builtin_trap();
    platform::Value arguments = MMJSBridge::argumentsFromBridgeString(text);
    if (arguments.isNull() != (text.find('?') == std::string::npos)) __builtin_trap();
    if (const platform::Dictionary* entries = arguments.dictionaryIf()) {
        for (const auto& entry : *entries)
            if (!entry.second.stringIf()) __builtin_trap();
    } else if (!arguments.isNull()) {
        __builtin_trap();
    }
    return 0;
}
