// The AdMob tests' fixture: a fresh home, the library's two servers on one loopback AdMob
// server, and a recording target for downloads.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "src/ads/admob/admob_analytics_data.h"
#include "src/ads/admob/admob_servers.h"
#include "src/ads/admob/admob_url_download.h"
#include "tests/support/net/admob_server.h"
#include "tests/support/temp_home.h"

// What a download reported to its target, and on which thread.
struct DownloadRecord {
    bool success = false;
    long errorCode = 0;
    std::string body;
    bool onMainThread = false;
};

class DownloadRecorder {
public:
    // Starts listening to `download`: its delegate is this recorder.
    void listen(AdMobURLDownload& download, const std::shared_ptr<DownloadRecorder>& self) {
        download.setDelegate(self);
        download.setSuccessSelector([this](AdMobURLDownload& d) { record(d, true); });
        download.setFailureSelector([this](AdMobURLDownload& d) { record(d, false); });
    }
    std::vector<DownloadRecord> records() const {
        std::lock_guard lock(mutex_);
        return records_;
    }
    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return records_.size();
    }
    // Runs the main loop until a report has arrived (real seconds, generous).
    bool waitForReport(std::size_t count = 1) const {
        return platform::RunLoop::main().runUntil([&] { return this->count() >= count; }, 10);
    }

private:
    void record(AdMobURLDownload& d, bool success) {
        platform::Data data = d.data();
        std::lock_guard lock(mutex_);
        records_.push_back({success, success ? 0 : d.error().code, std::string(data.begin(), data.end()),
                            platform::RunLoop::isMainThread()});
    }
    mutable std::mutex mutex_;
    std::vector<DownloadRecord> records_;
};

class AdMobTest : public platform::testing::TempHomeTest {
protected:
    AdMobTest() {
        platform::Settings::setHostValue(kAdMobAdServerURLSetting.name, admob.baseURL());
        platform::Settings::setHostValue(kAdMobStaticServerURLSetting.name, admob.baseURL());
    }
    // A download on a thread of its own that outlived its test would reach the next one's
    // home; a visit ping (a page closed at the end sends one) ends before its server goes.
    ~AdMobTest() override {
        platform::RunLoop::main().runUntil(
            [] { return AdMobURLDownload::backgroundDownloadsInFlight() == 0 && AdMobAnalyticsData::pingsInFlight() == 0; },
            20);
    }

    // Runs the main loop until the server has seen `count` requests (main-loop downloads
    // need the loop to go out).
    bool waitForRequests(std::size_t count) {
        return platform::RunLoop::main().runUntil([&] { return admob.server().requestCount() >= count; }, 10);
    }

    // A download heard by `recorder`.
    std::shared_ptr<AdMobURLDownload> newDownload(bool inBackground = false) {
        auto download = AdMobURLDownload::create();
        download->setInBackground(inBackground);
        recorder->listen(*download, recorder);
        return download;
    }

    testsupport::AdMobServer admob;
    std::shared_ptr<DownloadRecorder> recorder = std::make_shared<DownloadRecorder>();
    static constexpr const char* kRefusingURL = "http://127.0.0.1:9/";
};
