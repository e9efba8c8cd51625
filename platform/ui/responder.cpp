/*
 * Keeps the single first responder as a weak pointer in a function-local static, so focus never
 * keeps an object alive and a destroyed responder simply stops being first. Becoming first asks
 * the current holder to resign before taking its place. The default touch methods hand each event
 * up the next-responder chain.
 */
#include "platform/ui/responder.h"

namespace platform {

namespace {
std::weak_ptr<Responder>& firstResponder() {
    static std::weak_ptr<Responder> r;
    return r;
}
}  // namespace

Responder::~Responder() = default;

bool Responder::becomeFirstResponder() {
    if (!canBecomeFirstResponder()) return false;
    auto current = firstResponder().lock();
    if (current.get() == this) return true;
    // If the current holder refuses to resign, focus stays with it and this call fails.
    if (current && !current->resignFirstResponder()) return false;
    // weak_from_this yields an empty pointer when the object is not owned by a shared_ptr, leaving
    // no one first.
    firstResponder() = weak_from_this();
    return true;
}

bool Responder::resignFirstResponder() {
    if (!canResignFirstResponder()) return false;
    // Resigning while not first still succeeds and changes nothing.
    if (firstResponder().lock().get() == this) firstResponder().reset();
    return true;
}

bool Responder::isFirstResponder() const { return firstResponder().lock().get() == this; }

std::shared_ptr<Responder> Responder::currentFirstResponder() { return firstResponder().lock(); }

void Responder::touchesBegan(const TouchSet& t, const Event* e) {
    // The event is dropped quietly where the chain ends.
    if (auto n = nextResponder()) n->touchesBegan(t, e);
}
void Responder::touchesMoved(const TouchSet& t, const Event* e) {
    if (auto n = nextResponder()) n->touchesMoved(t, e);
}
void Responder::touchesEnded(const TouchSet& t, const Event* e) {
    if (auto n = nextResponder()) n->touchesEnded(t, e);
}
void Responder::touchesCancelled(const TouchSet& t, const Event* e) {
    if (auto n = nextResponder()) n->touchesCancelled(t, e);
}

}  // namespace platform
