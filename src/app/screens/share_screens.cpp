/*
 * Keeps one process-wide share-screen factory in a function-local static. setFactory replaces it,
 * available reports whether one is installed, and make builds a screen or returns null when none
 * is installed.
 */
#include "src/app/screens/share_screens.h"

namespace {
ShareScreens::Factory& installedFactory() {
    static ShareScreens::Factory factory;
    return factory;
}
}  // namespace

void ShareScreens::setFactory(Factory factory) { installedFactory() = std::move(factory); }

bool ShareScreens::available() { return bool(installedFactory()); }

std::shared_ptr<platform::ViewController> ShareScreens::make(const ShareScreenRequest& request) {
    auto& factory = installedFactory();
    return factory ? factory(request) : nullptr;
}
