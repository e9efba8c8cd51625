// GADAdViewControllerDelegate: what the Google ad controller tells its host, and what it
// asks. Every message is optional; each answers whether the delegate implements it (or,
// for questions, gives no answer), because the library behaves differently for a delegate
// that lacks one: a click without an action model is not opened, and the website view is
// presented modally only over a controller the delegate gives.
//
//   class Strip : public GADAdViewControllerDelegate {
//       bool loadSucceededWithResults(GADAdViewController&, const platform::Value&) override { ...; return true; }
//       std::optional<int> adControllerActionModelForAdClick(GADAdViewController&) override { return 1; }
//   };
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/error.h"
#include "platform/foundation/value.h"
#include "platform/ui/view_controller.h"

class GADAdViewController;

// How a click opens.
enum GADActionModel : int {
    kGADActionModelSystem = 0,   // handed to the system (the browser, the phone, the store)
    kGADActionModelWebsite = 1,  // in the library's own website view
};

class GADAdViewControllerDelegate {
public:
    virtual ~GADAdViewControllerDelegate() = default;

    // The ad document finished loading (results: {} or, for DoubleClick, {"html": page}).
    virtual bool loadSucceededWithResults(GADAdViewController&, const platform::Value& results) { return false; }
    virtual bool loadFailedWithError(GADAdViewController&, const platform::Error& error) { return false; }
    // 0 open with the system, 1 open in the website view, anything else: do nothing.
    virtual std::optional<int> adControllerActionModelForAdClick(GADAdViewController&) { return std::nullopt; }
    // DoubleClick only, after the above: {"clickURL": URL}; replaces the answer above.
    virtual std::optional<int> adControllerActionModelForAdClickWithResults(GADAdViewController&,
                                                                           const platform::Value& results) {
        return std::nullopt;
    }
    virtual bool adControllerDidExpandAd(GADAdViewController&) { return false; }
    virtual bool adControllerDidCollapseAd(GADAdViewController&) { return false; }
    virtual bool adControllerDidCloseWebsiteView(GADAdViewController&) { return false; }
    // The controller that presents the website view modally.
    virtual std::optional<std::shared_ptr<platform::ViewController>> viewControllerForModalPresentation(
        GADAdViewController&) {
        return std::nullopt;
    }
    // Any other method a page calls, with its parameters ("methodName:withResults:").
    virtual bool pageMethodWithParams(GADAdViewController&, const std::string& method, const platform::Value& params) {
        return false;
    }
    // "showFailed" a page calls, with the error made of its "message" ("showFailed:withError:").
    virtual bool pageMethodWithError(GADAdViewController&, const std::string& method, const platform::Error& error) {
        return false;
    }
};
