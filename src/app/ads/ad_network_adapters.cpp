/*
 * Holds one process-wide table from ad type to adapter factory: registering a null factory removes
 * the type, and an unknown type looks up as an empty factory.
 */
#include "src/app/ads/ad_network_adapter.h"

#include <map>

namespace {
std::map<std::string, AdNetworkAdapters::Factory>& registered() {
    static std::map<std::string, AdNetworkAdapters::Factory> factories;
    return factories;
}
}  // namespace

void AdNetworkAdapters::registerFactory(const std::string& adType, Factory factory) {
    if (factory)
        registered()[adType] = std::move(factory);
    else
        registered().erase(adType);
}

AdNetworkAdapters::Factory AdNetworkAdapters::factoryFor(const std::string& adType) {
    auto it = registered().find(adType);
    return it == registered().end() ? Factory() : it->second;
}
