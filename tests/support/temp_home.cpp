/*
 * Builds a throwaway sandbox under TMPDIR (or /tmp), writes its Info.plist, drops the singletons,
 * resets the host settings and configures Sandbox on it. Teardown does the reverse and deletes the
 * folder. Any failure while building throws std::runtime_error.
 */
#include "tests/support/temp_home.h"

#include <stdlib.h>

#include <stdexcept>

#include "platform/foundation/file_system.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/singletons.h"

namespace platform::testing {

namespace {

void resetHostSettings() {
    Settings::clearHostValues();
    // Only the locale and time zone survive the clear, so each test starts with these two host
    // values.
    Settings::setHostValue(kLocaleSetting.name, TempHome::kTestLocale);
    Settings::setHostValue(kTimeZoneSetting.name, TempHome::kTestTimeZone);
}

}  // namespace

Value TempHome::defaultInfo() {
    return Value::dictionary({
        {"CFBundleIdentifier", "com.example.varnex.tests"},
        {"CFBundleName", "VarnexTests"},
        {"CFBundleDisplayName", "Varnex Tests"},
        {"CFBundleVersion", "1.0"},
        {"CFBundleShortVersionString", "1.0"},
    });
}

// previous_ is taken before anything is reconfigured, so the destructor can put back whatever
// sandbox was active.
TempHome::TempHome(const Value& info) : previous_(Sandbox::paths()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = joinPath(tmp && *tmp ? tmp : "/tmp", "varnex-test-XXXXXX");
    // mkdtemp replaces the XXXXXX in place, which is why the pattern's own buffer is passed.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("TempHome: cannot make a temporary folder");
    root_ = pattern;
    bundle_ = joinPath(root_, "bundle");
    home_ = joinPath(root_, "home");
    device_ = joinPath(root_, "device");
    Error error;
    if (!createDirectory(bundle_, &error)) throw std::runtime_error(error.description());
    // Info.plist is written before relaunch so the fresh launch reads this bundle's file; host
    // settings are reset before the sandbox is configured, and the locale is applied last.
    writeInfoPlist(info);
    testing::relaunch();
    resetHostSettings();
    if (!Sandbox::configure({bundle_, home_, device_}, &error)) throw std::runtime_error(error.description());
    Settings::applyLocaleAndTimeZone();
}

TempHome::~TempHome() {
    // Singletons go first, while their folders still exist (user defaults save on the way out).
    testing::relaunch();
    Settings::clearHostValues();
    // An empty previous home means no sandbox was configured before, so it is reset rather than
    // configured back.
    if (previous_.home.empty()) Sandbox::reset();
    else Sandbox::configure(previous_);
    removeItem(root_);
}

void TempHome::writeBundleFile(const std::string& relativePath, std::string_view contents) const {
    std::string path = joinPath(bundle_, relativePath);
    Error error;
    // The folder is everything before the last '/': "global.plist" gives bundle_ itself, "a/b.txt"
    // gives bundle_/a.
    std::string folder = path.substr(0, path.find_last_of('/'));
    if (!createDirectory(folder, &error) || !writeFileAtomically(path, contents, &error))
        throw std::runtime_error(error.description());
}

void TempHome::writeInfoPlist(const Value& info) const {
    Error error;
    if (!writePropertyListFile(joinPath(bundle_, "Info.plist"), info, PropertyListFormat::XML, &error))
        throw std::runtime_error(error.description());
}

void TempHome::relaunch() const { testing::relaunch(); }

}  // namespace platform::testing
