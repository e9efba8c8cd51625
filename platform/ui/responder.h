// Responder: the base of everything that takes touches: views, windows, view controllers
// and the application. A touch that a responder does not handle goes to its next
// responder (a view's controller, else its superview; a controller's view's superview; a
// window's application), which is what the default touch methods do.
//
// Objects are owned by std::shared_ptr; the chain holds no ownership.
// Main thread only, like everything in the UI.
#pragma once

#include <memory>
#include <vector>

namespace platform {

class Touch;
class Event;

using TouchSet = std::vector<std::shared_ptr<Touch>>;

class Responder : public std::enable_shared_from_this<Responder> {
public:
    virtual ~Responder();

    virtual std::shared_ptr<Responder> nextResponder() const { return nullptr; }

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder();
    virtual bool canResignFirstResponder() const { return true; }
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    // The responder that holds the keyboard focus, if any.
    static std::shared_ptr<Responder> currentFirstResponder();

    virtual void touchesBegan(const TouchSet& touches, const Event* event);
    virtual void touchesMoved(const TouchSet& touches, const Event* event);
    virtual void touchesEnded(const TouchSet& touches, const Event* event);
    virtual void touchesCancelled(const TouchSet& touches, const Event* event);
};

}  // namespace platform
