// MMHTMLAdTouchView: a view laid over an HTML ad that hands the touches it receives to
// another responder, its target (held weakly), instead of up its own responder chain. The
// start of a single finger's repeated tap (a double tap and beyond) is held back, so only a
// first tap or a touch of several fingers begins a gesture at the target; moves, ends and
// cancels always reach it.
//
//   auto touchView = std::make_shared<MMHTMLAdTouchView>(webView->bounds());
//   touchView->setTargetForTouches(controller);
//   webView->addSubview(touchView);
//
// Without a target the touches go nowhere. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/view.h"

class MMHTMLAdTouchView : public platform::View {
public:
    using platform::View::View;

    std::shared_ptr<platform::Responder> targetForTouches() const { return targetForTouches_.lock(); }
    void setTargetForTouches(const std::shared_ptr<platform::Responder>& target) { targetForTouches_ = target; }

    // Passed on unless the event holds exactly one touch whose tap count is not 1.
    void touchesBegan(const platform::TouchSet& touches, const platform::Event* event) override;
    void touchesMoved(const platform::TouchSet& touches, const platform::Event* event) override;
    void touchesEnded(const platform::TouchSet& touches, const platform::Event* event) override;
    void touchesCancelled(const platform::TouchSet& touches, const platform::Event* event) override;

    std::string kindName() const override { return "MMHTMLAdTouchView"; }

private:
    std::weak_ptr<platform::Responder> targetForTouches_;
};
