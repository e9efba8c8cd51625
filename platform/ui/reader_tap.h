// The reader's tap and the activation it gives: what lets a link take the reader out of the
// application (Application::openURL asks for it).
//
// A tap (ReaderTap: a touch the application delivers, a tap on a page's link or its form's
// button that no page's work asked, a host command acting as the finger) gives one
// ReaderActivation, current for the work the tap does at once. It lasts kSeconds on the
// platform clock and is consumed by the first link that leaves the application: one tap, at
// most one opening. What the tap set going carries the same activation on (a load it started
// meets its redirects in it, a message it delivered is handled in it when the page's gate
// runs it later), so it may be spent there once, while it lives, and nowhere else.
// Page script never runs in one: every entry of the page engine (script_context.h) makes
// none current, so nothing a page's script causes is the reader's.
//
//   {
//       platform::ReaderTap tap;           // the reader's finger
//       webView->clickLink(href);          // the link's load carries the tap's activation
//   }
//
// Main thread only.
#pragma once

#include <memory>

namespace platform {

class ReaderActivation {
public:
    // Long enough for a tapped link's load and its redirects on a slow network, short enough
    // that a page cannot keep a tap for later.
    static constexpr double kSeconds = 5;

    // A fresh activation, living kSeconds from now on the platform clock.
    static std::shared_ptr<ReaderActivation> grant();
    // The activation of the work running now (spent or not), or none.
    static std::shared_ptr<ReaderActivation> current();
    // Whether the work running now may leave the application: its activation lives.
    static bool currentIsLive();

    // Neither consumed nor past its life.
    bool isLive() const;
    // Takes the activation for one opening; false when it no longer lives.
    bool consume();

    // Makes `activation` (none: nullptr) the current one until the scope ends.
    class Scope {
    public:
        explicit Scope(std::shared_ptr<ReaderActivation> activation);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::shared_ptr<ReaderActivation> saved_;
    };

    explicit ReaderActivation(double expiresAt) : expiresAt_(expiresAt) {}

private:
    double expiresAt_;
    bool consumed_ = false;
};

// The reader's finger: a fresh activation, current until the scope ends. Inside another
// tap (a touch that reaches a web view's link) the outer tap's activation stays: one finger,
// one activation. `tapped` false opens none and leaves the current one as it is.
class ReaderTap {
public:
    explicit ReaderTap(bool tapped = true);
    ReaderTap(const ReaderTap&) = delete;
    ReaderTap& operator=(const ReaderTap&) = delete;

private:
    static std::shared_ptr<ReaderActivation> activationFor(bool tapped);
    ReaderActivation::Scope scope_;
};

}  // namespace platform
