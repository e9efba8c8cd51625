/*
 * Answers the device's identity from settings first, then from the kernel, firmware files or
 * sysconf. The unique identifier falls back to a random id kept in a file in the device folder.
 * That identifier is the only shared state, cached under the mutex after its first read or
 * creation.
 */
#include "platform/device/device.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/foundation/file_system.h"
#include "platform/foundation/hex.h"
#include "platform/foundation/log.h"
#include "platform/foundation/random.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/singletons.h"
#include "platform/foundation/strings.h"

namespace platform {

namespace {

constexpr const char* kNoIdentifier = "none";

// Accepts exactly 40 digits or lowercase a to f; a stored file holding anything else counts as no
// stored id and is replaced.
bool isIdentifier(const std::string& s) {
    if (s.size() != 40) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// What a stored identifier or a system file may carry around its text: a line end, blanks.
std::string withoutLineBlanks(std::string_view text) { return trimCharacters(text, " \t\n\r"); }

// uname's answer; every name empty when it fails.
struct utsname kernelNames() {
    struct utsname names {};
    // On failure the partly filled struct is reset, so every name reads as an empty string.
    if (::uname(&names) != 0) names = {};
    return names;
}

// The setting's value, or what the device itself answers when the setting is empty.
template <typename Answer>
std::string settingOr(const Setting& setting, Answer deviceAnswer) {
    std::string configured = Settings::value(setting);
    // An empty setting means unset, so the device's own answer is computed only then.
    return configured.empty() ? deviceAnswer() : configured;
}

}  // namespace

std::shared_ptr<Device> Device::currentDevice() {
    return Singletons::instance<Device>([] { return std::make_shared<Device>(); });
}

std::string Device::identifierFilePath() { return joinPath(Sandbox::deviceDirectory(), "device_identifier"); }

std::string Device::uniqueIdentifier() const {
    std::string configured = Settings::value(kDeviceIdentifierSetting);
    // The "none" value wins over any stored id and plays a device with no identifier.
    if (configured == kNoIdentifier) return std::string();
    if (!configured.empty()) return configured;
    // Held from the cache check through the write, so two threads on a first launch cannot each
    // make and store a different id.
    std::lock_guard lock(mutex_);
    if (!storedIdentifier_.empty()) return storedIdentifier_;
    std::string path = identifierFilePath();
    auto stored = readFileString(path);
    if (stored && isIdentifier(withoutLineBlanks(*stored))) {
        storedIdentifier_ = withoutLineBlanks(*stored);
        return storedIdentifier_;
    }
    // 20 random bytes give 40 hex digits. If the write below fails, the id is still cached, so it
    // stays the same for this launch but may differ on the next.
    storedIdentifier_ = hexString(randomBytes(20));
    Error error;
    if (!writeFileAtomically(path, storedIdentifier_ + "\n", &error, 0600))
        log("Device: could not store the device identifier: %@", error.localizedDescription());
    return storedIdentifier_;
}

std::string Device::model() const { return Settings::value(kDeviceModelSetting); }

std::string Device::name() const {
    return settingOr(kDeviceNameSetting, [] { return std::string(kernelNames().nodename); });
}

std::string Device::modelNumber() const {
    return settingOr(kDeviceModelNumberSetting, [] {
        return withoutLineBlanks(readFileString("/sys/devices/virtual/dmi/id/product_name").value_or(std::string()));
    });
}

std::string Device::systemName() const { return Settings::value(kDeviceSystemNameSetting); }
std::string Device::systemVersion() const { return Settings::value(kDeviceSystemVersionSetting); }
std::string Device::localeIdentifier() const { return Settings::value(kLocaleSetting); }
std::string Device::timeZoneName() const { return Settings::value(kTimeZoneSetting); }

std::string Device::machine() const {
    return settingOr(kDeviceMachineSetting, [] { return std::string(kernelNames().machine); });
}

std::uint64_t Device::physicalMemory() const {
    long pages = ::sysconf(_SC_PHYS_PAGES);
    long pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf answers -1 on failure, so either figure not positive yields 0 rather than a wrapped
    // product.
    return pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize) : 0;
}

std::uint64_t Device::cpuFrequency() const {
    auto kilohertz = readFileString("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
    // The file holds kilohertz, so 2400000 becomes 2400000000 Hz; text that is not a number parses
    // to 0.
    return kilohertz ? std::strtoull(kilohertz->c_str(), nullptr, 10) * 1000 : 0;
}

std::vector<std::string> Device::preferredLanguages() const { return Settings::listValue(kLanguagesSetting); }

std::optional<UserInterfaceIdiom> Device::userInterfaceIdiom() const {
    // Only the setting's emptiness is checked here; which idiom is answered is left to
    // interfaceIdiomIsPad().
    if (Settings::value(kUserInterfaceIdiomSetting).empty()) return std::nullopt;
    return interfaceIdiomIsPad() ? UserInterfaceIdiom::Pad : UserInterfaceIdiom::Phone;
}

}  // namespace platform
