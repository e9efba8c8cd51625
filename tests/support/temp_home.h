// TempHome: a fresh device for one test. It makes a temporary folder with a bundle (with a
// small Info.plist), an application home and a device folder, points platform::Sandbox at
// them, starts from a clean launch (no singletons, no host settings but the test locale
// "en_US_POSIX" and time zone "UTC", handed to DateFormatter's defaults), and on destruction drops every singleton, restores
// the previous sandbox and deletes the folder.
//
//   class FeedArchiveTest : public platform::testing::TempHomeTest {};
//   TEST_F(FeedArchiveTest, SurvivesRelaunch) {
//       home.writeBundleFile("global.plist", "{ modules = (); }");
//       ... save ...
//       home.relaunch();                      // the next launch, same files
//       ... load and check ...
//   }
//
// Used on the test's main thread.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/foundation/sandbox.h"
#include "platform/foundation/value.h"

namespace platform::testing {

class TempHome {
public:
    // `info` becomes the bundle's Info.plist (defaultInfo() when omitted).
    explicit TempHome(const Value& info = defaultInfo());
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& root() const { return root_; }
    const std::string& bundle() const { return bundle_; }
    const std::string& home() const { return home_; }
    const std::string& device() const { return device_; }

    // Writes a file under the bundle folder, making its folders.
    void writeBundleFile(const std::string& relativePath, std::string_view contents) const;
    // Replaces the Info.plist (XML); the next launch's main bundle reads it.
    void writeInfoPlist(const Value& info) const;
    // platform::testing::relaunch(): the next launch with the same folders.
    void relaunch() const;

    // CFBundleIdentifier "com.example.varnex.tests", CFBundleName "VarnexTests",
    // CFBundleDisplayName "Varnex Tests", CFBundleVersion "1.0", CFBundleShortVersionString "1.0".
    static Value defaultInfo();
    static constexpr const char* kTestLocale = "en_US_POSIX";
    static constexpr const char* kTestTimeZone = "UTC";

private:
    std::string root_, bundle_, home_, device_;
    Sandbox::Paths previous_;
};

// A test fixture with a TempHome named `home`.
class TempHomeTest : public ::testing::Test {
protected:
    TempHome home;
};

}  // namespace platform::testing
