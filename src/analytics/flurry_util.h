// FlurryUtil: what every public operation of the analytics library does with an exception
// it catches (logs it, in lines beginning "Flurry: ", only while error logging is switched
// on; off at launch), and a few answers about views and canvas orientations for the ad side.
//
//   try { ... } catch (...) { FlurryUtil::handleException(std::current_exception()); }
//
// Class operations only. handleException and the switch may be used from any thread; the
// view operation on the main thread.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "platform/foundation/error.h"
#include "platform/ui/geometry.h"

namespace platform {
class View;
}

class FlurryUtil {
public:
    static void setShowErrorInLogEnabled(bool enabled);
    static bool showErrorInLogEnabled();

    // An exception is logged with its name, reason and user information (the platform's
    // exceptions; another C++ exception is logged by its text), an error object with its
    // code, domain and user information.
    static void handleException(const std::exception_ptr& caught);
    static void handleException(const platform::Error& error);

    static void removeViewFromSuperview(const std::shared_ptr<platform::View>& view);
    // "landscapeLeft" / "landscapeRight", ignoring case; nullopt is neither.
    static bool canvasInLandscapeLeft(const std::optional<std::string>& orientation);
    static bool canvasInLandscapeRight(const std::optional<std::string>& orientation);
    static bool canvasInLandscape(const std::optional<std::string>& orientation);
    // 480 by 320 for a landscape canvas, else 320 by 480.
    static platform::Rect screenBounds(const std::optional<std::string>& orientation);
};

// Runs `body`; whatever it throws goes to FlurryUtil::handleException and the result is
// the empty one (null, nullopt, 0, NO). Every public operation of the library runs in it.
template <class Body>
auto runGuarded(Body&& body) -> decltype(body()) {
    using Result = decltype(body());
    try {
        return body();
    } catch (...) {
        FlurryUtil::handleException(std::current_exception());
        if constexpr (!std::is_void_v<Result>) return Result{};
    }
}
