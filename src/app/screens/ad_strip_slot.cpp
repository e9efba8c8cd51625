/*
 * The one installed factory lives in a function-local static, so make always sees what setFactory
 * last stored; with none stored, make returns null.
 */
#include "src/app/screens/ad_strip_slot.h"

namespace {
AdStripSlot::Factory& installedAdStripFactory() {
    static AdStripSlot::Factory factory;
    return factory;
}
}  // namespace

void AdStripSlot::setFactory(Factory factory) { installedAdStripFactory() = std::move(factory); }

std::shared_ptr<AdStrip> AdStripSlot::make(const std::string& identifier, std::weak_ptr<AdStripOwner> owner) {
    auto& factory = installedAdStripFactory();
    return factory ? factory(identifier, std::move(owner)) : nullptr;
}
