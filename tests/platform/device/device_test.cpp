/*
 * Checks Device::currentDevice. Its unique identifier is 40 hex digits, made once and stored in a
 * file in the device folder. It therefore survives a relaunch and the loss of the application's
 * home, and a damaged file is replaced. Host settings choose the identifier, model, system
 * version, languages, machine and interface idiom. With no machine setting, the kernel's machine
 * name is used.
 */
#include "platform/device/device.h"

#include <gmock/gmock.h>
#include <sys/utsname.h>

#include "platform/foundation/file_system.h"
#include "platform/foundation/sandbox.h"
#include "tests/support/temp_home.h"

namespace platform {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

class DeviceTest : public testing::TempHomeTest {};

TEST_F(DeviceTest, TheIdentifierIsMadeOnceAndKeptAcrossLaunches) {
    std::string id = Device::currentDevice()->uniqueIdentifier();
    EXPECT_THAT(id, MatchesRegex("[0-9a-f]{40}"));
    EXPECT_EQ(Device::currentDevice()->uniqueIdentifier(), id);
    // The file lives under the device folder, apart from the home removed below.
    EXPECT_EQ(Device::identifierFilePath(), home.device() + "/device_identifier");

    home.relaunch();
    EXPECT_EQ(Device::currentDevice()->uniqueIdentifier(), id);

    // Wiping the application's home does not change the device.
    ASSERT_TRUE(removeItem(home.home()));
    // Rebuilds the sandbox folders after the home is gone, before relaunching.
    ASSERT_TRUE(Sandbox::configure(Sandbox::paths()));
    home.relaunch();
    EXPECT_EQ(Device::currentDevice()->uniqueIdentifier(), id);
}

TEST_F(DeviceTest, ADamagedIdentifierFileIsReplaced) {
    ASSERT_TRUE(writeFileAtomically(Device::identifierFilePath(), "not an id"));
    std::string id = Device::currentDevice()->uniqueIdentifier();
    EXPECT_THAT(id, MatchesRegex("[0-9a-f]{40}"));
    // The new identifier is written back, followed by a newline.
    EXPECT_EQ(readFileString(Device::identifierFilePath()).value(), id + "\n");
}

TEST_F(DeviceTest, SettingsChooseTheDevice) {
    auto device = Device::currentDevice();
    // With no settings, the defaults apply.
    EXPECT_EQ(device->model(), "iPhone");
    EXPECT_EQ(device->systemName(), "iPhone OS");
    EXPECT_EQ(device->systemVersion(), "3.1.3");
    EXPECT_EQ(device->localeIdentifier(), "en_US_POSIX");
    EXPECT_EQ(device->timeZoneName(), "UTC");
    EXPECT_THAT(device->preferredLanguages(), ElementsAre("en"));

    for (const char* version : {"2.2.1", "3.0", "4.0"}) {
        // The setting is read on each call, so every version shows at once.
        Settings::setHostValue(kDeviceSystemVersionSetting.name, version);
        EXPECT_EQ(device->systemVersion(), version);
    }
    Settings::setHostValue(kDeviceIdentifierSetting.name, "0123456789abcdef0123456789abcdef01234567");
    Settings::setHostValue(kDeviceModelSetting.name, "iPod touch");
    // Split on commas with spaces trimmed: "fr, en ,de" gives fr, en and de.
    Settings::setHostValue(kLanguagesSetting.name, "fr, en ,de");
    Settings::setHostValue(kDeviceMachineSetting.name, "iPhone1,2");
    // The identifier setting wins over the stored file.
    EXPECT_EQ(device->uniqueIdentifier(), "0123456789abcdef0123456789abcdef01234567");
    EXPECT_EQ(device->model(), "iPod touch");
    EXPECT_THAT(device->preferredLanguages(), ElementsAre("fr", "en", "de"));
    EXPECT_EQ(device->machine(), "iPhone1,2");
}

TEST_F(DeviceTest, TheInterfaceIdiomIsPhonePadOrUnanswered) {
    auto device = Device::currentDevice();
    EXPECT_EQ(device->userInterfaceIdiom(), UserInterfaceIdiom::Phone);
    Settings::setHostValue(kUserInterfaceIdiomSetting.name, "1");
    EXPECT_EQ(device->userInterfaceIdiom(), UserInterfaceIdiom::Pad);
    // An empty idiom setting answers nothing rather than a default.
    Settings::setHostValue(kUserInterfaceIdiomSetting.name, "");
    EXPECT_EQ(device->userInterfaceIdiom(), std::nullopt);
}

TEST_F(DeviceTest, ADeviceCanGiveNoIdentifier) {
    Settings::setHostValue(kDeviceIdentifierSetting.name, "none");
    EXPECT_EQ(Device::currentDevice()->uniqueIdentifier(), "");
}

TEST_F(DeviceTest, TheMachineDefaultsToTheKernelsName) {
    struct utsname u;
    ASSERT_EQ(::uname(&u), 0);
    EXPECT_EQ(Device::currentDevice()->machine(), u.machine);
}

}  // namespace
}  // namespace platform
