/*
 * Keeps one factory for the whole process and the list of services it serves, both in
 * function-local statics made on first use. setFactory replaces both, available checks both, and
 * make calls the factory only for a served service.
 */
#include "src/app/screens/share/share_screens.h"

#include <algorithm>

namespace {
ShareScreens::Factory& installedShareScreenFactory() {
    static ShareScreens::Factory factory;
    return factory;
}
std::vector<ShareServiceType>& servedServices() {
    static std::vector<ShareServiceType> services;
    return services;
}
}  // namespace

void ShareScreens::setFactory(Factory factory, std::vector<ShareServiceType> services) {
    installedShareScreenFactory() = std::move(factory);
    // An empty factory also clears the list, so available then returns false for every service.
    servedServices() = installedShareScreenFactory() ? std::move(services) : std::vector<ShareServiceType>{};
}

bool ShareScreens::available(ShareServiceType service) {
    const auto& services = servedServices();
    return installedShareScreenFactory() && std::find(services.begin(), services.end(), service) != services.end();
}

std::shared_ptr<platform::ViewController> ShareScreens::make(const ShareScreenRequest& request) {
    auto& factory = installedShareScreenFactory();
    // Null when the service is not available; otherwise whatever the factory returns.
    return available(request.serviceType) ? factory(request) : nullptr;
}
