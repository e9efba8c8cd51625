// GADAdWebView: the web view of an ad. On the systems whose web views swallow touches
// (major version below 3, or 3 with a minor version other than 2) it takes the touches of
// the views inside it, records each beginning and end for the signals provider, and hands
// them on to the inner view that was hit (kept in GADUtilities' private-object table
// under the web view). On the other systems the inner views get their touches directly.
//
// Main thread only.
#pragma once

#include "platform/ui/web_view.h"

class GADAdWebView : public platform::WebView {
public:
    explicit GADAdWebView(const platform::Rect& frame = {}) : WebView(frame) {}
    ~GADAdWebView() override;

    std::shared_ptr<platform::View> hitTest(platform::Point point, const platform::Event* event) override;
    void touchesBegan(const platform::TouchSet& touches, const platform::Event* event) override;
    void touchesMoved(const platform::TouchSet& touches, const platform::Event* event) override {}
    void touchesEnded(const platform::TouchSet& touches, const platform::Event* event) override;
    void touchesCancelled(const platform::TouchSet& touches, const platform::Event* event) override;

private:
    std::shared_ptr<platform::Responder> webViewResponder() const;
};
