// The fixture of the application core's tests: a fresh device (TempHome) whose bundle gets
// the global.plist a test writes, with the analytics addresses on 127.0.0.1 (a launch
// starts an analytics session); archive writes and analytics start-up uploads still in
// flight are waited for before the device goes away.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/file_system.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/value.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "src/analytics/flurry_api.h"
#include "src/analytics/flurry_session_uploads.h"
#include "src/app/storage/archive_writer.h"
#include "src/app/model/entry.h"
#include "src/app/model/feed.h"
#include "tests/support/temp_home.h"

namespace app_test {

class AppTest : public platform::testing::TempHomeTest {
protected:
    AppTest() {
        for (const platform::Setting* address : {&kFlurryServerURLSetting, &kFlurryCanvasURLSetting,
                                                 &kFlurryLandscapeCanvasURLSetting, &kFlurryAppStoreURLSetting})
            platform::Settings::setHostValue(address->name, "http://127.0.0.1:9/");
    }

    void TearDown() override {
        ArchiveWriter::shared().waitUntilIdle();
        platform::RunLoop::main().runUntil([] { return flurry_uploads::startUpUploadsInFlight() == 0; }, 30);
    }

    // Writes global.plist (XML) into the bundle; the next GlobalVariables (a relaunch) reads it.
    void writeGlobal(const platform::Value& plist) {
        auto data = platform::PropertyListSerialization::dataFromPropertyList(plist, platform::PropertyListFormat::XML);
        ASSERT_TRUE(data);
        home.writeBundleFile("global.plist", platform::stringFromData(*data));
    }
};

inline std::shared_ptr<Entry> makeEntry(std::optional<std::string> guid, std::optional<std::string> thumbnail = std::nullopt) {
    auto e = std::make_shared<Entry>();
    e->setGuid(std::move(guid));
    e->setTitle(e->guid() ? "title " + *e->guid() : std::string("untitled"));
    e->setThumbnail(std::move(thumbnail));
    return e;
}

// The entry of `feed` with that guid; null when there is none.
inline std::shared_ptr<Entry> entryWithGuid(const std::shared_ptr<Feed>& feed, const std::string& guid) {
    for (const auto& e : feed->entries())
        if (e->guid() == guid) return e;
    return nullptr;
}

}  // namespace app_test
