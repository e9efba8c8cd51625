// The Google ad tests' fixture: a fresh home on the manual clock, the signals provider
// replaced by a recording double, and a delegate that records every message.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/clock.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/value.h"
#include "platform/net/network_reachability.h"
#include "src/ads/google/gad_ad_view_controller.h"
#include "src/ads/google/gad_settings.h"
#include "src/ads/google/gad_signals_provider.h"
#include "tests/support/temp_home.h"

// Stands in for the signals provider. It records each call and answers with whatever the test has
// set.
class RecordingSignals : public GADSignalsProvider {
public:
    // Counts gad_gig calls.
    int starts = 0;
    // Returned by every gad_pi call. If left empty, no publisher is reported.
    std::optional<std::string> expectedPublisher;
    std::string requestSignal;  // handed out by gad_gmrs when not empty
    // Each gad_pi call is recorded as "gad_pi " followed by the client, in call order.
    std::vector<std::string> calls;

    void gad_gig() override { ++starts; }
    std::optional<std::string> gad_pi(const std::string& client) override {
        calls.push_back("gad_pi " + client);
        return expectedPublisher;
    }
    // When requestSignal is empty it returns false and leaves `signal` untouched.
    bool gad_gmrs(std::string& signal) override {
        if (requestSignal.empty()) return false;
        signal = requestSignal;
        return true;
    }
    std::string clickSignal;  // handed out by gad_gmcs when not empty
    // Each gad_gmcs call's identifier is recorded, including an empty one, before the call decides
    // whether to answer.
    std::vector<std::optional<std::string>> clickIdentifiers;
    bool gad_gmcs(const std::optional<std::string>& ai, std::string& signal) override {
        clickIdentifiers.push_back(ai);
        if (clickSignal.empty()) return false;
        signal = clickSignal;
        return true;
    }
};

// Records every load result, failure and click query from the ad controller.
class RecordingAdDelegate : public GADAdViewControllerDelegate {
public:
    std::vector<platform::Value> successes;
    std::vector<platform::Error> failures;

    // Each success or failure is stored in order, and every call returns true.
    bool loadSucceededWithResults(GADAdViewController&, const platform::Value& results) override {
        successes.push_back(results);
        return true;
    }
    bool loadFailedWithError(GADAdViewController&, const platform::Error& error) override {
        failures.push_back(error);
        return true;
    }

    // Clicks: unanswered unless set.
    std::optional<int> actionModel;
    std::optional<int> actionModelWithResults;
    std::vector<platform::Value> clickResults;
    std::optional<int> adControllerActionModelForAdClick(GADAdViewController&) override { return actionModel; }
    // Results are recorded even when the answer stays empty.
    std::optional<int> adControllerActionModelForAdClickWithResults(GADAdViewController&, const platform::Value& results) override {
        clickResults.push_back(results);
        return actionModelWithResults;
    }

    // The website view: presented over `presenter` when it is set, else on the key window.
    std::shared_ptr<platform::ViewController> presenter;
    int websiteViewsClosed = 0;
    // An empty optional, rather than a null pointer, tells the controller that no presenter is
    // set.
    std::optional<std::shared_ptr<platform::ViewController>> viewControllerForModalPresentation(GADAdViewController&) override {
        if (!presenter) return std::nullopt;
        return presenter;
    }
    // Counts closes, so a test can check that the website view ended exactly once.
    bool adControllerDidCloseWebsiteView(GADAdViewController&) override {
        ++websiteViewsClosed;
        return true;
    }
};

// Each test runs in a fresh temporary home on a manual clock. The library's hosts point at a
// refusing local port, and the recording signals provider is installed.
class GoogleAdTest : public platform::testing::TempHomeTest {
protected:
    GoogleAdTest() {
        // Nothing here may reach the library's default hosts: port 9 refuses at once.
        platform::Settings::setHostValue(kGoogleScriptBaseURLSetting.name, "http://127.0.0.1:9");
        // The ad base URL keeps its trailing slash.
        platform::Settings::setHostValue(kGoogleAdBaseURLSetting.name, "http://127.0.0.1:9/");
        platform::Settings::setHostValue(kGoogleSearchHostSetting.name, "127.0.0.1");
        signals = std::make_shared<RecordingSignals>();
        // Installed in the constructor, so the provider is in place before any controller is made.
        GADSignalsProvider::install(signals);
    }
    // Puts the network back to WiFi after each test, so a test that changes it does not affect the
    // next one.
    ~GoogleAdTest() override {
        platform::NetworkReachability::setNetwork(platform::NetworkReachability::Network::WiFi);
    }

    // Each call makes a new delegate and stores it in `delegate`, so checks read the newest
    // controller's delegate.
    std::shared_ptr<GADAdViewController> makeController() {
        delegate = std::make_shared<RecordingAdDelegate>();
        return GADAdViewController::initWithDelegate(delegate);
    }

    // Time moves only through advance(), which keeps timestamps and timers deterministic.
    platform::testing::ManualClock clock;
    std::shared_ptr<RecordingSignals> signals;
    std::shared_ptr<RecordingAdDelegate> delegate;
};
