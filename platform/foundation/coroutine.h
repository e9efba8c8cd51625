// Coroutine: runs a function on a stack of its own, from which it may hand control back to
// whoever resumed it (yield) and go on where it left off when resumed again, on a later
// pass of the run loop for instance. It serves work that a library drives through a
// callback and that cannot be left and taken up again otherwise: the callback yields.
//
//   platform::Coroutine reader([&](platform::Coroutine& self) {
//       parseWithCallback([&] { self.yield(); return goOn; });  // between slices
//   });
//   while (reader.resume()) {}  // or: one resume per pass of the run loop
//
// Everything runs on the thread that resumes it (the thread's CPU clock, its thread-local
// state and its current WorkAccount are the resumer's), one step at a time: resume() returns
// when the function yields (true) or ends (false). An exception the function lets out ends
// it and comes out of the resume() that was running it; none crosses a switch of stacks.
// The stack is mapped on first resume (its pages taken as used), with an unmapped guard
// page below it, and let go when the function ends. A coroutine must have ended when it is
// destroyed: its owner resumes it, telling it to finish, until it does (a function cut off
// in the middle would leave what it holds on its stack).
//
// Not thread-safe: resumed on one thread at a time, never from inside itself.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>

namespace platform {

class Coroutine {
public:
    // Room many times over for what runs on it: the page parse's deepest read takes under
    // 16 KB under the sanitizers (libxml2's HTML parser loops rather than recurses, and caps
    // how deep it nests). Only the pages touched are taken; small enough that the sanitizer's
    // record of it is cleared in place, not remapped, at each start.
    static constexpr std::size_t kStackBytes = std::size_t(256) << 10;

    explicit Coroutine(std::function<void(Coroutine&)> body);
    ~Coroutine();
    Coroutine(const Coroutine&) = delete;
    Coroutine& operator=(const Coroutine&) = delete;

    // Runs the function until it yields (true) or ends (false); rethrows what it let out.
    // False at once once it has ended.
    bool resume();
    // From inside the function only: back to the caller of resume().
    void yield();
    bool ended() const { return ended_; }
    // Started and not ended: waiting in a yield, or running.
    bool underWay() const { return started_ && !ended_; }
    bool running() const { return running_; }

    struct Switch;  // the machine contexts and stack (coroutine.cpp)

private:
    static void enter();
    void switchIn();
    void switchOut();

    std::function<void(Coroutine&)> body_;
    std::unique_ptr<Switch> switch_;
    std::exception_ptr thrown_;
    bool started_ = false;
    bool ended_ = false;
    bool running_ = false;
};

}  // namespace platform
